import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The unsent message of the current session: text, pending files, the
// scientist-in-the-loop switch and the send button.
Item {
    id: root

    property var controller: RunController
    property var pending: []
    readonly property bool ready: input.text.trim() !== "" || pending.length > 0

    function send() {
        if (input.text.trim() === "" && pending.length === 0)
            return
        root.controller.sendMessage(input.text, pending.map(f => f.url))
        input.text = ""
        pending = []
    }

    function addFiles(urls) {
        const known = pending.map(f => f.path)
        const fresh = root.controller.describeFiles(urls).filter(f => known.indexOf(f.path) < 0)
        pending = pending.concat(fresh)
    }

    function removeAt(index) {
        pending = pending.filter((f, i) => i !== index)
    }

    implicitHeight: box.height + 20

    Connections {
        target: root.controller
        function onSessionSwitched() {
            input.text = ""
            root.pending = []
        }
    }

    AttachFilesDialog {
        id: picker
        objectName: "picker"
        host: root
        onAccepted: root.addFiles(selectedFiles)
    }

    Rectangle {
        id: box
        objectName: "box"
        x: 12
        y: 8
        width: root.width - 24
        height: chips.height + 48 + 42
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: input.activeFocus ? Theme.primarySoft : Theme.border

        Flow {
            id: chips
            objectName: "chips"
            x: 12
            y: root.pending.length > 0 ? 10 : 0
            width: box.width - 24
            height: root.pending.length > 0 ? implicitHeight + 2 : 0
            spacing: 6

            Repeater {
                model: root.pending

                FileChip {
                    required property var modelData
                    required property int index
                    file: modelData
                    removable: true
                    onRemoveRequested: root.removeAt(index) // qmllint disable unqualified
                }
            }
        }

        TextArea {
            id: input
            objectName: "input"
            Accessible.name: "Съобщение до агента"
            x: 1
            y: chips.y + chips.height + 1
            width: box.width - 2
            height: 48
            leftPadding: 14
            rightPadding: 14
            topPadding: 12
            bottomPadding: 2
            background: null
            clip: true
            wrapMode: TextEdit.Wrap
            color: Theme.text
            font.family: Theme.font
            font.pointSize: 13.5 * Theme.pt
            placeholderTextColor: Theme.placeholder
            placeholderText: root.pending.length > 0 ? "Добавете бележка към файловете (по желание)…"
                                                     : "Насочете агента, добавете хипотеза или рецензия…"
            // Tab and Shift+Tab move on as everywhere in the window; a tab
            // character is Ctrl+Tab.
            Keys.onPressed: event => {
                if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                        && !(event.modifiers & Qt.ShiftModifier)) {
                    event.accepted = true
                    root.send()
                } else if (event.key === Qt.Key_Tab && (event.modifiers & Qt.ControlModifier)) {
                    event.accepted = true
                    input.remove(input.selectionStart, input.selectionEnd)
                    input.insert(input.cursorPosition, "\t")
                } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
                    event.accepted = true
                    const forward = event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier)
                    const next = input.nextItemInFocusChain(forward)
                    if (next)
                        next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
                }
            }
        }

        Row {
            objectName: "tools"
            x: 6
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            height: 32
            spacing: 4

            IconButton {
                objectName: "attach"
                icon: "attach_file"
                iconColor: Theme.muted2
                hoverBg: Theme.hoverStrong
                tip: "Прикачи файл"
                onClicked: picker.open()
            }

            Btn {
                id: loop
                objectName: "loopSwitch"
                readonly property bool on: root.controller.scientistLoop
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                radius: 14
                padLeft: 8
                padRight: 10
                iconSize: 15
                fontSize: 12
                icon: on ? "person_raised_hand" : "smart_toy"
                text: on ? "Учен в контура" : "Без въпроси"
                weight: on ? Font.DemiBold : Font.Normal
                fg: on ? Theme.primary : Theme.muted2
                bg: on ? Theme.selectedSoft : "transparent"
                hoverBg: on ? Theme.selected : Theme.hover
                borderColor: on ? Theme.primaryBorder : Theme.border
                hoverBorderColor: on ? Theme.primarySoft : Theme.border
                tip: on ? "Учен в контура е включен: агентът ви пита за параметрите и как да продължи след края. Натиснете, за да работи сам."
                        : "Учен в контура е изключен: агентът работи до обзора, без да пита. Натиснете, за да ви пита отново."
                onClicked: root.controller.scientistLoop = !on
            }
        }

        IconButton {
            objectName: "sendButton"
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            width: 34
            height: 32
            icon: "arrow_upward"
            iconSize: 18
            tip: "Изпрати"
            bg: root.ready ? Theme.primary : Theme.tabTrack
            hoverBg: root.ready ? Theme.primaryHover : Theme.tabTrack
            iconColor: root.ready ? "white" : Theme.faint
            onClicked: root.send()
        }
    }
}
