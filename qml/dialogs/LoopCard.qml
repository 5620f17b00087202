import QtQuick
import Velmora

// Whether the scientist stays in the loop: a card that flips the flag on a
// click anywhere, with the switch that mirrors it.
Rectangle {
    id: card

    // Whether the scientist stays in the loop.
    required property bool on

    signal flipped()

    width: parent ? parent.width : 0
    height: loopRow.implicitHeight + 24
    radius: 10
    color: on ? Theme.selectedSoft : Theme.canvas
    border.width: 1
    border.color: on ? Theme.primaryBorder : Theme.border3

    // Under the row, so that a click on the switch reaches only the switch.
    MouseArea {
        objectName: "loopArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.flipped()
    }

    Row {
        id: loopRow
        objectName: "loopRow"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Icon {
            objectName: "loopIcon"
            name: card.on ? "person_raised_hand" : "smart_toy"
            size: 20
            color: card.on ? Theme.primary : Theme.muted2
        }

        Column {
            width: loopRow.width - 20 - toggle.width - 2 * loopRow.spacing
            spacing: 3

            UiText {
                text: "Учен в контура"
                size: 13
                weight: Font.DemiBold
            }

            UiText {
                objectName: "loopText"
                width: parent.width
                text: card.on ? "Потвърждавате параметрите, а след края решавате дали да продължи още цикъл."
                              : "Агентите работят до обзора, без да ви питат. Пак можете да пишете насоки и хипотези в чата."
                size: 12
                color: Theme.muted
                wrapMode: Text.WordWrap
            }
        }

        ToggleSwitch {
            id: toggle
            objectName: "loopSwitch"
            anchors.verticalCenter: parent.verticalCenter
            checked: card.on
            Accessible.name: "Учен в контура"
            onToggled: card.flipped()
        }
    }
}
