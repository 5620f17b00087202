import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A framed multi-line text field of the new-research dialog: text that
// scrolls inside the frame, a placeholder that wraps like the text, and Tab
// and Shift+Tab that move to the next and previous control (the field takes
// no tab character) in the dialog's reading order.
InputBox {
    id: box

    property alias field: area
    // The field's object name, for tests and automation.
    property string fieldName
    property string placeholder
    // What the field is for, said by a screen reader (the label above it).
    property string label

    focused: area.activeFocus

    ScrollView {
        id: scroller
        anchors.fill: parent
        // A text that fits has nothing to scroll: the wheel goes on to the
        // dialog, which scrolls as over any other part of it.
        wheelEnabled: area.implicitHeight > height

        TextArea {
            id: area
            objectName: box.fieldName
            Accessible.name: box.label
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            wrapMode: TextEdit.Wrap
            background: null
            color: Theme.text
            font.family: Theme.font
            font.pointSize: 13.5 * Theme.pt
            // The field sits in a scroll view, which KeyNavigation does not leave.
            Keys.onTabPressed: event => {
                event.accepted = true
                const next = area.nextItemInFocusChain(true)
                if (next)
                    next.forceActiveFocus(Qt.TabFocusReason)
            }
            Keys.onBacktabPressed: event => {
                event.accepted = true
                const previous = area.nextItemInFocusChain(false)
                if (previous)
                    previous.forceActiveFocus(Qt.BacktabFocusReason)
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
