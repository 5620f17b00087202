import QtQuick
import QtQuick.Window
import QtTest
import Velmora
import "FocusRings.js" as FocusRings

// The main window's panes: the widths its rules give at the sizes a user
// meets, the splitters' bounds, the sessions panel closing itself when the
// window narrows, nothing overlapping at the minimum size, and the routing
// of its root functions.
TestCase {
    id: testCase
    name: "MainWindow"
    when: windowShown

    Component {
        id: mainComponent
        Main {}
    }

    property var win: null

    function init() {
        win = createTemporaryObject(mainComponent, testCase)
        verify(win)
        waitForRendering(win.contentItem)
    }

    function cleanup() {
        RunController.selectSession("demo")
    }

    function part(name) {
        const found = findChild(win.contentItem, name)
        verify(found, name)
        return found
    }

    // The window is resized as a user would, then laid out.
    function resize(width, height) {
        win.width = width
        if (height !== undefined)
            win.height = height
        tryCompare(win, "width", width)
        waitForRendering(win.contentItem)
    }

    function widths(names) {
        return names.map(n => Math.round(part(n).width))
    }

    function openLeft() {
        if (!win.leftOpen) {
            mouseClick(part("sessionsToggle"))
            verify(win.leftOpen)
        }
    }

    function test_initialWidths_data() {
        return [
            { tag: "diagram with detail", view: "diagram", right: true,
              names: ["sessions", "diagram", "detail"], expected: [232, 828, 380] },
            { tag: "chat", view: "chat", right: false,
              names: ["sessions", "chat", "results"], expected: [232, 868, 340] },
            { tag: "script", view: "script", right: false,
              names: ["sessions", "scripts"], expected: [232, 1208] }
        ]
    }

    function test_initialWidths(data) {
        compare(win.width, 1440)
        compare(win.view, "diagram")
        verify(win.leftOpen)
        verify(!win.rightOpen)
        win.view = data.view
        win.rightOpen = data.right
        waitForRendering(win.contentItem)
        tryVerify(() => JSON.stringify(widths(data.names)) === JSON.stringify(data.expected),
                  1000, JSON.stringify(widths(data.names)))
    }

    function test_widthRules_data() {
        return [
            { tag: "1000 diagram", width: 1000, leftW: 232, view: "diagram",
              names: ["sessions", "diagram", "detail"], expected: [232, 420, 348] },
            { tag: "1000 chat", width: 1000, leftW: 232, view: "chat",
              names: ["sessions", "chat", "results"], expected: [232, 428, 340] },
            { tag: "1100 wide panel diagram", width: 1100, leftW: 420, view: "diagram",
              names: ["sessions", "diagram", "detail"], expected: [380, 420, 300] },
            { tag: "1100 wide panel chat", width: 1100, leftW: 420, view: "chat",
              names: ["sessions", "chat", "results"], expected: [400, 420, 280] }
        ]
    }

    function test_widthRules(data) {
        resize(data.width)
        openLeft()
        win.leftW = data.leftW
        win.view = data.view
        win.rightOpen = true
        waitForRendering(win.contentItem)
        tryVerify(() => JSON.stringify(widths(data.names)) === JSON.stringify(data.expected),
                  1000, JSON.stringify(widths(data.names)))
    }

    function drag(name, dx) {
        const handle = part(name)
        handle.started()
        handle.moved(dx)
    }

    function test_splitterBounds_data() {
        return [
            { tag: "sessions far right, chat", width: 1440, view: "chat", right: false,
              splitter: "sessionsSplitter", dx: 500, property: "leftW", expected: 420 },
            { tag: "sessions right narrows at 1000", width: 1000, view: "diagram", right: true,
              splitter: "sessionsSplitter", dx: 100, property: "leftW", expected: 200 },
            { tag: "sessions far left", width: 1440, view: "chat", right: false,
              splitter: "sessionsSplitter", dx: -400, property: "leftW", expected: 180 },
            { tag: "detail far left", width: 1440, view: "diagram", right: true,
              splitter: "detailSplitter", dx: -600, property: "rightW", expected: 720 },
            { tag: "detail right", width: 1440, view: "diagram", right: true,
              splitter: "detailSplitter", dx: 200, property: "rightW", expected: 300 },
            { tag: "results far left", width: 1440, view: "chat", right: false,
              splitter: "resultsSplitter", dx: -600, property: "resultsW", expected: 600 },
            { tag: "results squeezed by the chat", width: 1000, view: "chat", right: false,
              splitter: "resultsSplitter", dx: -200, property: "resultsW", expected: 348 }
        ]
    }

    function test_splitterBounds(data) {
        resize(data.width)
        openLeft()
        win.view = data.view
        win.rightOpen = data.right
        waitForRendering(win.contentItem)
        drag(data.splitter, data.dx)
        compare(win[data.property], data.expected)
    }

    // The splitter follows a real drag of the mouse, not only its signals.
    function test_sessionsSplitterByMouse() {
        win.view = "chat"
        waitForRendering(win.contentItem)
        const handle = part("sessionsSplitter")
        mousePress(handle, 3, 100)
        mouseMove(handle, 40, 100)
        mouseMove(handle, 63, 100)
        mouseRelease(handle, 63, 100)
        compare(win.leftW, 292)
        tryCompare(part("sessions"), "width", 292)
    }

    function test_panelClosesWhenNarrowed() {
        verify(win.leftOpen)
        resize(1200)
        verify(!win.leftOpen)
        resize(1440)
        verify(!win.leftOpen)
        verify(!part("sessions").visible)
        // Once the user has toggled it, narrowing leaves it alone.
        mouseClick(part("sessionsToggle"))
        verify(win.leftOpen)
        verify(win.userToggledLeft)
        resize(1100)
        verify(win.leftOpen)
    }

    // At the minimum size every pane lies beside the next, between the title
    // bar and the status bar, and inside the window.
    function test_nothingOverlapsAtMinimum_data() {
        return [
            { tag: "diagram", view: "diagram", names: ["sessions", "diagram", "detail"] },
            { tag: "chat", view: "chat", names: ["sessions", "chat", "results"] },
            { tag: "script", view: "script", names: ["sessions", "scripts"] }
        ]
    }

    function test_nothingOverlapsAtMinimum(data) {
        resize(1000, 640)
        openLeft()
        win.view = data.view
        win.rightOpen = true
        waitForRendering(win.contentItem)
        const bar = part("titleBar")
        const status = part("statusBar")
        compare(bar.height, 46)
        compare(status.height, 30)
        compare(status.mapToItem(win.contentItem, 0, 0).y, 640 - 30)
        let right = 0
        for (const name of data.names) {
            const item = part(name)
            verify(item.visible, name)
            const at = item.mapToItem(win.contentItem, 0, 0)
            verify(Math.abs(at.x - right) < 0.5, name + " starts at " + at.x + ", not " + right)
            compare(at.y, 46)
            compare(item.height, 640 - 46 - 30)
            right = at.x + item.width
        }
        compare(Math.round(right), 1000)
        // The title bar's groups keep apart even at this width.
        const brand = findChild(bar, "brand")
        const switcher = findChild(bar, "viewSwitch")
        verify(brand.mapToItem(bar, brand.width, 0).x < switcher.mapToItem(bar, 0, 0).x)
    }

    function test_grips() {
        const grips = []
        for (const edges of [Qt.LeftEdge, Qt.RightEdge, Qt.TopEdge, Qt.BottomEdge,
                             Qt.LeftEdge | Qt.TopEdge, Qt.RightEdge | Qt.BottomEdge,
                             Qt.RightEdge | Qt.TopEdge, Qt.LeftEdge | Qt.BottomEdge])
            grips.push(part("grip_" + edges))
        const box = g => [g.x, g.y, g.width, g.height, g.z]
        compare(box(grips[0]), [0, 0, 5, 900, 100])
        compare(box(grips[1]), [1435, 0, 5, 900, 100])
        compare(box(grips[2]), [0, 0, 1440, 5, 100])
        compare(box(grips[3]), [0, 895, 1440, 5, 100])
        compare(box(grips[5]), [1435, 895, 5, 5, 101])
        compare(box(grips[7]), [0, 895, 5, 5, 101])
        for (const g of grips)
            verify(g.visible)
        compare(win.cornerRadius, 12)
    }

    // Maximised, the window squares its corners and hides its grips; the
    // title bar's maximise button brings it back.
    function test_maximisedSquaresCorners() {
        part("titleBar").toggleMaximized()
        tryVerify(() => win.maximized, 2000)
        compare(win.cornerRadius, 0)
        compare(part("titleBar").cornerRadius, 0)
        compare(part("statusBar").cornerRadius, 0)
        compare(part("closeButton").topRightRadius, 6)
        verify(!part("grip_" + Qt.LeftEdge).visible)
        verify(!part("grip_" + (Qt.RightEdge | Qt.BottomEdge)).visible)
        mouseClick(part("maximizeButton"))
        tryVerify(() => !win.maximized, 2000)
        compare(win.cornerRadius, 12)
        compare(part("closeButton").topRightRadius, 9)
        verify(part("grip_" + Qt.LeftEdge).visible)
        // Full screen counts as maximised, and the button maximises it.
        win.showFullScreen()
        tryVerify(() => win.maximized, 2000)
        compare(win.visibility, Window.FullScreen)
        compare(win.cornerRadius, 0)
        mouseClick(part("maximizeButton"))
        tryVerify(() => win.visibility === Window.Maximized, 2000)
        tryVerify(() => win.maximized, 2000)
        part("titleBar").toggleMaximized()
        tryVerify(() => !win.maximized, 2000)
        compare(win.cornerRadius, 12)
    }

    // Without a window manager the grip resizes the window itself.
    function test_gripResizesWithoutWindowManager() {
        const grip = part("grip_" + (Qt.RightEdge | Qt.BottomEdge))
        mousePress(grip, 2, 2)
        mouseMove(grip, 2 - 200, 2 - 100)
        mouseRelease(grip, 2 - 200, 2 - 100)
        if (win.width === 1440)
            skip("the window system resized the window itself")
        compare(win.width, 1240)
        compare(win.height, 800)
        // Never below the minimum size.
        mousePress(grip, 2, 2)
        mouseMove(grip, 2 - 900, 2 - 900)
        mouseRelease(grip, 2 - 900, 2 - 900)
        compare(win.width, 1000)
        compare(win.height, 640)
    }

    // Without a window manager a drag on the title bar moves the window itself.
    function test_titleBarMovesWithoutWindowManager() {
        const bar = part("titleBar")
        const x0 = win.x
        const y0 = win.y
        // The pointer moves on the screen: in the moving window's coordinates
        // it lags by what the window has moved so far.
        mousePress(bar, 300, 23)
        for (let step = 1; step <= 6; ++step)
            mouseMove(bar, 300 + 10 * step - (win.x - x0), 23 + 5 * step - (win.y - y0))
        mouseRelease(bar, 360 - (win.x - x0), 53 - (win.y - y0))
        if (win.x === x0 && win.y === y0)
            skip("the window system moved the window itself")
        tryCompare(win, "x", x0 + 60)
        tryCompare(win, "y", y0 + 30)
        compare(win.width, 1440)
    }

    function test_toDiagramClosesPanelWhenTooNarrow_data() {
        return [
            { tag: "room enough", leftW: 232, open: true },
            { tag: "too narrow", leftW: 300, open: false }
        ]
    }

    function test_toDiagramClosesPanelWhenTooNarrow(data) {
        resize(1000)
        openLeft()
        win.leftW = data.leftW
        win.view = "chat"
        win.toDiagram("review")
        compare(win.view, "diagram")
        verify(win.rightOpen)
        compare(win.leftOpen, data.open)
        verify(win.userToggledLeft)
    }

    function test_routing() {
        win.openScript("missing-script")
        compare(win.view, "script")
        win.pickSession(RunController.sessionId)
        compare(win.view, "chat")
        win.view = "diagram"
        win.pickSession(RunController.sessionId)
        compare(win.view, "diagram")

        // The controller's view requests never leave the script view.
        RunController.viewRequested("chat")
        compare(win.view, "chat")
        RunController.viewRequested("diagram")
        compare(win.view, "diagram")
        win.view = "script"
        RunController.viewRequested("chat")
        compare(win.view, "script")
        win.leaveScripts()
        compare(win.view, "chat")
        win.leaveScripts()
        compare(win.view, "chat")
    }

    function test_viewSwitchInTitleBar() {
        mouseClick(part("view_chat"))
        compare(win.view, "chat")
        mouseClick(part("view_script"))
        compare(win.view, "script")
        mouseClick(part("view_diagram"))
        compare(win.view, "diagram")
    }

    function test_flashKey() {
        win.toChat("review")
        compare(win.view, "chat")
        compare(win.flashKey, "review")
        compare(part("chat").flashKey, "review")
        // A switch of session clears it at once.
        RunController.sessionSwitched()
        compare(win.flashKey, "")
        win.toChat("generation")
        tryCompare(win, "flashKey", "", 5000)
    }

    // The diagram's cards by keys: Tab goes from card to card, each with its
    // ring whole; Enter or Space opens the card's detail as a click does;
    // Escape closes it, from the card or from a control of the panel, and
    // the keys stay on (or come back to) the card, which stays in sight
    // when the stage changes size under it.
    function test_diagramCardsByKeys_data() {
        return [{ tag: "1440×900", width: 1440, height: 900 }, { tag: "1024×640", width: 1024, height: 640 }]
    }

    function test_diagramCardsByKeys(data) {
        resize(data.width, data.height)
        RunController.selectSession("demo")
        // The run at its end: the view follows the last node, far below the
        // card that takes the keys.
        for (let i = 0; i < 100 && RunController.runState !== RunState.Review; ++i)
            RunController.next()
        win.requestActivate()
        tryVerify(() => win.active)
        compare(win.view, "diagram")
        const cards = part("cards")
        verify(cards.count > 3)
        cards.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        const card = cards.itemAt(1)
        verify(card.activeFocus, "Tab goes on to the next card")
        verify(findChild(card, "focusRing").visible)
        compare(FocusRings.problem(win, card), "")

        for (const key of [Qt.Key_Return, Qt.Key_Space]) {
            keyClick(key)
            verify(win.rightOpen)
            compare(RunController.detailNode, card.nodeId)
            verify(card.selected)
            keyClick(Qt.Key_Escape)
            verify(!win.rightOpen)
            compare(RunController.selectedNode, "")
            verify(card.activeFocus)
            waitForRendering(win.contentItem)
            compare(FocusRings.problem(win, card), "")
        }

        keyClick(Qt.Key_Return)
        verify(win.rightOpen)
        const panel = part("detail")
        tryVerify(() => panel.visible)
        findChild(panel, "close").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Escape)
        verify(!win.rightOpen)
        verify(card.activeFocus, "Escape in the panel gives the keys back to the card")
        RunController.restart()
    }

    // "" when `card` shows whole on the stage, clear of the detail panel,
    // with its focus ring unless `ringless`; else what is wrong.
    function cardShown(card, ringless) {
        const problem = FocusRings.problem(win, card)
        if (problem !== "")
            return problem
        const panel = findChild(win.contentItem, "detail")
        if (panel && panel.visible) {
            const right = card.mapToItem(win.contentItem, card.width, 0).x
            const panelLeft = panel.mapToItem(win.contentItem, 0, 0).x
            if (right > panelLeft)
                return "the card reaches under the detail panel: " + Math.round(right - panelLeft)
        }
        return ringless || findChild(card, "focusRing").visible ? "" : "the card shows no focus ring"
    }

    // A node shown in the diagram from the chat, by Enter on a message's
    // chip or on its „Резултати в диаграмата“ (after Tab to it), or by a
    // click on them: the detail panel opens, the diagram takes the scale it
    // takes when the same card opens there, within its bounds, and the card
    // shows whole beside the panel. Keys that were in the chat (on the link,
    // in the composer) go to the card: Escape closes the detail and leaves
    // the card with the keys and its ring, and Enter opens it again. Keys
    // outside the chat stay where they are.
    function test_chatLinkToCard_data() {
        const rows = []
        for (const size of [[1024, 640], [1440, 900]]) {
            const links = [{control: "nodeChip", node: "memory"}, {control: "resultsButton", node: "review"}]
            for (const link of links) {
                for (const road of ["keys", "mouse", "mouse, keys in the title bar"]) {
                    rows.push({tag: link.control + " by " + road + ", " + size[0] + "×" + size[1],
                               width: size[0], height: size[1], control: link.control, node: link.node,
                               road: road})
                }
            }
        }
        // The narrowest diagram: the sessions panel stays open beside it.
        rows.push({tag: "nodeChip by keys, 1024×640, beside the sessions panel", width: 1024, height: 640,
                   control: "nodeChip", node: "memory", road: "keys", sessions: true})
        return rows
    }

    function test_chatLinkToCard(data) {
        resize(data.width, data.height)
        if (data.sessions)
            openLeft()
        RunController.selectSession("demo")
        for (let i = 0; i < 100 && RunController.runState !== RunState.Review; ++i)
            RunController.next()
        win.requestActivate()
        tryVerify(() => win.active)
        compare(win.view, "diagram")
        const stage = part("stage")
        const card = stage.card(data.node)
        verify(card)

        // The scale of the diagram with this card opened in it.
        card.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryVerify(() => part("detail").visible)
        waitForRendering(win.contentItem)
        const normal = stage.sc
        compare(cardShown(card), "")
        keyClick(Qt.Key_Escape)
        verify(!win.rightOpen)

        mouseClick(part("view_chat"))
        const chat = part("chat")
        const list = findChild(chat, "list")
        waitForRendering(win.contentItem)
        const row = RunController.messages.lastIndexOf("key", data.node)
        verify(row > 0)
        list.positionViewAtIndex(row, ListView.Center)
        waitForRendering(win.contentItem)
        const link = findChild(list.itemAtIndex(row), data.control)
        verify(link && link.visible, data.control)
        if (data.road === "keys") {
            link.nextItemInFocusChain(false).forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(link.activeFocus, "Tab reaches the link")
            keyClick(Qt.Key_Return)
        } else if (data.road === "mouse") {
            mouseClick(findChild(chat, "input"))
            verify(findChild(chat, "input").activeFocus)
            mouseClick(link)
        } else {
            part("view_chat").forceActiveFocus(Qt.TabFocusReason)
            mouseClick(link)
        }

        compare(win.view, "diagram")
        verify(win.rightOpen)
        compare(RunController.detailNode, data.node)
        tryVerify(() => part("detail").visible)
        waitForRendering(win.contentItem)
        fuzzyCompare(stage.sc, normal, 1e-9)
        const pan = [stage.panX, stage.panY]
        stage.clampPan()
        compare([stage.panX, stage.panY], pan, "the view lies within the stage's bounds")
        if (data.road === "mouse, keys in the title bar") {
            verify(part("view_chat").activeFocus, "keys outside the chat stay where they are")
            compare(cardShown(card, true), "")
            win.closeDetail()
            RunController.restart()
            return
        }
        verify(card.activeFocus, "the keys go with the node to its card")
        compare(cardShown(card), "")

        keyClick(Qt.Key_Escape)
        verify(!win.rightOpen)
        compare(RunController.selectedNode, "")
        verify(card.activeFocus)
        waitForRendering(win.contentItem)
        compare(cardShown(card), "")

        keyClick(Qt.Key_Return)
        verify(win.rightOpen)
        compare(RunController.detailNode, data.node)
        verify(card.activeFocus)
        waitForRendering(win.contentItem)
        compare(cardShown(card), "")
        keyClick(Qt.Key_Escape)
        RunController.restart()
    }

    function test_openSettings_data() {
        return [
            { tag: "ai", first: "src", then: "ai", expected: "ai" },
            { tag: "src", first: "ai", then: "src", expected: "src" },
            { tag: "empty keeps the last", first: "src", then: "", expected: "src" },
            { tag: "unknown keeps the last", first: "src", then: "keys", expected: "src" }
        ]
    }

    function test_openSettings(data) {
        win.openSettings(data.first)
        tryVerify(() => findSettings().opened)
        findSettings().close()
        tryVerify(() => !findSettings().visible)
        win.openSettings(data.then)
        tryVerify(() => findSettings().opened)
        compare(findSettings().tab, data.expected)
        findSettings().close()
    }

    function findSettings() {
        const found = findChild(win, "settings")
        verify(found)
        return found
    }
}
