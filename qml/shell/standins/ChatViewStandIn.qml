import QtQuick
import Velmora

// Holds the chat's place in the window until the chat view lands: the same
// members, the pane's header and an empty conversation.
Rectangle {
    id: root

    property string flashKey

    signal showInDiagram(string nodeId)

    function scrollToKey(key) {
    }

    color: Theme.surface

    Rectangle {
        id: header
        width: parent.width
        height: 50
        color: "white"

        UiText {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Чат с агента"
            size: 14.5
            weight: Font.DemiBold
        }

        Rectangle {
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: pill.implicitWidth + 20
            height: 24
            radius: 12
            color: Theme.track

            Row {
                id: pill
                anchors.centerIn: parent
                spacing: 6

                Dot {
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.runDot(RunController.runState)
                }

                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: RunController.runLabel
                    size: 12
                    color: Theme.text2
                }
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border2
        }
    }
}
