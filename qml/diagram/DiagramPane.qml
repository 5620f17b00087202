import QtQuick
import Velmora

// The toolbar over the stage, given a session's rows and run state. It keeps
// no research state: the buttons and a picked card are reported to the host.
Rectangle {
    id: pane

    property real contentW: 1160
    property real contentH: 700
    property var nodes: null
    property var edges: null
    property var stages: []
    property bool scripted: false
    property string methodName: ""
    property bool demo: false
    property bool canPlay: false
    property bool playing: false
    property string stepLabel: ""
    property int progress: 0
    property string activeNode: ""
    property bool following: true
    property int step: 0
    property int stepDuration: 2600

    readonly property alias toolbar: toolbar
    readonly property alias stage: stage

    signal nodePicked(string nodeId)
    signal nodeDismissed(string nodeId)
    signal restartClicked()
    signal playClicked()
    signal nextClicked()

    // Gives the keys to a node's card, when it has one.
    function focusCard(id) {
        const card = stage.card(id)
        if (card)
            card.forceActiveFocus(Qt.OtherFocusReason)
    }

    color: Theme.canvas

    DiagramToolbar {
        id: toolbar
        objectName: "toolbar"
        z: 2
        width: parent.width
        demo: pane.demo
        canPlay: pane.canPlay
        playing: pane.playing
        stepLabel: pane.stepLabel
        progress: pane.progress
        scripted: pane.scripted
        methodName: pane.methodName
        onRestartClicked: pane.restartClicked()
        onPlayClicked: pane.playClicked()
        onNextClicked: pane.nextClicked()
    }

    DiagramStage {
        id: stage
        objectName: "stage"
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentW: pane.contentW
        contentH: pane.contentH
        nodes: pane.nodes
        edges: pane.edges
        stages: pane.stages
        scripted: pane.scripted
        progress: pane.progress
        activeNode: pane.activeNode
        following: pane.following
        step: pane.step
        stepDuration: pane.stepDuration
        demo: pane.demo
        playing: pane.playing
        onPicked: id => pane.nodePicked(id)
        onDismissed: id => pane.nodeDismissed(id)
    }
}
