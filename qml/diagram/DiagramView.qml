import QtQuick
import Velmora

// The method-diagram pane of the main window, bound to the current session.
// Every button is one controller call; a picked card is reported to the main
// window, which pins it and opens the detail panel.
DiagramPane {
    id: view

    contentW: RunController.schemaWidth
    contentH: RunController.schemaHeight
    nodes: RunController.nodes
    edges: RunController.edges
    stages: RunController.stages
    scripted: RunController.scripted
    methodName: RunController.methodName
    demo: RunController.demo
    canPlay: RunController.canPlay
    playing: RunController.playing
    stepLabel: RunController.stepLabel
    progress: RunController.progress
    activeNode: RunController.activeNode
    following: RunController.following
    step: RunController.step
    stepDuration: RunController.stepDuration
    onRestartClicked: RunController.restart()
    onPlayClicked: RunController.togglePlay()
    onNextClicked: RunController.next()

    // After every rebuild the working node is brought into view. The stage's
    // own bindings on the same signal may not have run yet, so it is handed
    // the values it decides on.
    Connections {
        target: RunController

        function onStateChanged() {
            view.stage.following = RunController.following
            view.stage.reveal(RunController.activeNode)
        }

        function onSessionSwitched() {
            view.stage.resetView()
        }
    }
}
