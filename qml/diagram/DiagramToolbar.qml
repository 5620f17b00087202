import QtQuick
import Velmora

// The bar above the diagram: restart, play or pause and next step, the
// caption of the step with the progress, and the legend when there is room.
Rectangle {
    id: toolbar

    property bool demo: false
    property bool canPlay: false
    property bool playing: false
    property string stepLabel: ""
    property int progress: 0
    property bool scripted: false
    property string methodName: ""

    signal restartClicked()
    signal playClicked()
    signal nextClicked()

    height: 50
    color: Theme.surface

    Rectangle {
        id: controls
        objectName: "controls"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        width: buttons.implicitWidth + 6
        height: 34
        radius: 9
        color: Theme.track

        Row {
            id: buttons
            anchors.centerIn: parent
            spacing: 2

            IconButton {
                objectName: "restart"
                width: 32
                height: 28
                radius: 6
                icon: "replay"
                iconSize: 18
                iconColor: Theme.text2
                hoverBg: Theme.surface
                tip: "Отначало"
                enabled: toolbar.demo
                opacity: enabled ? 1 : 0.4
                onClicked: toolbar.restartClicked()
            }

            IconButton {
                objectName: "play"
                width: 32
                height: 28
                radius: 6
                icon: toolbar.playing ? "pause" : "play_arrow"
                iconSize: 18
                iconColor: "white"
                bg: Theme.primary
                hoverBg: Theme.primaryHover
                tip: toolbar.playing ? "Пауза" : "Пусни"
                enabled: toolbar.canPlay
                opacity: enabled ? 1 : 0.4
                onClicked: toolbar.playClicked()
            }

            IconButton {
                objectName: "next"
                width: 32
                height: 28
                radius: 6
                icon: "skip_next"
                iconSize: 18
                iconColor: Theme.text2
                hoverBg: Theme.surface
                tip: "Следваща стъпка"
                enabled: toolbar.demo
                opacity: enabled ? 1 : 0.4
                onClicked: toolbar.nextClicked()
            }
        }
    }

    Row {
        id: caption
        objectName: "caption"
        anchors.left: controls.right
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        UiText {
            objectName: "stepLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: toolbar.stepLabel
            size: 12.5
            weight: Font.DemiBold
        }

        UiText {
            objectName: "progress"
            anchors.verticalCenter: parent.verticalCenter
            text: toolbar.progress + "%"
            size: 12
            color: Theme.muted2
            tabular: true
        }
    }

    DiagramLegend {
        objectName: "legend"
        visible: toolbar.width > 900
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        scripted: toolbar.scripted
        methodName: toolbar.methodName
        room: toolbar.width - 14 - caption.x - caption.width - 24
    }

    Rectangle {
        objectName: "rule"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border2
    }
}
