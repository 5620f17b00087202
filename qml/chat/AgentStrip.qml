import QtQuick
import QtQuick.Controls.Basic
import Velmora

// Where the agent is: one button per node the run passes, in the method's
// order; the working node is filled and spins, visited ones show a check.
Rectangle {
    id: root

    property var controller: RunController

    signal picked(string nodeId)

    height: 49
    color: Theme.canvas

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border2
    }

    Flickable {
        id: flick
        objectName: "stripFlick"
        anchors.fill: parent
        anchors.bottomMargin: 1
        contentWidth: row.implicitWidth + 32
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.horizontal: ScrollBar {
            height: 6
            policy: flick.contentWidth > flick.width ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        FocusFollower {
            flickable: flick
        }

        Row {
            id: row
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6

            UiText {
                anchors.verticalCenter: parent.verticalCenter
                text: "КЪДЕ Е АГЕНТЪТ"
                size: 11
                weight: Font.DemiBold
                color: Theme.muted
                font.letterSpacing: 0.66
                rightPadding: 4
            }

            Repeater {
                objectName: "stripRows"
                model: root.controller.strip

                Row {
                    id: step
                    required property string nodeId
                    required property string title
                    required property string icon
                    required property string phase
                    required property bool last

                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    Btn {
                        id: button
                        objectName: "stripButton"
                        readonly property bool act: step.phase === "active"
                        readonly property bool done: step.phase === "done"
                        readonly property string nodeId: step.nodeId

                        anchors.verticalCenter: parent.verticalCenter
                        height: 28
                        radius: 14
                        padLeft: 7
                        padRight: 10
                        spacing: 5
                        iconSize: 15
                        fontSize: 12
                        text: step.title
                        tip: "Покажи в диаграмата"
                        icon: act ? "progress_activity" : done ? "check_circle" : step.icon
                        spinning: act
                        iconColor: act ? "white" : done ? Theme.check : Theme.faint
                        bg: act ? Theme.primary : Theme.surface
                        fg: act ? "white" : done ? Theme.text : Theme.muted2
                        borderColor: act ? Theme.primary : Theme.border
                        onClicked: root.picked(step.nodeId) // qmllint disable unqualified

                        PulseRing {
                            z: -1
                            baseRadius: 14
                            running: button.act
                        }
                    }

                    Icon {
                        objectName: "chevron"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !step.last
                        name: "chevron_right"
                        size: 14
                        color: Theme.disabledLine
                    }
                }
            }
        }
    }
}
