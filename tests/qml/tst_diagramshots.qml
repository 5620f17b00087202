import QtQuick
import QtTest
import Velmora
import "DemoRows.js" as DemoRows

// The diagram and its detail panel as the scientist meets them, on a stand-in
// window at the main window's sizes: the example session at its ninth step
// (with and without room for the legend), its last step, a pinned node, and
// a scripted method's run. Each state is checked; when asked
// (VELMORA_DIAGRAM_IMAGES), each is also written to a picture.
TestCase {
    id: testCase
    name: "DiagramShots"
    width: host.width
    height: host.height
    when: windowShown && host.scenario !== null
    visible: true

    DiagramHost {
        id: host
        Component.onCompleted: load()
    }

    function items(root, found) {
        found.push(root)
        for (let i = 0; i < root.children.length; ++i)
            items(root.children[i], found)
        return found
    }

    function shown(item) {
        for (let it = item; it; it = it.parent)
            if (!it.visible || it.opacity === 0)
                return false
        return true
    }

    function isText(item) {
        return item.hasOwnProperty("truncated") && item.hasOwnProperty("textFormat")
    }

    function texts(root) {
        return items(root, []).filter(t => isText(t) && shown(t) && t.text !== "" && t.font.family !== Theme.icons)
    }

    function kids(item) {
        const list = []
        for (let i = 0; i < item.children.length; ++i)
            list.push(item.children[i])
        return list
    }

    function shoot(name) {
        waitForRendering(host)
        if (diagramImageDir === "")
            return
        const root = testCase.Window.contentItem
        const ratio = Screen.devicePixelRatio
        let saved = false
        verify(root.grabToImage(result => saved = result.saveToFile(diagramImageDir + "/" + name + ".png"),
                                Qt.size(root.width * ratio, root.height * ratio)))
        tryVerify(() => saved)
    }

    function cards() {
        const repeater = findChild(host.pane, "cards")
        const list = []
        for (let i = 0; i < repeater.count; ++i)
            list.push(repeater.itemAt(i))
        return list
    }

    // Every card title of the example reads whole, the one-word title of the
    // narrowest card at 11 px at least, and every text of the panel that is
    // not meant to be cut stays inside the panel.
    function checkTextsFit() {
        for (const card of cards()) {
            const title = findChild(card, "title")
            verify(!title.truncated, card.title)
            verify(title.fontInfo.pixelSize >= 11, card.title + " at " + title.fontInfo.pixelSize + " px")
        }
        for (const text of texts(host.panel)) {
            if (text.elide !== Text.ElideNone)
                continue
            const box = text.mapToItem(host.panel, 0, 0, Math.min(text.width, text.contentWidth), 1)
            verify(box.x >= 0 && box.x + box.width <= host.panel.width + 0.5,
                   "\"" + text.text + "\" leaves the panel at " + (box.x + box.width))
        }
    }

    function init() {
        host.scripted = null
        host.pinned = ""
        host.step = 8
        host.paneWidth = 828
        host.panel.tab = "res"
        host.pane.stage.resetView()
    }

    function test_exampleAtTheRankingStep() {
        host.paneWidth = 1060
        const all = cards()
        compare(all.length, 16)
        const active = all.filter(card => card.phase === "active")
        compare(active.length, 1)
        compare(active[0].title, "Класиране")
        verify(findChild(active[0], "halo").running)
        compare(findChild(host.pane, "stepLabel").text, "Стъпка 9 / 16 · Класиране")
        compare(findChild(host.pane, "progress").text, "50%")
        verify(findChild(host.pane, "legend").visible)
        const frame = findChild(host.pane, "frames").itemAt(0)
        compare(findChild(frame, "frameTitle").text, "АСИНХРОННИ РАБОТНИЦИ · ПУСКАТ СЕ ОТНОВО И ОТНОВО")
        verify(!findChild(frame, "frameTitle").truncated)
        // The arrow into the working node from the one before it flows.
        const edges = findChild(host.pane, "edges")
        let hot = 0
        for (let i = 0; i < edges.count; ++i)
            hot += edges.itemAt(i).hot ? 1 : 0
        compare(hot, 1)

        const tiles = findChild(host.panel, "tiles")
        compare(kids(tiles).filter(t => t.hasOwnProperty("k")).map(t => t.k + " " + t.v),
                ["Мачове 40", "Дебати 6", "Старт Elo 1200"])
        const heading = findChild(findChild(host.panel, "sections").itemAt(0), "heading")
        compare(heading.text, "ELO КЛАСИРАНЕ")
        checkTextsFit()
        shoot("demo-rank")
    }

    function test_exampleWithThePanelOpen() {
        verify(!findChild(host.pane, "legend").visible)
        checkTextsFit()
        shoot("demo-rank-panel")
        host.panel.tab = "ans"
        compare(findChild(host.panel, "tabs").options[1].label, "Отговори · 1")
        shoot("demo-rank-answers")
    }

    function test_exampleGoalPinned() {
        host.pinned = "goal"
        compare(host.panel.detail.title, "Изследователска цел")
        const selected = cards().filter(card => card.selected)
        compare(selected.length, 1)
        compare(selected[0].nodeId, "goal")
        checkTextsFit()
        shoot("demo-goal-pinned")
    }

    function test_exampleFinished() {
        host.step = 15
        compare(cards().filter(card => card.phase === "active").length, 0)
        compare(findChild(host.pane, "stepLabel").text, "Цикъл 1 · завършен")
        compare(findChild(host.pane, "progress").text, "100%")
        checkTextsFit()
        shoot("demo-finished")
    }

    function test_exampleZoomedIn() {
        host.paneWidth = 1060
        const stage = host.pane.stage
        for (let i = 0; i < 6; ++i)
            mouseWheel(stage, stage.width / 2, stage.height / 2, 0, 120)
        host.step = 9
        // Following: the next working node is brought to the centre.
        const evol = cards().find(card => card.nodeId === "evol")
        const centre = evol.mapToItem(stage, evol.width / 2, evol.height / 2)
        fuzzyCompare(centre.x, stage.width / 2, 1)
        shoot("demo-zoomed")
    }

    function test_scriptedRun() {
        host.scripted = DemoRows.scripted()
        host.paneWidth = 1060
        const legend = findChild(host.pane, "legend")
        verify(findChild(legend, "method").visible)
        compare(findChild(legend, "methodName").text, "Турнир на идеи (Elo)")
        compare(cards().length, 8)
        compare(findChild(findChild(host.pane, "frames").itemAt(0), "frameTitle").text, "ПОДГОТОВКА")
        // Tall: shown by its width from the top, dragging scrolls it.
        verify(host.pane.stage.zoom > 1)
        verify(findChild(host.pane, "drag").enabled)
        const section = findChild(host.panel, "sections").itemAt(1)
        const rows = kids(findChild(section, "itemsCol")).filter(child => child.hasOwnProperty("linked"))
        verify(rows[0].linked)
        verify(!rows[1].linked)
        shoot("scripted-run")
        host.panel.tab = "ans"
        shoot("scripted-answers")
        host.pane.stage.resetView()
        mouseDrag(host.pane.stage, 300, 600, 0, -2000)
        shoot("scripted-bottom")
    }
}
