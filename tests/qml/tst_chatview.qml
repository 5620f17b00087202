import QtQuick
import QtTest
import Velmora
import "FocusRings.js" as FocusRings
import "TextLines.js" as TextLines

// The chat pane over the real controller: header and pill, the rows of a new
// session, margins by width, scrolling to a key, following the end, the
// strip's and the rows' requests for the diagram, and that a new row leaves
// the existing rows' delegates alone.
TestCase {
    id: testCase
    name: "ChatView"
    width: 1000
    height: 800
    when: windowShown
    visible: true

    Component {
        id: viewComponent
        ChatView {
            width: 1000
            height: 800
        }
    }

    SignalSpy {
        id: diagramSpy
        signalName: "showInDiagram"
    }

    property string sessionId
    property string scriptId

    function initTestCase() {
        loopback.unsetEnv("QX_FAKE_LLM") // a start without a key is refused and starts no engine
    }

    function cleanup() {
        if (sessionId !== "")
            RunController.deleteSession(sessionId)
        sessionId = ""
        if (scriptId !== "")
            ScriptStore.remove(scriptId)
        scriptId = ""
        RunController.selectSession("demo")
        if (RunController.runState === RunState.Review)
            RunController.restart()
    }

    function newSession() {
        sessionId = RunController.createSession("", "Защо закъсняват обектите?", "", [])
        verify(sessionId !== "")
    }

    // Tall enough by default for every row of a new session to have its delegate.
    function makeView(width, height) {
        const view = createTemporaryObject(viewComponent, testCase, { width: width || 1000, height: height || 3200 })
        verify(view)
        diagramSpy.clear()
        diagramSpy.target = view
        waitForItemPolished(view)
        return view
    }

    function rowKeys() {
        const out = []
        for (let i = 0; i < RunController.messages.count; ++i)
            out.push(RunController.messages.get(i).key)
        return out
    }

    function delegates(list) {
        const out = []
        for (let i = 0; i < list.count; ++i)
            out.push(list.itemAtIndex(i))
        return out
    }

    function test_newSessionShowsGoalAndCards() {
        newSession()
        const view = makeView()
        compare(findChild(view, "title").text, "Чат с агента")
        compare(findChild(view, "runLabel").text, "Чака параметри")
        compare(findChild(view, "runDot").color, Theme.dotAmber)
        const list = findChild(view, "list")
        compare(list.count, 4)
        compare(rowKeys(), ["scientist", "config", "supervisor", "goal"])
        waitForRendering(list)
        const cards = delegates(list).slice(1).map(d => findChild(d, "paramCard"))
        compare(cards.map(c => c ? c.widget : ""), ["tot", "alg", "crit"])
        compare(findChild(delegates(list)[0], "bubbleText").text, "Защо закъсняват обектите?")
    }

    function test_marginsFollowTheWidth_data() {
        return [
            { tag: "wide", width: 1000, padX: 120, message: 760 },
            { tag: "at 792", width: 792, padX: 16, message: 760 },
            { tag: "narrow", width: 600, padX: 16, message: 568 }
        ]
    }

    function test_marginsFollowTheWidth(data) {
        newSession()
        const view = makeView(data.width)
        const list = findChild(view, "list")
        compare(list.padX, data.padX)
        const first = list.itemAtIndex(0)
        const msg = first.children[0]
        compare(msg.x, data.padX)
        compare(msg.width, data.message)
    }

    function test_scrollToKey() {
        newSession()
        const view = makeView(1000, 300)
        const list = findChild(view, "list")
        tryVerify(() => list.atYEnd)
        verify(list.stick)
        const y = list.contentY
        view.scrollToKey("нищо")
        verify(list.stick)
        compare(list.contentY, y)
        view.scrollToKey("scientist")
        verify(!list.stick)
        waitForItemPolished(list)
        fuzzyCompare(list.contentY, list.originY, 1) // the first row cannot be centred: the list stops at its top
    }

    // The window shrinks (or grows) under a list at its end, by its height
    // alone, with its width, or in steps as a window manager resizes: the
    // last row stays in sight. A list the scientist scrolled up stays where
    // it is. The example session played to its end has rows enough.
    function test_heightChangeKeepsTheEnd_data() {
        return [{ tag: "shrinks", steps: [[868, 820], [868, 560]] },
                { tag: "shrinks and narrows", steps: [[868, 820], [660, 560]] },
                { tag: "shrinks in steps", steps: [[868, 820], [820, 760], [760, 700], [700, 640], [660, 560]] },
                { tag: "grows", steps: [[868, 560], [868, 820]] },
                { tag: "shrinks while reading older rows", steps: [[868, 820], [868, 560]], readingOlder: true }]
    }

    function test_heightChangeKeepsTheEnd(data) {
        RunController.selectSession("demo")
        for (let i = 0; i < 100 && RunController.runState !== RunState.Review; ++i)
            RunController.next()
        compare(RunController.runState, RunState.Review)
        const view = makeView(data.steps[0][0], data.steps[0][1])
        const list = findChild(view, "list")
        tryVerify(() => list.atYEnd)
        wait(120) // past the list's second move to its end
        if (data.readingOlder) {
            list.contentY = list.originY + 40
            list.stick = false
        }
        const y = list.contentY
        for (const [width, height] of data.steps.slice(1)) {
            view.width = width
            view.height = height
            wait(16)
        }
        waitForItemPolished(list)
        wait(120)
        if (data.readingOlder) {
            compare(list.contentY, y)
            verify(!list.stick)
        } else {
            fuzzyCompare(list.contentY + list.height, list.originY + list.contentHeight, 1, "the last row ends the view")
            verify(list.stick)
        }
    }

    // Shift+Tab from the composer walks back through the cards' controls:
    // each one it reaches is scrolled into sight, and the list stops
    // following the end once the control is up in the conversation.
    function test_listFollowsTheKeys() {
        newSession()
        const view = makeView(1000, 640)
        const list = findChild(view, "list")
        tryVerify(() => list.atYEnd)
        wait(120) // past the list's second move to its end
        findChild(view, "input").forceActiveFocus(Qt.TabFocusReason)
        let reached = 0
        let movedUp = false
        for (let i = 0; i < 40; ++i) {
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            const item = testCase.Window.activeFocusItem
            let inList = false
            for (let p = item; p && !inList; p = p.parent)
                inList = p === list.contentItem
            if (!inList)
                continue
            ++reached
            // Rows made on the way are laid out at the next frame: what shows is judged then.
            const inSight = () => {
                const at = item.mapToItem(list, 0, 0)
                return at.y >= -0.5 && at.y + item.height <= list.height + 0.5
            }
            tryVerify(inSight, 1000, (item.objectName || String(item)) + " is in sight")
            compare(list.stick, list.atYEnd)
            movedUp = movedUp || !list.atYEnd
        }
        verify(reached > 3, "the keys reached the cards")
        verify(movedUp, "the list left its end for a control up in the conversation")
    }

    // The row of the list that holds `item`, or -1 outside the list.
    function rowOf(list, item) {
        for (let p = item; p; p = p.parent) {
            if (p.parent === list.contentItem)
                return p["rowIndex"] ?? -1
        }
        return -1
    }

    function checkShown(item, press) {
        // Judged once the frame has laid out the rows made on the way.
        let problem = FocusRings.problem(testCase.Window, item)
        for (let tries = 0; problem !== "" && tries < 50; ++tries) {
            wait(20)
            problem = FocusRings.problem(testCase.Window, item)
        }
        verify(problem === "", "press " + press + ": " + problem)
    }

    // The strip wider than the pane: Tab along its buttons scrolls each
    // into sight, ring and all; Shift+Tab scrolls back.
    function test_stripFollowsTheKeys() {
        newSession()
        const view = makeView(600, 640)
        const strip = findChild(view, "strip")
        const flick = findChild(strip, "stripFlick")
        verify(flick.contentWidth > flick.width + 200, "the strip scrolls")
        const buttons = findChild(strip, "stripRows")
        findChild(buttons.itemAt(0), "stripButton").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 1; i < buttons.count; ++i) {
            keyClick(Qt.Key_Tab)
            verify(testCase.Window.activeFocusItem === findChild(buttons.itemAt(i), "stripButton"))
            checkShown(testCase.Window.activeFocusItem, i)
        }
        const far = flick.contentX
        verify(far > 0)
        for (let i = buttons.count - 2; i >= 0; --i) {
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            checkShown(testCase.Window.activeFocusItem, buttons.count - 1 - i)
        }
        verify(flick.contentX < far)
    }

    // Tab reads the conversation as it is written: from the strip down the
    // rows to the composer, each control in sight with its ring whole, and
    // Shift+Tab goes back up the same way. The list is short, so rows are
    // made upwards from its end.
    function test_tabReadsTheRowsInOrder() {
        newSession()
        const view = makeView(1000, 640)
        const list = findChild(view, "list")
        tryVerify(() => list.atYEnd)
        const buttons = findChild(findChild(view, "strip"), "stripRows")
        const lastStripButton = findChild(buttons.itemAt(buttons.count - 1), "stripButton")
        const input = findChild(view, "input")
        lastStripButton.forceActiveFocus(Qt.TabFocusReason)
        const rows = []
        for (let press = 1; testCase.Window.activeFocusItem !== input; ++press) {
            verify(press < 80, "Tab reaches the composer")
            keyClick(Qt.Key_Tab)
            const item = testCase.Window.activeFocusItem
            if (item === input)
                break
            checkShown(item, press)
            const row = rowOf(list, item)
            verify(row >= 0, "press " + press + " stays in the rows: " + (item.objectName || String(item)))
            rows.push(row)
        }
        // The scientist's goal has no control: Tab starts on the first card.
        compare(rows[0], 1, "Tab starts at the first row with a control")
        compare(rows[rows.length - 1], list.count - 1, "and ends at the last")
        for (let i = 1; i < rows.length; ++i)
            verify(rows[i] >= rows[i - 1], "Tab went up from row " + rows[i - 1] + " to " + rows[i])

        const back = []
        for (let i = 0; i < rows.length; ++i) {
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            checkShown(testCase.Window.activeFocusItem, i + 1)
            back.push(rowOf(list, testCase.Window.activeFocusItem))
        }
        compare(back, rows.slice().reverse(), "Shift+Tab goes back the same way")
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(testCase.Window.activeFocusItem === lastStripButton)
    }

    // A long conversation: the list makes only the rows near its end, yet
    // Tab from the strip starts at the first message and goes down every
    // row to the composer, and Shift+Tab goes all the way back up.
    function test_tabReachesRowsNotYetMade() {
        RunController.selectSession("demo")
        for (let i = 0; i < 100 && RunController.runState !== RunState.Review; ++i)
            RunController.next()
        const view = makeView(1000, 640)
        const list = findChild(view, "list")
        tryVerify(() => list.atYEnd)
        verify(!list.itemAtIndex(0), "the first rows are not made")
        const buttons = findChild(findChild(view, "strip"), "stripRows")
        const lastStripButton = findChild(buttons.itemAt(buttons.count - 1), "stripButton")
        const input = findChild(view, "input")
        lastStripButton.forceActiveFocus(Qt.TabFocusReason)
        const rows = []
        for (let press = 1; ; ++press) {
            verify(press < 400, "Tab reaches the composer")
            keyClick(Qt.Key_Tab)
            wait(0) // the keys go on to a row made for them once the focus has moved
            const item = testCase.Window.activeFocusItem
            if (item === input)
                break
            checkShown(item, press)
            rows.push(rowOf(list, item))
        }
        const seen = rows.filter((row, i) => i === 0 || row !== rows[i - 1])
        compare(seen[0], 1, "Tab starts at the first message with a control")
        compare(seen[seen.length - 1], list.count - 1)
        // Only the scientist's messages without files have no control to pass.
        const bare = row => {
            const message = RunController.messages.get(row)
            return message.kind === "user" && (message.files || []).length === 0
        }
        for (let i = 1; i < seen.length; ++i) {
            verify(seen[i] > seen[i - 1], "Tab went up from row " + seen[i - 1] + " to " + seen[i])
            for (let skipped = seen[i - 1] + 1; skipped < seen[i]; ++skipped)
                verify(bare(skipped), "Tab passed over row " + skipped)
        }

        const back = []
        for (let press = 1; ; ++press) {
            verify(press < 400, "Shift+Tab reaches the strip")
            keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
            wait(0)
            const item = testCase.Window.activeFocusItem
            if (item === lastStripButton)
                break
            checkShown(item, press)
            back.push(rowOf(list, item))
        }
        compare(back, rows.slice().reverse(), "Shift+Tab goes back the same way")
    }

    function test_newRowKeepsTheOtherDelegates() {
        newSession()
        const view = makeView()
        const list = findChild(view, "list")
        RunController.confirm("tot")
        RunController.confirm("alg")
        compare(list.count, 4)
        waitForRendering(list)
        const before = delegates(list)
        verify(before.every(d => d !== null))
        view.scrollToKey("scientist")
        verify(!list.stick)

        // The last card starts the run; without a key the start is refused
        // and one closing row is added, while the cards change in place.
        RunController.confirm("crit")
        compare(RunController.runState, RunState.Error)
        compare(list.count, 5)
        compare(rowKeys()[4], "supervisor")
        waitForRendering(list)
        const after = delegates(list)
        for (let i = 0; i < before.length; ++i)
            verify(after[i] === before[i], "row " + i + " kept its delegate")
        verify(before.indexOf(after[4]) < 0)
        // A new row brings the list back to the end.
        verify(list.stick)
        tryVerify(() => list.atYEnd)
        compare(findChild(view, "runLabel").text, "Грешка")
        compare(findChild(view, "runDot").color, Theme.danger)
    }

    function test_pillWidensWithItsLabel() {
        newSession()
        const view = makeView()
        const pill = findChild(view, "pill")
        const waiting = pill.width
        RunController.confirm("tot")
        RunController.confirm("alg")
        RunController.confirm("crit")
        compare(findChild(view, "runLabel").text, "Грешка")
        tryVerify(() => pill.width < waiting, 5000, "the pill narrows to its new label")
    }

    function test_stripAndRowsAskForTheDiagram() {
        newSession()
        const view = makeView()
        const strip = findChild(view, "strip")
        const rows = findChild(strip, "stripRows")
        compare(rows.count, 11)
        const first = findChild(rows.itemAt(0), "stripButton")
        compare(first.text, "Изследователска цел")
        mouseClick(first)
        compare(diagramSpy.count, 1)
        compare(diagramSpy.signalArguments[0][0], "goal")
        const list = findChild(view, "list")
        waitForRendering(list)
        mouseClick(findChild(list.itemAtIndex(1), "nodeChip"))
        compare(diagramSpy.count, 2)
        compare(diagramSpy.signalArguments[1][0], "config")
    }

    function test_flashKeyReachesTheRows() {
        newSession()
        const view = makeView()
        const list = findChild(view, "list")
        waitForRendering(list)
        view.flashKey = "config"
        const flashes = delegates(list).map(d => findChild(d, "flash"))
        tryCompare(flashes[1], "color", Theme.selectedSoft)
        compare(flashes[2].color, Qt.rgba(0, 0, 0, 0))
    }

    Component {
        id: mainComponent
        Main {}
    }

    // A method's report with a table of ten columns, as models write them:
    // sums with their units, abbreviated weeks, names of several words.
    readonly property string tableScript: "МЕТОД „Бюджет на обектите“\n"
        + "СХЕМА\n  АГЕНТ отчет „Отчет“\nКРАЙ\n"
        + "РАБОТИ отчет „Пиша отчета…“\n  ОТЧЕТ „Готово.“\nКРАЙ\n"
        + "КАЖИ „Бюджетът по обекти към края на месеца:“ & НОВ_РЕД & НОВ_РЕД"
        + " & „| Обект | Бюджет | Изразходвано | Остатък | Срок | Закъснение | Изпълнител | Риск | Статус | Бележка |“ & НОВ_РЕД"
        + " & „|---|---|---|---|---|---|---|---|---|---|“ & НОВ_РЕД"
        + " & „| ПСОВ Кубратово | 123 456 лв. | 98 200 лв. | 25 256 лв. | 12 седм. | 3 седм. | Хидрострой АД | висок | в ход | бюджетът е преразгледан |“ & НОВ_РЕД"
        + " & „| Помпена станция | 48 900 лв. | 48 900 лв. | 0 лв. | 6 седм. | няма | Водстрой ЕООД | нисък | завършен | без забележки |“ & НОВ_РЕД"
        + " & „| Биологично стъпало | 1 234 567 лв. | 640 000 лв. | 594 567 лв. | 20 седм. | 5 седм. | Хидрострой АД | среден | в ход | чака доставка на помпите |“"
        + " & НОВ_РЕД & НОВ_РЕД & „Остатъкът покрива закъсненията.“\n"

    // A table of ten columns in the chat, at the window sizes a user meets:
    // it keeps the width its words need, no word and no sum with its unit
    // broken, and scrolls sideways in its message; Tab reaches it after the
    // message's header, with its ring whole, and Right, End and Home move
    // it across to its last column and back.
    function test_wideTableScrollsByKeys_data() {
        return [[1024, 640], [1440, 900], [1920, 1080]].map(size => ({tag: size[0] + "×" + size[1],
                                                                       width: size[0], height: size[1]}))
    }

    function test_wideTableScrollsByKeys(data) {
        scriptId = ScriptStore.create()
        verify(ScriptStore.setText(scriptId, tableScript))
        sessionId = RunController.createSession("", "Бюджетът на обектите", "", [], false, scriptId)
        verify(sessionId !== "", RunController.createError)
        tryVerify(() => RunController.runState === RunState.Review, 20000, RunController.runLabel)
        const win = createTemporaryObject(mainComponent, testCase, {width: data.width, height: data.height,
                                                                    view: "chat"})
        verify(win)
        const list = findChild(findChild(win.contentItem, "chat"), "list")
        let at = -1
        for (let i = 0; i < RunController.messages.count; ++i) {
            if (String(RunController.messages.get(i).text).indexOf("| Обект |") >= 0)
                at = i
        }
        verify(at >= 0, "the table is not in the chat")
        list.positionViewAtIndex(at, ListView.Beginning)
        waitForRendering(win.contentItem)
        const message = list.itemAtIndex(at)
        const scroll = findChild(message, "bodyScroll")
        const body = findChild(message, "body")
        verify(body.text.indexOf("<table") >= 0, "the table is not drawn as one")
        verify(scroll.overflows, "the table is squeezed into its message")
        const right = message.mapToItem(null, message.width, 0).x
        verify(scroll.mapToItem(null, scroll.width, 0).x <= right + 0.5, "the message runs past its row")
        compare(TextLines.brokenWords(body), [])
        const plain = TextLines.positionsText(body)
        for (const sum of ["123 456 лв.", "1 234 567 лв.", "12 седм."]) {
            const from = plain.indexOf(sum)
            verify(from >= 0, sum)
            compare(body.positionToRectangle(from + sum.length - 1).y, body.positionToRectangle(from).y, sum)
        }

        // By keys: after the message's header, the table; to its last column.
        findChild(message, "nodeChip").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Tab)
        verify(scroll.activeFocus, "Tab does not reach the table")
        tryVerify(() => FocusRings.problem(win, scroll) === "", 2000, FocusRings.problem(win, scroll))
        // Its ring lies whole inside it, drawn on all four sides.
        const ring = scroll.ring
        verify(ring && ring.visible)
        const r = ring.mapToItem(scroll, 0, 0, ring.width, ring.height)
        verify(r.x >= -0.5 && r.y >= -0.5 && r.x + r.width <= scroll.width + 0.5 && r.y + r.height <= scroll.height + 0.5,
               "the ring is cut: " + JSON.stringify(r))
        compare(FocusRings.drawnWhole(grabImage(win.contentItem), win.contentItem, ring), "")
        const last = plain.indexOf("Бележка")
        const lastInView = () => {
            const r = body.positionToRectangle(last)
            const x = body.mapToItem(scroll, r.x, 0).x
            return x >= 0 && x + 60 <= scroll.width
        }
        verify(!lastInView(), "the last column shows already: the case shows nothing")
        for (let i = 0; i < 40 && !lastInView(); ++i)
            keyClick(Qt.Key_Right)
        verify(lastInView(), "Right does not reach the last column")
        keyClick(Qt.Key_Home)
        compare(scroll.contentX, 0)
        keyClick(Qt.Key_End)
        fuzzyCompare(scroll.contentX, scroll.contentWidth - scroll.width, 0.5)
        verify(lastInView())
        keyClick(Qt.Key_Tab)
        verify(!scroll.activeFocus)
    }
}
