import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A small pill-shaped label that grows with its text. Given a `maxWidth`, a
// longer text wraps within it (a few lines at most, then an ellipsis); the
// whole text is its tool tip, shown under the pointer or while the row that
// holds it has the keys, and its accessible name.
Rectangle {
    id: tag

    property alias text: label.text
    property color fg: Theme.muted
    property real fontSize: 11
    property real padX: 8
    property real padY: 2
    // 0: as wide as its text, on one line.
    property real maxWidth: 0
    // The pointer is over it, as told by a mouse area laid over it (which
    // keeps the hover to itself).
    property bool pointed: false
    // The row that holds it has the keyboard focus.
    property bool focused: false
    // The width its text takes on one line, pads included.
    readonly property real naturalWidth: Math.ceil(label.implicitWidth) + 2 * padX
    readonly property bool capped: maxWidth > 0 && naturalWidth > maxWidth
    readonly property bool truncated: label.truncated
    // The whole text while it is cut, else nothing; and whether it shows.
    readonly property string tip: truncated ? text : ""
    readonly property bool tipShown: ToolTip.visible

    implicitWidth: capped ? Math.max(2 * padX, maxWidth) : naturalWidth
    implicitHeight: Math.ceil(label.height) + 2 * padY
    // A pill on one line; a wrapped tag is a rounded box.
    radius: label.lineCount > 1 ? 8 : height / 2
    color: Theme.cutBg

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    UiText {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        width: tag.capped ? Math.max(0, tag.width - 2 * tag.padX) : implicitWidth
        size: tag.fontSize
        weight: Font.DemiBold
        color: tag.fg
        // Fixed, not switched with `capped`: this Qt lays out nothing when
        // the wrapping of a shown text changes.
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }

    HoverHandler {
        id: hover
    }

    ToolTip.visible: tip !== "" && (hover.hovered || pointed || focused)
    ToolTip.text: tip
    // Tab shows the whole text at once, the pointer after a moment.
    ToolTip.delay: focused ? 0 : 500
}
