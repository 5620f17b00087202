import QtQuick
import Velmora
import VelmoraTest
import "DemoRows.js" as DemoRows

// The diagram pane beside its detail panel, fed with the example session's
// rows at a chosen step (or with a scripted method's rows), as the main
// window places them: a stand-in for the window in tests and pictures.
Item {
    id: host

    property var scenario: null
    property int step: 8
    property string pinned: ""
    property real paneWidth: 828
    property real panelWidth: 380
    property bool panelOpen: true
    // Hand-made rows of a scripted session; null shows the example session.
    property var scripted: null
    property var rows: scenario ? DemoRows.at(scenario, step, pinned) : null
    readonly property alias pane: pane
    readonly property alias panel: panel

    width: paneWidth + (panelOpen ? panelWidth : 0)
    height: 856

    function load() {
        const xhr = new XMLHttpRequest()
        xhr.onreadystatechange = () => {
            if (xhr.readyState === XMLHttpRequest.DONE)
                host.scenario = JSON.parse(xhr.responseText)
        }
        xhr.open("GET", "qrc:/qt/qml/Velmora/resources/scenario.json")
        xhr.send()
    }

    onRowsChanged: refill()
    onScriptedChanged: refill()

    function refill() {
        const source = scripted ?? rows
        if (!source)
            return
        nodeRows.fill(source.nodes)
        edgeRows.fill(source.edges)
        answerRows.fill(source.answers ?? [])
        pane.stage.following = pinned === ""
        pane.stage.reveal(source.activeNode)
    }

    RowsModel {
        id: nodeRows
    }

    RowsModel {
        id: edgeRows
    }

    AnswerRows {
        id: answerRows
    }

    DiagramPane {
        id: pane
        width: host.paneWidth
        height: host.height
        readonly property var source: host.scripted ?? host.rows ?? ({})
        contentW: host.scripted ? host.scripted.width : 1160
        contentH: host.scripted ? host.scripted.height : 700
        nodes: nodeRows
        edges: edgeRows
        stages: source.stages ?? []
        scripted: host.scripted !== null
        methodName: host.scripted ? host.scripted.methodName : ""
        demo: host.scripted === null
        canPlay: true
        playing: false
        stepLabel: source.stepLabel ?? ""
        progress: source.progress ?? 0
        activeNode: source.activeNode ?? ""
        following: host.pinned === ""
        step: host.step
    }

    NodeDetail {
        id: panel
        visible: host.panelOpen
        x: host.paneWidth
        width: host.panelWidth
        height: host.height
        readonly property var source: host.scripted ?? host.rows ?? ({})
        detail: source.detail ?? ({})
        answers: answerRows
        following: host.pinned === ""
        nodeId: source.detailNode ?? ""
    }
}
