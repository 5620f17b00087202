import QtQuick
import Velmora

// What the marks of the diagram mean: a script's name, or the two forms of
// the tree-of-thoughts tag of the built-in method; and the dashed line.
Row {
    id: legend

    property bool scripted: false
    property string methodName: ""
    // Room the legend may take; a long method name is shortened to fit.
    property real room: Infinity

    spacing: 12

    Row {
        objectName: "method"
        visible: legend.scripted
        spacing: 5

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "code"
            size: 15
            color: Theme.muted
        }

        UiText {
            objectName: "methodName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, Math.min(Math.ceil(implicitWidth),
                                        legend.room - 15 - 5 - legend.spacing - feedback.width))
            elide: Text.ElideRight
            text: legend.methodName
            size: 11.5
            color: Theme.muted
        }
    }

    Row {
        objectName: "newStep"
        visible: !legend.scripted
        spacing: 5

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.ceil(filledText.implicitWidth) + 10
            height: 15
            radius: 4
            color: Theme.tot

            UiText {
                id: filledText
                anchors.centerIn: parent
                text: "ToT"
                size: 10
                weight: Font.Bold
                color: "white"
            }
        }

        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: "нова стъпка"
            size: 11.5
            color: Theme.muted
        }
    }

    Row {
        objectName: "ordering"
        visible: !legend.scripted
        spacing: 5

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.ceil(outlinedText.implicitWidth) + 8
            height: 15
            radius: 4
            color: "transparent"
            border.width: 1
            border.color: Theme.tot

            UiText {
                id: outlinedText
                anchors.centerIn: parent
                text: "ToT"
                size: 10
                weight: Font.Bold
                color: Theme.totText
            }
        }

        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: "подрежда"
            size: 11.5
            color: Theme.muted
        }
    }

    Row {
        id: feedback
        objectName: "feedback"
        spacing: 5

        Row {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Repeater {
                model: 4

                Rectangle {
                    width: 3
                    height: 1.5
                    color: "#8A94A6"
                }
            }
        }

        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: "обратна връзка"
            size: 11.5
            color: Theme.muted
        }
    }
}
