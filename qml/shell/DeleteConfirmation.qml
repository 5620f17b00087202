import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Velmora

// Asks before a session is deleted for good; the deletion stops the
// session's engine before the popup closes.
Popup {
    id: confirm

    property string sessionId
    property string sessionTitle

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    padding: 0
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // The keys start on „Отказ“: Enter right after the question keeps the session.
    onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason)

    FocusReturn {
        popup: confirm
    }

    // The dimming keeps to the window's rounded corners.
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(20 / 255, 26 / 255, 36 / 255, 0.42)
        radius: confirm.parent && confirm.parent.Window.window ? confirm.parent.Window.window.cornerRadius ?? 0 : 0 // qmllint disable unqualified
    }

    // A box with a solid inside: what changes behind the dialog never
    // shows through its rules.
    background: RoundedBox {
        radius: 14
        color: Theme.surface
    }

    contentItem: Column { // qmllint disable deferred-property-id
        Column {
            width: confirm.width
            padding: 24
            spacing: 10

            Row {
                spacing: 12

                Rectangle {
                    width: 36
                    height: 36
                    radius: 9
                    color: Theme.errBg

                    Icon {
                        anchors.centerIn: parent
                        name: "delete"
                        size: 20
                        color: Theme.danger
                    }
                }

                UiText {
                    objectName: "heading"
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Изтриване на изследването"
                    size: 15
                    weight: Font.DemiBold
                }
            }

            UiText {
                objectName: "message"
                width: confirm.width - 48
                text: "„" + confirm.sessionTitle + "“ ще бъде изтрито заедно с чата, хипотезите, контекстната памет"
                      + " и записаните обзори. Това не може да се върне."
                size: 13
                color: Theme.text2
                // A title without break points breaks anywhere.
                wrapMode: Text.Wrap
                lineHeight: 1.15
            }
        }

        Item {
            width: confirm.width
            height: 60

            RoundedBox {
                anchors.fill: parent
                color: Theme.canvas
                topLeftRadius: 0
                topRightRadius: 0
                bottomLeftRadius: 14
                bottomRightRadius: 14
            }

            Rectangle {
                objectName: "footerRule"
                width: parent.width
                height: 1
                color: Theme.border2
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                spacing: 8

                Item {
                    Layout.fillWidth: true
                }

                Btn {
                    id: cancelButton
                    objectName: "cancelButton"
                    Layout.preferredHeight: 36
                    radius: 9
                    text: "Отказ"
                    padLeft: 16
                    padRight: 16
                    onClicked: confirm.close()
                }

                Btn {
                    objectName: "deleteButton"
                    Layout.preferredHeight: 36
                    radius: 9
                    icon: "delete"
                    text: "Изтрий"
                    padLeft: 12
                    padRight: 18
                    bg: Theme.danger
                    hoverBg: "#A82416"
                    fg: "white"
                    borderColor: "transparent"
                    hoverBorderColor: "transparent"
                    onClicked: {
                        RunController.deleteSession(confirm.sessionId)
                        confirm.close()
                    }
                }
            }
        }
    }
}
