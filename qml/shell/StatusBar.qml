import QtQuick
import Velmora

// The dark strip along the window's bottom: the current session's run state,
// one line about the run, and its usage with the method and the model.
Rectangle {
    id: root

    property real cornerRadius: 0
    // The current session's, unless a test gives its own.
    property int runState: RunController.runState
    property string runLabel: RunController.runLabel
    property string statusText: RunController.statusText
    property string usage: RunController.usageText + " · "
                           + (RunController.scripted ? RunController.methodName : RunController.totSummary)
                           + (RunController.sessionModel !== "" ? " · " + RunController.sessionModel : "")

    implicitHeight: 30
    height: 30
    color: "transparent"
    clip: true

    RoundedBox {
        anchors.fill: parent
        color: Theme.statusBar
        topLeftRadius: 0
        topRightRadius: 0
        bottomLeftRadius: root.cornerRadius
        bottomRightRadius: root.cornerRadius
    }

    Row {
        id: left
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Dot {
            id: dot
            objectName: "stateDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            color: Theme.runDot(root.runState)
        }

        UiText {
            id: label
            objectName: "stateLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.runLabel
            size: 12.5
            weight: Font.Medium
            color: Theme.statusText
        }

        UiText {
            objectName: "statusText"
            anchors.verticalCenter: parent.verticalCenter
            // Never into the usage text: at least 24 px stay free before it.
            width: Math.min(implicitWidth, Math.max(0, usage.x - left.x - dot.width - label.width - 16 - 24))
            text: "· " + root.statusText
            size: 12.5
            color: Theme.statusMuted
            elide: Text.ElideRight
            visible: width > 0
        }
    }

    UiText {
        id: usage
        objectName: "usageText"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        text: root.usage
        size: 12.5
        color: Theme.statusMuted
    }
}
