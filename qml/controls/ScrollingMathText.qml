import QtQuick
import Velmora

// A MathText in a column of fixed width: what cannot wrap and is wider than
// the column (a long formula, a table at the width its words need) scrolls
// sideways inside it. The text itself wraps to the column as before; a drag
// still selects.
SideScroll {
    id: box

    property alias source: view.source
    property alias size: view.size
    property alias weight: view.weight
    property alias color: view.color
    property alias strikeout: view.font.strikeout
    // The object name of the text item, for its users' tests and hooks.
    property alias textName: view.objectName
    // The text item itself.
    readonly property alias textItem: view

    contentWidth: Math.max(width, Math.ceil(view.contentWidth))
    // Named only when it is a stop: most texts fit their column.
    contentName: box.overflows ? RichText.spokenName(view.source) : ""
    contentHeight: view.height

    MathText {
        id: view
        width: box.width
        wideTables: true
        // An empty text takes no line.
        height: source === "" ? 0 : implicitHeight
    }
}
