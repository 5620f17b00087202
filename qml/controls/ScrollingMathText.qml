import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A MathText in a column of fixed width: what cannot wrap and is wider than
// the column (a long formula) scrolls sideways inside it, by the scroll bar
// under the text or a sideways wheel, instead of running past the column's
// edge. The text itself wraps to the column as before; a drag still selects.
Flickable {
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
    readonly property alias sideBar: bar
    readonly property bool overflows: width > 0 && contentWidth > width + 0.5

    implicitHeight: view.height + (overflows ? bar.height + 2 : 0)
    height: implicitHeight
    contentWidth: Math.max(width, Math.ceil(view.contentWidth))
    contentHeight: view.height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    // A press selects text; moving is left to the bar and the wheel.
    interactive: false
    clip: overflows

    MathText {
        id: view
        width: box.width
        // An empty text takes no line.
        height: source === "" ? 0 : implicitHeight
    }

    ScrollBar.horizontal: ScrollBar {
        id: bar
        objectName: "sideBar"
        policy: box.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    SideWheel {
        view: box
    }
}
