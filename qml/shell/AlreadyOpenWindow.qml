import QtQuick
import QtQuick.Layouts
import Velmora

// A second start on data that a running program holds: says so and closes,
// having written nothing. The texts come from the start-up; „Добре“, Enter,
// Escape and the window's own close button end the program.
Window {
    id: notice

    required property string heading
    required property string message

    title: "Velmora"
    width: 440
    height: body.implicitHeight + footer.height
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    visible: true
    color: Theme.surface

    Item {
        anchors.fill: parent
        focus: true
        Keys.onReturnPressed: Qt.quit()
        Keys.onEnterPressed: Qt.quit()
        Keys.onEscapePressed: Qt.quit()

        Column {
            id: body
            width: parent.width
            padding: 24
            spacing: 10

            Row {
                spacing: 12

                Rectangle {
                    width: 36
                    height: 36
                    radius: 9
                    color: Theme.selectedSoft

                    Icon {
                        anchors.centerIn: parent
                        name: "open_in_new"
                        size: 20
                        color: Theme.primary
                    }
                }

                UiText {
                    objectName: "heading"
                    anchors.verticalCenter: parent.verticalCenter
                    text: notice.heading
                    size: 15
                    weight: Font.DemiBold
                }
            }

            UiText {
                objectName: "message"
                width: notice.width - 48
                text: notice.message
                size: 13
                color: Theme.text2
                wrapMode: Text.Wrap
                lineHeight: 1.15
            }
        }

        Rectangle {
            id: footer
            anchors.bottom: parent.bottom
            width: parent.width
            height: 60
            color: Theme.canvas

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.border2
            }

            Btn {
                objectName: "okButton"
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                height: 36
                radius: 9
                text: "Добре"
                padLeft: 18
                padRight: 18
                bg: Theme.primary
                hoverBg: Theme.primaryHover
                fg: "white"
                borderColor: "transparent"
                hoverBorderColor: "transparent"
                onClicked: Qt.quit()
            }
        }
    }
}
