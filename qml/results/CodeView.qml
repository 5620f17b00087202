import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A program as read-only, selectable monospaced text in a framed box that
// grows with it up to a bound and then scrolls, long lines sideways. The
// text is coloured as the script editor colours it.
Rectangle {
    id: box

    property string code
    // Taller code scrolls inside the box.
    property real maxCodeHeight: 520
    readonly property alias codeHeight: edit.implicitHeight

    height: Math.min(edit.implicitHeight, maxCodeHeight) + 24
    radius: 10
    color: Theme.canvas
    border.width: 1
    border.color: Theme.border3

    Flickable {
        id: area
        objectName: "codeArea"
        anchors.fill: parent
        anchors.margins: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: edit.implicitWidth
        contentHeight: edit.implicitHeight
        interactive: false

        ScrollBar.horizontal: ScrollBar {}
        ScrollBar.vertical: ScrollBar {}

        TextEdit {
            id: edit
            objectName: "code"
            width: Math.max(implicitWidth, area.width)
            text: box.code
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.NoWrap
            color: Theme.text
            selectionColor: Theme.selected
            selectedTextColor: Theme.text
            font.family: Theme.mono
            font.pointSize: 12 * Theme.pt

            ScriptHighlighter {
                objectName: "codeHighlighter"
                document: edit.textDocument
            }
        }

        // A drag selects text; the wheel scrolls the box only along an axis
        // with something to scroll, else it reaches the page around it.
        WheelHandler {
            target: null
            orientation: Qt.Vertical
            enabled: area.contentHeight > area.height + 0.5
            onWheel: event => {
                const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y
                area.contentY = Math.max(0, Math.min(area.contentHeight - area.height, area.contentY - delta))
            }
        }

        WheelHandler {
            target: null
            orientation: Qt.Horizontal
            enabled: area.contentWidth > area.width + 0.5
            onWheel: event => {
                const delta = event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x
                area.contentX = Math.max(0, Math.min(area.contentWidth - area.width, area.contentX - delta))
            }
        }
    }
}
