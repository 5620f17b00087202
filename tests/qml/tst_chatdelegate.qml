import QtQuick
import QtTest
import Velmora

// One chat row by its kind: the scientist's bubble and files, an agent's
// header, typing dots, body, chips and results button, the embedded cards,
// the flash highlight; and the ask card's buttons and what they call.
TestCase {
    id: testCase
    name: "ChatDelegate"
    width: 900
    height: 700
    when: windowShown
    visible: true

    Component {
        id: fakeComponent
        FakeRun {
        }
    }

    Component {
        id: delegateComponent
        MessageDelegate {
            width: 700
        }
    }

    Component {
        id: askComponent
        AskCard {
            width: 500
        }
    }

    // Outlives every delegate made from it, so no card reads a gone controller.
    FakeRun {
        id: sharedRun
        params: ({ k: 3 })
    }

    SignalSpy {
        id: diagramSpy
        signalName: "showInDiagram"
    }

    function row(fields) {
        return Object.assign({
            key: "gen", kind: "bot", node: "gen", nodeTitle: "Генериране", icon: "lightbulb", text: "Готово.",
            who: "", time: "10:14", typing: false, metrics: [], widget: "", files: [],
            controller: sharedRun
        }, fields)
    }

    function make(fields) {
        const item = createTemporaryObject(delegateComponent, testCase, row(fields))
        verify(item)
        diagramSpy.clear()
        diagramSpy.target = item
        waitForItemPolished(item)
        return item
    }

    function shown(item, name) {
        const child = findChild(item, name)
        return child !== null && child.visible
    }

    function test_scientistBubble() {
        const file = { name: "доклад.pdf", path: "/tmp/доклад.pdf", url: "file:///tmp/доклад.pdf",
                       sizeText: "1,2 KiB", exists: true }
        const item = make({ key: "u", kind: "user", node: "", text: "Кратко", who: "Учен в контура", files: [file] })
        verify(shown(item, "scientist"))
        verify(!findChild(item, "agent"))
        const bubble = findChild(item, "bubble")
        verify(bubble.visible)
        const text = findChild(item, "bubbleText")
        // A short text: the bubble is the text plus 26, right-aligned.
        compare(bubble.width, Math.ceil(text.width) + 26)
        compare(bubble.x + bubble.width, 700)
        compare(text.color, Qt.color("white"))
        compare(findChild(item, "sender").text, "Учен в контура · 10:14")
        verify(shown(item, "files"))

        // A long text wraps inside 0.88 of the width.
        item.text = "дълъг текст ".repeat(40)
        waitForItemPolished(item)
        compare(bubble.width, 0.88 * 700)
        verify(text.lineCount > 1)
        verify(item.implicitHeight > 60)
    }

    function test_scientistWithoutText() {
        const item = make({ kind: "user", text: "", who: "Учен", files: [] })
        verify(!findChild(item, "bubble").visible)
        verify(!findChild(item, "files").visible)
        verify(findChild(item, "sender").visible)
    }

    function test_agentRows_data() {
        return [
            { tag: "step with metrics", kind: "bot", typing: false, metrics: [{ k: "хипотези", v: "8" }],
              body: true, typingRow: false, chips: true, results: true, card: false },
            { tag: "step without metrics", kind: "bot", typing: false, metrics: [],
              body: true, typingRow: false, chips: false, results: true, card: false },
            { tag: "typing", kind: "bot", typing: true, metrics: [{ k: "a", v: "1" }],
              body: false, typingRow: true, chips: false, results: false, card: false },
            { tag: "card", kind: "widget", typing: false, metrics: [{ k: "a", v: "1" }], widget: "tot",
              body: true, typingRow: false, chips: false, results: false, card: true },
            { tag: "other kind", kind: "note", typing: false, metrics: [{ k: "a", v: "1" }],
              body: true, typingRow: false, chips: false, results: false, card: false }
        ]
    }

    function test_agentRows(data) {
        const item = make({ kind: data.kind, typing: data.typing, metrics: data.metrics, widget: data.widget || "" })
        verify(findChild(item, "agent"))
        verify(!findChild(item, "scientist"))
        verify(shown(item, "header"))
        compare(shown(item, "body"), data.body)
        compare(shown(item, "typingRow"), data.typingRow)
        compare(shown(item, "metrics"), data.chips)
        compare(shown(item, "resultsButton"), data.results)
        compare(findChild(item, "card").active, data.card)
    }

    function test_typingShowsTheStatus() {
        const item = make({ typing: true, text: "работи…" })
        compare(findChild(item, "typingText").text, "работи…")
        item.typing = false
        verify(shown(item, "body"))
        compare(findChild(item, "body").source, "работи…")
    }

    // A long formula in an agent's message: a display one wider than the
    // column scrolls sideways inside it; an inline one is never drawn below
    // 0.7 of the text, the paragraph scrolls instead. Neither runs past the
    // row's edge.
    function test_longFormulas_data() {
        const terms = []
        for (let i = 1; i <= 24; ++i)
            terms.push("a_{" + i + "} x_{" + i + "}^{2}")
        const sum = terms.join(" + ")
        return [
            { tag: "display", text: "Целевата функция е\n\n$$F(x) = " + sum + "$$\n\nи тя се минимизира.", mark: "d" },
            { tag: "inline", text: "Целевата функция $F(x) = " + sum + "$ се минимизира.", mark: "i" }
        ]
    }

    function test_longFormulas(data) {
        const item = make({ text: data.text })
        waitForRendering(item)
        const body = findChild(item, "body")
        const scroll = findChild(item, "bodyScroll")
        verify(scroll, "the body does not scroll")
        const pattern = new RegExp("image://math/" + data.mark + "/([0-9.]+)/")
        const size = Number(pattern.exec(body.text)[1])
        verify(size >= 0.7 * body.size - 1e-9, "a formula at " + size + " px for text at " + body.size)
        verify(scroll.contentWidth > scroll.width, "the formula fits, the case shows nothing")
        const right = item.mapToItem(null, item.width, 0).x
        verify(scroll.mapToItem(null, scroll.width, 0).x <= right + 0.5, "the body runs past the row")
        verify(scroll.clip)
        const bar = findChild(scroll, "sideBar")
        verify(bar.visible)
        verify(bar.y >= body.height - 0.5, "the bar lies over the text")
        verify(item.implicitHeight >= scroll.mapToItem(item, 0, 0).y + scroll.height)
        scroll.contentX = scroll.contentWidth - scroll.width
        verify(scroll.contentX > 0)
        // A press in the text still selects: the view does not take drags.
        verify(!scroll.interactive)
    }

    function test_cardsByWidget_data() {
        return [
            { tag: "ask", widget: "ask", ask: true },
            { tag: "limit", widget: "limit", ask: true },
            { tag: "tot", widget: "tot", ask: false },
            { tag: "budget", widget: "budget", ask: false },
            { tag: "script group", widget: "g0", ask: false }
        ]
    }

    function test_cardsByWidget(data) {
        const item = make({ kind: "widget", widget: data.widget, text: "", key: data.widget })
        const card = findChild(item, "card")
        verify(card.item)
        compare(card.item.objectName, data.ask ? "askCard" : "paramCard")
        verify(shown(item, "body")) // an empty lead line still stands above the card
        // Never wider than 560, also in a wide chat.
        item.width = 1200
        compare(card.item.width, 560)
        item.width = 400
        compare(card.item.width, 400 - 36)
        // A row that stops being a card loses its card.
        item.kind = "bot"
        verify(!card.item)
    }

    function test_headerAndResultsButtonAskForTheNode() {
        const item = make({ node: "rank", key: "rank" })
        mouseClick(findChild(item, "nodeChip"))
        mouseClick(findChild(item, "resultsButton"))
        compare(diagramSpy.count, 2)
        compare(diagramSpy.signalArguments[0][0], "rank")
        compare(diagramSpy.signalArguments[1][0], "rank")
        compare(findChild(findChild(item, "nodeChip"), "label").text, "Генериране")
    }

    // Under the message of a stopped run: play again, and where the key is
    // missing or refused, the way to the settings; other messages offer neither.
    function test_stopActions_data() {
        return [
            { tag: "missing or refused key", widget: "key", settings: true, play: true },
            { tag: "stopped or failed", widget: "stopped", settings: false, play: true },
            { tag: "any other message", widget: "", settings: false, play: false }
        ]
    }

    function test_stopActions(data) {
        const run = createTemporaryObject(fakeComponent, testCase)
        const item = make({ key: "supervisor", node: "supervisor", widget: data.widget, controller: run,
                            text: "Изпълнението спря: Няма API ключ за claude." })
        compare(shown(item, "settingsAction"), data.settings)
        compare(shown(item, "playAction"), data.play)
        if (!data.play)
            return
        const settingsSpy = createTemporaryObject(spyComponent, testCase,
                                                  { target: item, signalName: "settingsRequested" })
        if (data.settings) {
            mouseClick(findChild(item, "settingsAction"))
            compare(settingsSpy.count, 1)
        }
        mouseClick(findChild(item, "playAction"))
        compare(run.callsOf("togglePlay").length, 1)
    }

    // Under a question whose reply a quit or a crash cut off: the note and the
    // way to ask it again, which names the question as its row shows it;
    // every other scientist row shows neither.
    function test_unansweredQuestion_data() {
        return [
            { tag: "left unanswered", widget: "unanswered", marked: true },
            { tag: "any other message", widget: "", marked: false }
        ]
    }

    function test_unansweredQuestion(data) {
        const run = createTemporaryObject(fakeComponent, testCase)
        const item = make({ key: "u", kind: "user", node: "", who: "Учен в контура", text: "Кой води?",
                            time: "09:41", widget: data.widget, controller: run })
        compare(shown(item, "unanswered"), data.marked)
        if (!data.marked)
            return
        compare(findChild(item, "unansweredNote").text, "Отговорът не пристигна: програмата беше затворена.")
        const action = findChild(item, "askAgainAction")
        compare(action.text, "Попитай отново")
        // Under the sender line, at the right edge with the bubble.
        const sender = findChild(item, "sender")
        const box = findChild(item, "unanswered")
        verify(box.mapToItem(item, 0, 0).y >= sender.mapToItem(item, 0, 0).y + sender.height)
        compare(box.x + box.width, 700)
        verify(item.implicitHeight >= box.mapToItem(item, 0, 0).y + box.height)
        mouseClick(action)
        compare(run.callsOf("askAgain"), [["askAgain", "Кой води?", "09:41"]])
    }

    function test_flash() {
        const item = make({ key: "gen" })
        const flash = findChild(item, "flash")
        compare(flash.color, Qt.rgba(0, 0, 0, 0))
        item.flashKey = "gen"
        tryCompare(flash, "color", Theme.selectedSoft)
        item.flashKey = "rank"
        tryCompare(flash, "color", Qt.rgba(0, 0, 0, 0))
        // An empty key lights nothing, not even a row whose key is empty.
        const empty = make({ key: "" })
        empty.flashKey = ""
        wait(0)
        compare(findChild(empty, "flash").color, Qt.rgba(0, 0, 0, 0))
    }

    function optionButtons(card) {
        const rep = findChild(card, "options")
        const out = []
        for (let i = 0; i < rep.count; ++i)
            out.push(rep.itemAt(i))
        return out
    }

    function test_askWithOptions() {
        const run = createTemporaryObject(fakeComponent, testCase,
                                          { ask: { type: "ask", node: "q", text: "Коя?", options: ["А", "Б", 3] } })
        const card = createTemporaryObject(askComponent, testCase, { kind: "ask", controller: run })
        const buttons = optionButtons(card)
        compare(buttons.map(b => b.text), ["А", "Б", "3"])
        compare(buttons[0].color, Theme.primary)
        compare(buttons[0].fg, Qt.color("white"))
        compare(buttons[1].color, Theme.surface)
        compare(findChild(card, "hint").text, "Или напишете друг отговор в полето отдолу.")
        mouseClick(buttons[1])
        compare(run.callsOf("answerAsk"), [["answerAsk", "Б"]])
        verify(buttons[1].interactive) // stays active until the row goes
    }

    function test_askWithoutOptions() {
        const run = createTemporaryObject(fakeComponent, testCase, { ask: { type: "ask", text: "Какво?" } })
        const card = createTemporaryObject(askComponent, testCase, { kind: "ask", controller: run })
        compare(optionButtons(card).length, 0)
        compare(findChild(card, "hint").text, "Напишете отговора в полето отдолу.")
    }

    function test_limit() {
        const run = createTemporaryObject(fakeComponent, testCase, { limit: { type: "limit", calls: 50, limit: 50 } })
        const card = createTemporaryObject(askComponent, testCase, { kind: "limit", controller: run })
        const buttons = optionButtons(card)
        compare(buttons.map(b => b.text), ["Още 100 заявки", "Още 500", "Спри метода"])
        compare(buttons.map(b => b.icon), ["add", "add", "stop_circle"])
        compare(buttons[0].color, Theme.primary)
        verify(!findChild(card, "hint").visible)
        for (const b of buttons)
            mouseClick(b)
        compare(run.callsOf("raiseLimit"), [["raiseLimit", 100], ["raiseLimit", 500], ["raiseLimit", 0]])
    }

    Component {
        id: stripComponent
        AgentStrip {
            width: 500
        }
    }

    ListModel {
        id: stripRows
    }

    function test_stripPhases() {
        stripRows.clear()
        const ids = ["goal", "config", "supervisor", "tools", "gen"]
        const phases = ["done", "done", "done", "active", "idle"]
        for (let i = 0; i < ids.length; ++i)
            stripRows.append({ nodeId: ids[i], title: "Възел " + ids[i], icon: "flag", phase: phases[i],
                               last: i === ids.length - 1 })
        const run = createTemporaryObject(fakeComponent, testCase, { strip: stripRows })
        const strip = createTemporaryObject(stripComponent, testCase, { controller: run })
        compare(strip.height, 49)
        const rep = findChild(strip, "stripRows")
        compare(rep.count, 5)
        const buttons = []
        for (let i = 0; i < rep.count; ++i)
            buttons.push(findChild(rep.itemAt(i), "stripButton"))
        compare(buttons.map(b => b.icon), ["check_circle", "check_circle", "check_circle", "progress_activity", "flag"])
        compare(buttons.map(b => b.spinning), [false, false, false, true, false])
        compare(buttons[3].color, Theme.primary)
        compare(buttons[0].iconColor, Theme.check)
        compare(buttons[4].iconColor, Theme.faint)
        compare(buttons[4].fg, Theme.muted2)
        compare(findChild(rep.itemAt(0), "chevron").visible, true)
        compare(findChild(rep.itemAt(4), "chevron").visible, false)

        // Wider than the pane: it scrolls sideways; a click names the node.
        const flick = findChild(strip, "stripFlick")
        verify(flick.contentWidth > flick.width)
        const spy = createTemporaryObject(spyComponent, testCase, { target: strip, signalName: "picked" })
        mouseClick(buttons[1])
        compare(spy.signalArguments[0][0], "config")

        // A row that changes phase is redrawn in place.
        stripRows.setProperty(3, "phase", "done")
        compare(buttons[3].icon, "check_circle")
        verify(!buttons[3].spinning)
    }

    Component {
        id: spyComponent
        SignalSpy {
        }
    }
}
