import QtQuick
import QtTest
import Velmora

// The parameter card: its content (rows, chips, estimate lines, number text,
// scripted fields) and what its controls call, over a hand-made controller
// and over the real one with a fresh session of the built-in method.
TestCase {
    id: testCase
    name: "ParamCard"
    width: 600
    height: 900
    when: windowShown
    visible: true

    Component {
        id: fakeComponent
        FakeRun {
        }
    }

    Component {
        id: cardComponent
        ParamCard {
            width: 560
        }
    }

    property string sessionId

    SignalSpy {
        id: paramsSpy
        target: RunController
        signalName: "paramsChanged"
    }

    function cleanup() {
        if (sessionId !== "") {
            RunController.deleteSession(sessionId)
            sessionId = ""
        }
    }

    function makeCard(widget, controller) {
        const card = createTemporaryObject(cardComponent, testCase, { widget: widget, controller: controller })
        verify(card)
        waitForItemPolished(card)
        return card
    }

    function fake(values) {
        return createTemporaryObject(fakeComponent, testCase, values || {})
    }

    function newSession() {
        sessionId = RunController.createSession("", "Закъснения на обекта", "", [])
        verify(sessionId !== "")
        compare(RunController.step, 0)
    }

    function rowOf(card, key) {
        return findChild(card, "row_" + key)
    }

    function control(card, key, name) {
        const row = rowOf(card, key)
        verify(row, "row " + key)
        return findChild(row, name)
    }

    function chipTexts(card) {
        const rep = findChild(card, "chips")
        const out = []
        for (let i = 0; i < rep.count; ++i)
            out.push(rep.itemAt(i).k + "=" + rep.itemAt(i).v)
        return out
    }

    function rowKeys(card) {
        return card.spec.rows.map(r => r.type === "head" ? "#" + r.label : r.key)
    }

    function test_numText_data() {
        return [
            { tag: "whole", value: 3, text: "3" },
            { tag: "half", value: 2.5, text: "2,5" },
            { tag: "float noise", value: 0.1 + 0.2, text: "0,3" },
            { tag: "seventh decimal", value: 1.0000004, text: "1" },
            { tag: "small", value: 0.000001, text: "0,000001" },
            { tag: "large", value: 1e12, text: "1000000000000" },
            { tag: "negative", value: -1.25, text: "-1,25" },
            { tag: "text", value: "BFS", text: "BFS" },
            { tag: "yes", value: true, text: "true" }
        ]
    }

    function test_numText(data) {
        const card = makeCard("tot", fake())
        compare(card.numText(data.value), data.text)
    }

    function test_scriptRows() {
        const run = fake({
            methodName: "Проба",
            params: { n: 0.2, who: "Цикли", on: 1, note: "", free: 5 },
            paramGroups: [{ key: "g1", title: "Настройки", confirmed: false, fields: [
                { name: "n", kind: "number", label: "Праг", hasMin: true, hasMax: true, min: 0, max: 0.5, step: 0.1 },
                { name: "who", kind: "choice", label: "Критерий", options: ["Цикли", "Сходимост"] },
                { name: "on", kind: "check", label: "Филтър" },
                { name: "note", kind: "text", label: "Бележка" },
                { name: "free", kind: "slider", label: "Свободно", hasMin: false, hasMax: false, step: 0 }
            ] }]
        })
        const card = makeCard("g1", run)
        verify(card.isScript)
        compare(card.spec.title, "Настройки")
        compare(card.spec.sub, "Параметри на метода „Проба“")
        compare(card.spec.rows.map(r => r.type), ["num", "seg", "toggle", "text", "num"])
        compare(card.spec.rows[0].hint, "от 0 до 0,5")
        compare(card.spec.rows[1].opts, ["Цикли", "Сходимост"])
        const free = card.spec.rows[4]
        compare([free.hint, free.step, free.min, free.max], ["", 1, -1e12, 1e12])
        compare(card.estimate, "Методът взема тези стойности при пускането.")
        compare(card.rangeHint({ hasMin: true, min: 2 }), "от 2 нагоре")
        compare(card.rangeHint({ hasMax: true, max: 2.5 }), "до 2,5")

        // A decimal step lands on the rounded value and stops at the bound.
        mouseClick(findChild(control(card, "n", "stepper"), "plus"))
        compare(run.callsOf("setParam").pop(), ["setParam", "n", 0.3])
        compare(findChild(control(card, "n", "stepper"), "value").text, "0,3")
        run.params = Object.assign({}, run.params, { n: 0.45 })
        mouseClick(findChild(control(card, "n", "stepper"), "plus"))
        compare(run.callsOf("setParam").pop(), ["setParam", "n", 0.5])

        // A number kept as text steps as that number.
        run.params = Object.assign({}, run.params, { n: "0.3" })
        mouseClick(findChild(control(card, "n", "stepper"), "minus"))
        compare(run.callsOf("setParam").pop(), ["setParam", "n", 0.2])

        // The text row stores on Return; the same text changes nothing in the fake.
        const input = control(card, "note", "textInput")
        mouseClick(input)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Return)
        compare(run.callsOf("setParam").pop(), ["setParam", "note", "a"])

        // Confirmed: chips in the field order, a check as да/не.
        run.confirmed = { g1: true }
        verify(card.done)
        compare(chipTexts(card), ["праг=0,2", "критерий=Цикли", "филтър=да", "бележка=a", "свободно=5"])
        verify(findChild(card, "editButton").visible)
        run.params = Object.assign({}, run.params, { on: 0 })
        compare(chipTexts(card)[2], "филтър=не")

        // Queued still edits; a started method locks the card.
        run.runState = RunState.Queued
        verify(!card.locked)
        for (const state of [RunState.Running, RunState.Paused, RunState.Review, RunState.Error]) {
            run.runState = state
            verify(card.locked, state)
            verify(!findChild(card, "editButton").visible, state)
        }
    }

    function test_confirmationIsStrict() {
        const run = fake({ confirmed: { tot: 1, alg: "true" } })
        verify(!makeCard("tot", run).done)
        verify(!makeCard("alg", run).done)
        verify(!makeCard("crit", run).done)
        run.confirmed = { crit: true }
        verify(makeCard("crit", run).done)
    }

    function test_unknownKeyIsEmpty() {
        const card = makeCard("g7", fake({ params: { k: 3 } }))
        compare(card.spec.icon, "")
        compare(card.spec.title, "")
        compare(card.spec.rows.length, 0)
        compare(card.chips.length, 0)
        compare(card.estimate, "")
    }

    function test_totChips_data() {
        return [
            { tag: "defaults", p: { mode: "Бърз", t1: true, t2: true, t3: true, t4: true },
              mode: "бърз", markers: "1 · 2 · 3 · 4" },
            { tag: "two on", p: { mode: "Задълбочен", t1: false, t2: true, t3: 0, t4: true },
              mode: "задълбочен", markers: "2 · 4" },
            { tag: "none on", p: { mode: "Свръхдълъг", minutes: 120 }, mode: "свръхдълъг, 120 мин", markers: "—" }
        ]
    }

    function test_totChips(data) {
        const p = Object.assign({ k: 3, b: 2, d: 3, search: "BFS" }, data.p)
        const card = makeCard("tot", fake({ params: p, confirmed: { tot: true } }))
        compare(chipTexts(card), ["k=3", "b=2", "d=3", "търсене=BFS", "режим=" + data.mode, "маркери=" + data.markers])
    }

    function test_builtInDefaults() {
        newSession()
        const tot = makeCard("tot", RunController)
        const alg = makeCard("alg", RunController)
        const crit = makeCard("crit", RunController)
        compare(tot.estimate, "≈ 131 заявки на цикъл към модела")
        compare(alg.estimate, "Прогноза: 24 мача в първия кръг")
        compare(crit.estimate, "Сума 100%")
        for (const card of [tot, alg, crit]) {
            verify(!card.done)
            verify(card.waiting)
            verify(findChild(card, "waitTag").visible)
            verify(!findChild(card, "doneTag").visible)
            compare(findChild(card, "confirmButton").text, "Потвърди")
            compare(findChild(card, "frame").border.color, Theme.primaryBorder)
        }
        compare(rowKeys(tot), ["#Бюджет на дървото", "k", "b", "d", "search", "#Режим на дървото", "mode",
                               "#Маркери ToT", "t1", "t2", "t3", "t4"])
        compare(findChild(rowOf(tot, "t3"), "totText").text, "ToT 3")
        compare(rowKeys(alg).filter(k => k[0] !== "#"),
                ["hyps", "elo", "kf", "topN", "stop", "cycles", "perDir", "cite", "year", "noRetr"])
        verify(!findChild(rowOf(alg, "cite"), "totTag").visible)
        compare(control(alg, "kf", "segmented").current, 32)
    }

    function test_totControlsChangeTheEstimate() {
        newSession()
        const tot = makeCard("tot", RunController)
        mouseClick(control(tot, "t3", "toggle"))
        compare(RunController.params.t3, false)
        compare(tot.estimate, "≈ 187 заявки на цикъл към модела")

        mouseClick(findChild(control(tot, "mode", "segmented"), "segment1"))
        compare(RunController.params.mode, "Задълбочен")
        compare(tot.estimate, "≈ 374 заявки на цикъл към модела")
        compare(tot.spec.rows.find(r => r.key === "mode").hint, "по статията: 3 оценки на състояние и 5 гласа за избора")
        verify(!rowOf(tot, "minutes"))

        mouseClick(findChild(control(tot, "mode", "segmented"), "segment2"))
        compare(tot.estimate, "≈ 374 заявки на цикъл + Генериране поне 90 мин (стотици до над хиляда заявки)")
        const keys = rowKeys(tot)
        compare(keys[keys.indexOf("mode") + 1], "minutes")
        waitForRendering(tot)
        const minutes = control(tot, "minutes", "stepper")
        verify(minutes)
        for (let i = 0; i < 12; ++i)
            mouseClick(findChild(minutes, "plus"))
        compare(RunController.params.minutes, 240)

        // Steppers stop at their bounds.
        for (let i = 0; i < 4; ++i)
            mouseClick(findChild(control(tot, "k", "stepper"), "plus"))
        compare(RunController.params.k, 6)
        compare(findChild(control(tot, "k", "stepper"), "value").text, "6")

        // "По подразбиране" brings the group back; the card stays open.
        mouseClick(findChild(tot, "resetButton"))
        compare(RunController.params.k, 3)
        compare(RunController.params.mode, "Бърз")
        compare(tot.estimate, "≈ 131 заявки на цикъл към модела")
        verify(!tot.done)
    }

    function test_algSteppers() {
        newSession()
        const alg = makeCard("alg", RunController)
        mouseClick(findChild(control(alg, "year", "stepper"), "minus"))
        compare(RunController.params.year, 2010)
        for (let i = 0; i < 5; ++i)
            mouseClick(findChild(control(alg, "year", "stepper"), "plus"))
        compare(RunController.params.year, 2025)
        for (let i = 0; i < 4; ++i)
            mouseClick(findChild(control(alg, "hyps", "stepper"), "minus"))
        compare(RunController.params.hyps, 2)
        compare(alg.estimate, "Прогноза: 1 мача в първия кръг")
        mouseClick(findChild(control(alg, "kf", "segmented"), "segment0"))
        compare(RunController.params.kf, 16)
    }

    function test_badSumBlocksConfirm() {
        newSession()
        const crit = makeCard("crit", RunController)
        const confirm = findChild(crit, "confirmButton")
        mouseClick(findChild(control(crit, "wCost", "stepper"), "minus"))
        compare(RunController.weightSum, 95)
        verify(crit.badSum)
        compare(crit.estimate, "Сумата е 95% — трябва да е 100%")
        compare(findChild(crit, "estimate").color, Theme.errFg)
        compare(findChild(crit, "estimateIcon").name, "error")
        verify(!confirm.interactive)
        compare(confirm.color, Theme.tabTrack)
        mouseClick(confirm)
        verify(RunController.confirmed.crit !== true)
        verify(!crit.done)

        mouseClick(findChild(control(crit, "wCost", "stepper"), "plus"))
        compare(crit.estimate, "Сума 100%")
        verify(confirm.interactive)
        compare(findChild(control(crit, "wCost", "stepper"), "value").text, "15%")
        tryCompare(findChild(rowOf(crit, "wCost"), "weightFill"), "width", 18)
    }

    function test_weightsStayWithinBounds() {
        newSession()
        const crit = makeCard("crit", RunController)
        for (let i = 0; i < 16; ++i)
            mouseClick(findChild(control(crit, "wNov", "stepper"), "plus"))
        compare(RunController.params.wNov, 100)
        tryCompare(findChild(rowOf(crit, "wNov"), "weightFill"), "width", 120)
        for (let i = 0; i < 21; ++i)
            mouseClick(findChild(control(crit, "wNov", "stepper"), "minus"))
        compare(RunController.params.wNov, 0)
        tryCompare(findChild(rowOf(crit, "wNov"), "weightFill"), "width", 0)
    }

    function test_confirmAndReopen() {
        newSession()
        const tot = makeCard("tot", RunController)
        mouseClick(findChild(tot, "confirmButton"))
        verify(RunController.confirmed.tot === true)
        verify(tot.done)
        verify(!tot.waiting)
        verify(findChild(tot, "doneTag").visible)
        verify(!findChild(tot, "form").visible)
        compare(findChild(tot, "frame").border.color, Theme.border3)
        compare(chipTexts(tot), ["k=3", "b=2", "d=3", "търсене=BFS", "режим=бърз", "маркери=1 · 2 · 3 · 4"])
        mouseClick(findChild(tot, "editButton"))
        verify(RunController.confirmed.tot !== true)
        verify(!tot.done)
        verify(findChild(tot, "form").visible)
    }

    function test_confirmLabelAfterTheFirstStep() {
        const run = fake({ params: { k: 3 } })
        const tot = makeCard("tot", run)
        compare(findChild(tot, "confirmButton").text, "Потвърди")
        run.step = 1
        compare(findChild(tot, "confirmButton").text, "Приложи от следващия цикъл")
        verify(!tot.waiting)
        mouseClick(findChild(tot, "confirmButton"))
        compare(run.callsOf("confirm"), [["confirm", "tot"]])
    }

    function test_choiceAlreadySelectedChangesNothing() {
        newSession()
        const tot = makeCard("tot", RunController)
        paramsSpy.clear()
        mouseClick(findChild(control(tot, "search", "segmented"), "segment0"))
        mouseClick(findChild(control(tot, "mode", "segmented"), "segment0"))
        compare(paramsSpy.count, 0)
        mouseClick(findChild(control(tot, "search", "segmented"), "segment1"))
        compare(paramsSpy.count, 1)
        compare(RunController.params.search, "DFS")
    }

    function test_budgetCard() {
        const run = fake({
            params: { cycles: 3, stop: "Бюджет" }, cycle: 2, confirmed: { tot: true },
            usageChips: [["заявки", 131], ["водач", "H3 · 1284"]]
        })
        const card = makeCard("budget", run)
        verify(card.isBudget)
        verify(!card.done)
        verify(card.waiting)
        verify(!findChild(card, "form").visible)
        compare(card.spec.sub, "Цикъл 2 от 3 · критерий: Бюджет")
        compare(chipTexts(card), ["заявки=131", "водач=H3 · 1284"])
        const choice = findChild(card, "nextChoice")
        verify(choice.visible)
        const buttons = []
        for (let i = 0; i < choice.children.length; ++i) {
            if (choice.children[i].text)
                buttons.push(choice.children[i])
        }
        compare(buttons.map(b => b.text), ["Продължи с цикъл 3", "Промени параметрите", "Спри и прегледай"])
        compare(buttons[0].color, Theme.primary) // preselected before any choice
        compare(buttons[2].color, Theme.surface)
        mouseClick(buttons[2])
        compare(run.callsOf("chooseNext"), [["chooseNext", "stop"]])
        run.nextPick = "stop"
        compare(buttons[2].color, Theme.primary)
        compare(buttons[0].color, Theme.surface)
        verify(!card.waiting)
        mouseClick(findChild(card, "editButton"))
        compare(run.callsOf("edit"), [["edit", "all"]])
    }

    function test_otherCardsHaveNoNextChoice() {
        verify(!findChild(makeCard("tot", fake()), "nextChoice").visible)
    }
}
