import QtQuick
import Velmora

// The speaking node as a chip button and the message's time; a click on the
// chip asks for the node in the diagram.
Row {
    id: root

    property string nodeTitle
    property string icon
    property string time

    signal picked()

    spacing: 8
    topPadding: 4

    Btn {
        id: chip
        objectName: "nodeChip"
        height: 22
        radius: 6
        padLeft: 6
        padRight: 8
        spacing: 5
        icon: root.icon
        iconSize: 14
        text: root.nodeTitle
        fontSize: 12
        fg: Theme.primary
        bg: Theme.chip
        hoverBg: Theme.chip
        borderColor: Theme.border
        hoverBorderColor: Theme.primarySoft
        onClicked: root.picked()
    }

    UiText {
        objectName: "time"
        anchors.verticalCenter: chip.verticalCenter
        text: root.time
        size: 11
        color: Theme.muted2
        tabular: true
    }
}
