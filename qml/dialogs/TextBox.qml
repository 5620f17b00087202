import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A framed multi-line text field of the new-research dialog: text that
// scrolls inside the frame, a placeholder that wraps like the text, and Tab
// that moves on to the first of `tabTargets` that is shown and enabled.
InputBox {
    id: box

    property alias field: area
    // The field's object name, for tests and automation.
    property string fieldName
    property string placeholder
    property var tabTargets: []

    focused: area.activeFocus

    ScrollView {
        anchors.fill: parent

        TextArea {
            id: area
            objectName: box.fieldName
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            wrapMode: TextEdit.Wrap
            background: null
            color: Theme.text
            font.family: Theme.font
            font.pointSize: 13.5 * Theme.pt
            Keys.onTabPressed: event => {
                const next = box.tabTargets.find(target => target.visible && target.enabled)
                if (next)
                    next.forceActiveFocus(Qt.TabFocusReason)
            }

            // The control's own placeholder stays on one line.
            UiText {
                objectName: "placeholder"
                x: area.leftPadding
                y: area.topPadding
                width: area.width - area.leftPadding - area.rightPadding
                visible: area.length === 0 && area.preeditText === ""
                text: box.placeholder
                size: 13.5
                color: Theme.placeholder
                wrapMode: Text.Wrap
            }
        }
    }
}
