import QtQuick
import Velmora

// One answer of a node: its label and time, a button that opens the node in
// the chat, and the answer as rich text with formulas.
Rectangle {
    id: card

    // The answer's label, time and text, as its model row reads them.
    property var answer: ({})

    signal chatClicked()

    height: ansCol.height + 22
    radius: 10
    color: Theme.surface
    border.width: 1
    border.color: Theme.border3

    Column {
        id: ansCol
        objectName: "ansCol"
        x: 13
        y: 11
        width: card.width - 26
        spacing: 6

        Item {
            width: ansCol.width
            height: Math.max(header.height, chat.height)

            Row {
                id: header
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8

                UiText {
                    objectName: "label"
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(card.answer.label ?? "")
                    size: 11.5
                    weight: Font.DemiBold
                    color: Theme.primary
                }

                UiText {
                    objectName: "time"
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(card.answer.time ?? "")
                    size: 11.5
                    color: Theme.muted
                    tabular: true
                }
            }

            Btn {
                id: chat
                objectName: "inChat"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 24
                radius: 6
                padLeft: 6
                padRight: 6
                spacing: 4
                icon: "open_in_new"
                iconSize: 14
                text: "в чата"
                fontSize: 11.5
                weight: Font.Normal
                fg: Theme.muted
                bg: "transparent"
                hoverBg: Qt.rgba(127 / 255, 140 / 255, 160 / 255, 0.16)
                borderColor: "transparent"
                hoverBorderColor: "transparent"
                tip: "Отвори в чата"
                onClicked: card.chatClicked()
            }
        }

        AnchorMathText {
            objectName: "text"
            width: ansCol.width
            source: String(card.answer.text ?? "")
            size: 13
        }
    }
}
