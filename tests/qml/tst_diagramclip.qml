import QtQuick
import QtTest
import Velmora
import "DemoRows.js" as DemoRows
import "SchemaRows.js" as SchemaRows

// In a short window the diagram pane sits between the title bar, the side
// panes and the status bar. Zoomed in and following the working node, its
// canvas reaches far past the pane: not one pixel of it may show outside.
// Run with the software renderer and, in an X server, with OpenGL.
TestCase {
    id: testCase
    name: "DiagramClip"
    width: 900
    height: 640
    when: windowShown && scenario !== null
    visible: true

    property var scenario: null
    readonly property color around: "#3a5f8c"

    LibraryContent {
        id: library
    }

    function loadScenario() {
        const xhr = new XMLHttpRequest()
        xhr.onreadystatechange = () => {
            if (xhr.readyState === XMLHttpRequest.DONE)
                testCase.scenario = JSON.parse(xhr.responseText)
        }
        xhr.open("GET", "qrc:/qt/qml/Velmora/resources/scenario.json")
        xhr.send()
    }

    Component.onCompleted: loadScenario()

    RowsModel {
        id: nodeRows
    }

    RowsModel {
        id: edgeRows
    }

    // The window's own bars and side panes, in one colour the diagram never uses.
    Rectangle {
        id: frame
        anchors.fill: parent
        color: testCase.around

        DiagramPane {
            id: pane
            x: 220
            y: 40
            width: 460
            height: 570
            nodes: nodeRows
            edges: edgeRows
            canPlay: true
            playing: false
        }
    }

    function show(rows, scripted, contentW, contentH) {
        pane.scripted = scripted
        pane.demo = !scripted
        pane.contentW = contentW
        pane.contentH = contentH
        pane.stages = rows.stages
        nodeRows.fill(rows.nodes)
        edgeRows.fill(rows.edges)
        pane.activeNode = rows.activeNode
        pane.stage.resetView()
    }

    // Pixels of the window outside the pane that are not the bars' colour.
    function strays() {
        const image = grabImage(frame)
        const inside = (x, y) => x >= pane.x && x < pane.x + pane.width && y >= pane.y && y < pane.y + pane.height
        const found = []
        for (let y = 0; y < frame.height; ++y) {
            for (let x = 0; x < frame.width; ++x) {
                if (inside(x, y))
                    continue
                if (!Qt.colorEqual(image.pixel(x, y), testCase.around)) {
                    found.push(x + "," + y)
                    if (found.length > 5)
                        return found
                }
            }
        }
        return found
    }

    function test_nothingLeavesThePane_data() {
        return [
            {tag: "example, zoomed in on the ranking", method: "", step: 8, zoom: 3},
            {tag: "example, zoomed in on the evolution", method: "", step: 10, zoom: 5},
            {tag: "FunSearch at its opening scale", method: "FunSearch", step: 3, zoom: 0},
            {tag: "SciMON zoomed in", method: "SciMON", step: 5, zoom: 2},
            {tag: "AI co-scientist at its opening scale", method: "AI co-scientist", step: 4, zoom: 0}
        ]
    }

    function test_nothingLeavesThePane(data) {
        if (data.method === "") {
            show(DemoRows.at(scenario, data.step, ""), false, 1160, 700)
        } else {
            const method = library.methods.find(m => m.name === data.method)
            verify(method, data.method)
            const rows = SchemaRows.at(ScriptStore.schema(method.id), data.step, method.name)
            show(rows, true, rows.width, rows.height)
        }
        const stage = pane.stage
        if (data.zoom > 0) {
            stage.zoom = data.zoom
            stage.shownActive = ""
            stage.reveal(pane.activeNode)
        }
        // The canvas reaches past the pane on some side.
        const content = findChild(stage, "content")
        const box = content.mapToItem(frame, 0, 0, content.width, content.height)
        verify(box.x < pane.x || box.y < pane.y || box.x + box.width > pane.x + pane.width
               || box.y + box.height > pane.y + pane.height, "the canvas fits the pane: nothing to clip")
        waitForRendering(frame)
        compare(strays(), [])
    }
}
