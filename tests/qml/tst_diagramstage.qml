import QtQuick
import QtTest
import Velmora
import "DemoRows.js" as DemoRows
import "FocusRings.js" as FocusRings

// The diagram's stage with hand-made rows: fit and home view, zoom limits of
// the wheel, panning, following the working node, and what it draws.
TestCase {
    id: testCase
    name: "DiagramStage"
    width: 1000
    height: 700
    when: windowShown
    visible: true

    RowsModel {
        id: nodeRows
    }

    RowsModel {
        id: edgeRows
    }

    Component {
        id: stageComponent
        DiagramStage {
            width: 1000
            height: 700
            nodes: nodeRows
            edges: edgeRows
        }
    }

    function card(id, x, y, w, h) {
        return {nodeId: id, nx: x, ny: y, w: w, h: h, icon: "smart_toy", title: id, sub: "", lines: "",
                kind: "agent", tot: "", totOutline: false, phase: "idle", selected: false, badge: ""}
    }

    function make(properties) {
        nodeRows.fill([card("goal", 200, 30, 210, 70), card("rank", 825, 185, 280, 110),
                       card("far", 40, 600, 280, 76), card("mid", 500, 300, 160, 100)])
        edgeRows.fill([DemoRows.polyline("goal", "rank", [[410, 65], [825, 240]], "ПОТОК", "", [0, 0]),
                       Object.assign(DemoRows.polyline("rank", "far", [[965, 295], [965, 640], [320, 640]],
                                                       "ДАННИ", "данни", [965, 400]), {labelStart: true})])
        return createTemporaryObject(stageComponent, testCase, properties)
    }

    function differs(a, b) {
        for (let y = 0; y < a.height; y += 2)
            for (let x = 0; x < a.width; x += 2)
                if (a.pixel(x, y) !== b.pixel(x, y))
                    return true
        return false
    }

    // What the software renderer left undrawn in the stage's layer: new
    // cards where the last method's stood, and a change made while the
    // stage was hidden.
    function test_changesAreDrawn_data() {
        return [{ tag: "new cards in the old places", hide: false }, { tag: "changed while hidden", hide: true }]
    }

    function test_changesAreDrawn(data) {
        nodeRows.fill([card("a", 100, 100, 280, 76), card("b", 500, 100, 280, 76)])
        edgeRows.fill([])
        const stage = createTemporaryObject(stageComponent, testCase, {contentW: 1160, contentH: 700})
        wait(100)
        const before = grabImage(stage)
        if (data.hide) {
            stage.visible = false
            wait(50)
            nodeRows.setProperty(0, "title", "Литература")
            wait(50)
            stage.visible = true
        } else {
            nodeRows.fill([card("Литература", 100, 100, 280, 76), card("Рецензия", 500, 100, 280, 76)])
        }
        tryVerify(() => differs(grabImage(stage), before), 3000, "the change is drawn")
    }

    function test_builtInSchemaFitsWhole() {
        const stage = make({contentW: 1160, contentH: 700})
        fuzzyCompare(stage.fit, Math.min(960 / 1160, 660 / 700), 1e-9)
        compare(stage.homeZoom, 1)
        compare(stage.zoom, 1)
        compare(stage.panX, 0)
        compare(stage.panY, 0)
        const content = findChild(stage, "content")
        // Centred both ways.
        fuzzyCompare(content.x * 2 + 1160 * stage.sc, 1000, 1e-6)
        fuzzyCompare(content.y * 2 + 700 * stage.sc, 700, 1e-6)
        verify(!findChild(stage, "drag").enabled)
    }

    function test_tallSchemaShowsByItsWidthFromTheTop() {
        const stage = make({contentW: 800, contentH: 3000})
        fuzzyCompare(stage.fit, 0.22, 1e-9)
        fuzzyCompare(stage.homeZoom, 1 / 0.22, 1e-9)
        fuzzyCompare(stage.sc, 1, 1e-9)
        const content = findChild(stage, "content")
        fuzzyCompare(content.x, 100, 1e-6)
        fuzzyCompare(content.y, 20, 1e-6)
        verify(findChild(stage, "drag").enabled)
        // Dragging up scrolls to the bottom, which stops 20 above the stage's.
        mouseDrag(stage, 500, 600, 0, -4000)
        fuzzyCompare(content.y + 3000 * stage.sc, 700 - 20, 1e-6)
        // A wheel step down from there zooms out towards the whole schema.
        mouseWheel(stage, 500, 350, 0, -120)
        fuzzyCompare(stage.zoom, stage.homeZoom / 1.12, 1e-9)
    }

    function test_wideSchemaOverflowsUntilZoomedIn() {
        const stage = make({contentW: 6000, contentH: 300})
        compare(stage.fit, 0.2)
        compare(stage.homeZoom, 1)
        verify(!findChild(stage, "drag").enabled)
        verify(6000 * stage.sc > stage.width)
    }

    function test_wheelZoomStaysWithinOneAndFive() {
        const stage = make({contentW: 1160, contentH: 700})
        mouseWheel(stage, 500, 350, 0, -120)
        compare(stage.zoom, 1)
        for (let i = 0; i < 20; ++i)
            mouseWheel(stage, 500, 350, 0, 120)
        compare(stage.zoom, 5)
        mouseWheel(stage, 500, 350, 0, 120)
        compare(stage.zoom, 5)
        mouseWheel(stage, 500, 350, 0, -120)
        fuzzyCompare(stage.zoom, 5 / 1.12, 1e-9)
    }

    function test_wheelKeepsThePointUnderThePointer() {
        const stage = make({contentW: 1160, contentH: 700})
        mouseWheel(stage, 500, 350, 0, 120)
        mouseWheel(stage, 500, 350, 0, 120)
        const content = findChild(stage, "content")
        const under = content.mapFromItem(stage, 700, 200)
        mouseWheel(stage, 700, 200, 0, 120)
        fuzzyCompare(stage.zoom, 1.12 * 1.12 * 1.12, 1e-9)
        const after = content.mapToItem(stage, under.x, under.y)
        fuzzyCompare(after.x, 700, 1e-6)
        fuzzyCompare(after.y, 200, 1e-6)
    }

    function test_wheelWithAModifierDoesNothing() {
        const stage = make({contentW: 1160, contentH: 700})
        mouseWheel(stage, 500, 350, 0, 120, Qt.NoButton, Qt.ControlModifier)
        compare(stage.zoom, 1)
        compare(stage.panX, 0)
    }

    function test_panIsClampedTwentyInsideTheEdges() {
        const stage = make({contentW: 1160, contentH: 700})
        for (let i = 0; i < 5; ++i)
            mouseWheel(stage, 500, 350, 0, 120)
        verify(findChild(stage, "drag").enabled)
        mouseDrag(stage, 500, 350, 3000, 3000)
        const content = findChild(stage, "content")
        fuzzyCompare(content.x, 20, 1e-6)
        fuzzyCompare(content.y, 20, 1e-6)
        mouseDrag(stage, 500, 350, -6000, -6000)
        fuzzyCompare(content.x + 1160 * stage.sc, 1000 - 20, 1e-6)
        fuzzyCompare(content.y + 700 * stage.sc, 700 - 20, 1e-6)
    }

    // A schema of 200 cards and 400 arrows: zooming and panning move and
    // scale the canvas as a whole, so no card is placed again and no route
    // is triangulated again; a changed row redraws only its own arrow.
    function test_largeSchemaPansAndZoomsWithoutTouchingItsItems() {
        const rows = [], links = []
        for (let i = 0; i < 200; ++i)
            rows.push(card("n" + i, 40 + (i % 20) * 320, 40 + Math.floor(i / 20) * 160, 280, 110))
        for (let i = 0; i < 400; ++i) {
            const a = rows[i % 200], b = rows[(i * 7 + 1) % 200]
            links.push(DemoRows.polyline(a.nodeId, b.nodeId, [[a.nx + 280, a.ny + 55], [b.nx, b.ny + 55]],
                                         i % 3 ? "ПОТОК" : "ДАННИ", "", [0, 0]))
        }
        nodeRows.fill(rows)
        edgeRows.fill(links)
        const stage = createTemporaryObject(stageComponent, testCase, {contentW: 6460, contentH: 1640})
        waitForRendering(stage)
        const cards = findChild(stage, "cards")
        const edges = findChild(stage, "edges")
        compare(cards.count, 200)
        compare(edges.count, 400)
        let placed = 0, routed = 0
        const routedOf = []
        for (let i = 0; i < 200; ++i) {
            const item = cards.itemAt(i)
            for (const signal of [item.xChanged, item.yChanged, item.widthChanged, item.heightChanged])
                signal.connect(() => ++placed)
        }
        for (let i = 0; i < 400; ++i) {
            routedOf.push(0)
            const index = i
            findChild(edges.itemAt(i), "line").shapePathChanged.connect(() => { ++routed; ++routedOf[index] })
        }
        const content = findChild(stage, "content")
        const scale = content.scale
        for (let i = 0; i < 6; ++i)
            mouseWheel(stage, 300 + 40 * i, 250, 0, 120)
        mouseDrag(stage, 500, 350, -200, -120)
        mouseWheel(stage, 600, 300, 0, -120)
        waitForRendering(stage)
        verify(content.scale > scale * 1.5)
        compare(placed, 0)
        compare(routed, 0)

        edgeRows.setProperty(17, "path", "M100.0 100.0 L400.0 120.0")
        compare(routedOf[17] > 0, true)
        compare(routed, routedOf[17])
        compare(placed, 0)
    }

    function test_doubleTapGoesHome() {
        const stage = make({contentW: 1160, contentH: 700})
        mouseWheel(stage, 800, 100, 0, 120)
        mouseWheel(stage, 800, 100, 0, 120)
        verify(stage.zoom > 1 && stage.panX !== 0)
        // This Qt's test events never make a double tap (their clock jumps
        // between clicks): the home view the gesture calls stands in.
        stage.resetView()
        compare(stage.zoom, 1)
        compare(stage.panX, 0)
        compare(stage.panY, 0)
    }

    function test_followBringsTheWorkingNodeToTheCentre() {
        const stage = make({contentW: 1160, contentH: 700})
        for (let i = 0; i < 6; ++i)
            mouseWheel(stage, 500, 350, 0, 120)
        stage.reveal("mid")
        compare(stage.shownActive, "mid")
        const content = findChild(stage, "content")
        const centre = content.mapToItem(stage, 500 + 80, 300 + 50)
        fuzzyCompare(centre.x, 500, 1e-6)
        fuzzyCompare(centre.y, 350, 1e-6)
        // The same node again moves nothing, even after a pan.
        mouseDrag(stage, 500, 350, 100, 0)
        const panned = stage.panX
        stage.reveal("mid")
        compare(stage.panX, panned)
        // A node by the edge comes as near the centre as the clamp allows.
        stage.reveal("rank")
        const maxX = (1160 * stage.sc - 1000) / 2 + 20
        fuzzyCompare(stage.panX, -maxX, 1e-6)
    }

    function test_pinnedStageNeverMoves() {
        const stage = make({contentW: 1160, contentH: 700, following: false})
        for (let i = 0; i < 6; ++i)
            mouseWheel(stage, 500, 350, 0, 120)
        const pan = [stage.panX, stage.panY]
        stage.reveal("rank")
        compare([stage.panX, stage.panY], pan)
        compare(stage.shownActive, "")
        // Released, the next rebuild brings the node in.
        stage.following = true
        stage.reveal("rank")
        compare(stage.shownActive, "rank")
        verify(stage.panX !== pan[0])
    }

    function test_nodeAtZoomOneCountsAsShown() {
        const stage = make({contentW: 1160, contentH: 700})
        stage.reveal("rank")
        compare(stage.shownActive, "rank")
        compare(stage.panX, 0)
        for (let i = 0; i < 6; ++i)
            mouseWheel(stage, 500, 350, 0, 120)
        const pan = stage.panX
        stage.reveal("rank")
        compare(stage.panX, pan)
        // A node without a row moves nothing and also counts as shown.
        stage.reveal("missing")
        compare(stage.shownActive, "missing")
        compare(stage.panX, pan)
    }

    function test_homeZoomChangeResetsButOtherResizesDoNot() {
        const wide = make({contentW: 1160, contentH: 700})
        mouseWheel(wide, 800, 100, 0, 120)
        mouseWheel(wide, 800, 100, 0, 120)
        const view = [wide.zoom, wide.panX, wide.panY]
        // Taller, the built-in schema's home zoom stays 1: nothing moves.
        wide.height = 720
        compare(wide.homeZoom, 1)
        compare([wide.zoom, wide.panX, wide.panY], view)

        const tall = make({contentW: 800, contentH: 3000})
        mouseDrag(tall, 500, 600, 0, -500)
        verify(findChild(tall, "content").y < 0)
        tall.width = 700
        fuzzyCompare(tall.sc, 660 / 800, 1e-9)
        fuzzyCompare(findChild(tall, "content").y, 20, 1e-6)
    }

    // The detail panel opening beside the stage (1024 → 644 wide) changes
    // its width and its home zoom together: the view it comes home to is
    // the one a reset gives at the new size, not one worked out from the
    // old scale, which left the canvas off centre, half out of the stage.
    function test_narrowedStageComesHomeAtItsNewSize() {
        const stage = make({contentW: 1160, contentH: 700, width: 1024, height: 514})
        verify(stage.homeZoom > 1)
        stage.width = 644
        compare(stage.homeZoom, 1)
        const view = [stage.zoom, stage.panX, stage.panY]
        stage.resetView()
        compare(view, [stage.zoom, stage.panX, stage.panY])
        fuzzyCompare(findChild(stage, "content").x, 20, 1e-6)
    }

    // The card with the keys stays in sight when a pane opening beside the
    // stage narrows it while zoomed in, also when the home zoom stays.
    function test_cardWithTheKeysStaysInSightWhenNarrowed() {
        const stage = make({contentW: 1160, contentH: 700})
        // Zoomed in on the schema's left part; Tab brings the middle card
        // in at the right edge.
        stage.zoom = 2
        stage.panX = 1e9
        stage.clampPan()
        const card = stage.card("mid")
        card.forceActiveFocus(Qt.TabFocusReason)
        compare(FocusRings.cut(card), "")
        stage.width = 680
        compare(stage.homeZoom, 1)
        compare(stage.zoom, 2)
        compare(FocusRings.cut(card), "")
    }

    function test_drawsLabelsFramesAndProgress() {
        const stage = make({contentW: 1160, contentH: 700, progress: 40, scripted: true,
                            stages: [{name: "a", title: "Оценка", x: 20, y: 24, w: 680, h: 300, depth: 0}]})
        const labels = findChild(stage, "labels")
        compare(labels.count, 2)
        verify(!labels.itemAt(0).visible)
        const label = labels.itemAt(1)
        verify(label.visible)
        compare(label.x, 965)
        compare(label.y + label.baselineOffset, 400)
        const frame = findChild(stage, "frames").itemAt(0)
        const title = findChild(frame, "frameTitle")
        compare(title.text, "ОЦЕНКА")
        compare(title.x, 14)
        compare(title.width, 680 - 28)
        compare(findChild(stage, "cards").count, 4)
        compare(findChild(stage, "edges").count, 2)
        const fill = findChild(stage, "progressFill")
        tryCompare(fill, "width", 400)
    }

    // A method that reads whole at 11 px opens whole, even where its height
    // and not its width keeps it under the natural size; no scroll bar shows.
    function test_scriptedSchemaThatReadsWholeOpensWhole() {
        const stage = make({contentW: 900, contentH: 680, scripted: true})
        fuzzyCompare(stage.fit, 660 / 680, 1e-9)
        compare(stage.homeZoom, 1)
        const content = findChild(stage, "content")
        fuzzyCompare(content.y * 2 + 680 * stage.sc, 700, 1e-6)
        verify(!findChild(stage, "hbar").visible)
        verify(!findChild(stage, "vbar").visible)
    }

    // One that does not opens at 11 px from its top left, with a scroll bar
    // each way; dragging a bar scrolls the canvas, and the bars follow a pan.
    function test_scriptedSchemaTooLargeScrollsWithBars() {
        const stage = make({contentW: 2000, contentH: 1500, scripted: true})
        fuzzyCompare(stage.sc, 11 / 11.5, 1e-9)
        const content = findChild(stage, "content")
        fuzzyCompare(content.x, 20, 1e-6)
        fuzzyCompare(content.y, 20, 1e-6)
        const hbar = findChild(stage, "hbar")
        const vbar = findChild(stage, "vbar")
        verify(hbar.visible && vbar.visible)
        compare(hbar.position, 0)
        compare(vbar.position, 0)
        fuzzyCompare(hbar.size, 1000 / (2000 * stage.sc + 40), 1e-9)

        mouseDrag(hbar, 30, hbar.height / 2, 300, 0)
        verify(hbar.position > 0)
        fuzzyCompare(content.x, 20 - hbar.position * (2000 * stage.sc + 40), 1e-6)

        const x0 = hbar.position
        const y0 = vbar.position
        mouseDrag(stage, 500, 400, -200, -200)
        verify(hbar.position > x0 && vbar.position > y0)
        fuzzyCompare(content.x, 20 - hbar.position * (2000 * stage.sc + 40), 1e-6)
        fuzzyCompare(content.y, 20 - vbar.position * (1500 * stage.sc + 40), 1e-6)
    }

    function test_schemaOfNoSizeKeepsANumberScale() {
        const stage = make({contentW: 0, contentH: 0})
        verify(isFinite(stage.sc))
        verify(isFinite(findChild(stage, "content").x))
    }
}
