import QtQuick
import QtTest
import Velmora

// The chat of a session whose method is a script, over the real controller:
// the goal and one card per parameter group of the method, the cards' rows
// from the script's fields, and confirming and reopening a group.
TestCase {
    id: testCase
    name: "ChatScripted"
    width: 1000
    height: 800
    when: windowShown
    visible: true

    Component {
        id: viewComponent
        ChatView {
            width: 1000
            height: 3200
        }
    }

    property string sessionId

    function initTestCase() {
        loopback.setEnv("QX_FAKE_LLM", "1")
    }

    function cleanupTestCase() {
        loopback.unsetEnv("QX_FAKE_LLM")
    }

    function cleanup() {
        if (sessionId !== "")
            RunController.deleteSession(sessionId)
        sessionId = ""
        RunController.selectSession("demo")
    }

    function newSession() {
        verify(ScriptStore.contains("builtin:agent-za-idei"))
        sessionId = RunController.createSession("", "Нови идеи за бетонови смеси", "", [], true,
                                                "builtin:agent-za-idei")
        verify(sessionId !== "", RunController.createError)
        verify(RunController.scripted)
    }

    function makeView() {
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view)
        const list = findChild(view, "list")
        waitForItemPolished(list)
        waitForRendering(list)
        return list
    }

    function rows() {
        const out = []
        for (let i = 0; i < RunController.messages.count; ++i)
            out.push(RunController.messages.get(i))
        return out
    }

    function test_cardsByParameterGroup() {
        newSession()
        const groups = RunController.paramGroups
        compare(groups.map(g => g.key), ["g0", "g1"])
        compare(groups.map(g => g.title), ["Обхват", "Турнир"])
        compare(RunController.runLabel, "Чака параметри")
        const all = rows()
        compare(all.map(r => r.key), ["scientist", "g0", "g1"])
        compare(all.slice(1).map(r => r.widget), ["g0", "g1"])
        compare(all.slice(1).map(r => r.kind), ["widget", "widget"])
        compare(all[1].text, "Преди да започна, потвърдете параметрите на метода.")
        compare(all[2].text, "")
        compare(all[1].nodeTitle, RunController.methodName)

        const list = makeView()
        const card = findChild(list.itemAtIndex(1), "paramCard")
        verify(card)
        verify(card.isScript)
        verify(!card.locked)
        compare(findChild(card, "cardTitle").text, "Обхват")
        compare(findChild(card, "cardSub").text, "Параметри на метода „" + RunController.methodName + "“")
        // One row per field, in the order of declaration, with its range.
        compare(card.spec.rows.map(r => r.key), ["брой_статии", "брой_идеи", "праг"])
        compare(card.spec.rows.map(r => r.type), ["num", "num", "num"])
        compare(card.spec.rows[0].hint, "от 20 до 120")
        compare(card.spec.rows[2].hint, "от 0,5 до 0,95")
        compare(card.p["праг"], 0.8)
        // A step of a decimal field stays on its grid and inside its range.
        const threshold = card.spec.rows[2]
        card.stepNumber(threshold, 1)
        compare(RunController.params["праг"], 0.85)
        card.stepNumber(threshold, 1)
        card.stepNumber(threshold, 1)
        compare(RunController.params["праг"], 0.95)

        // A card whose row says nothing stands under its header as a text
        // would: its empty body takes no line.
        const bare = list.itemAtIndex(2)
        const header = findChild(bare, "header")
        const below = findChild(bare, "card").mapToItem(bare, 0, 0).y
                      - header.mapToItem(bare, 0, 0).y - header.height
        compare(below, 8)
        compare(findChild(bare, "body").height, 0)
    }

    function test_confirmAndReopenAGroup() {
        newSession()
        const list = makeView()
        const card = findChild(list.itemAtIndex(1), "paramCard")
        mouseClick(findChild(card, "confirmButton"))
        compare(RunController.confirmed["g0"], true)
        verify(card.done)
        verify(!findChild(card, "form").visible)
        verify(findChild(card, "closed").visible)
        // Still waiting for the other group: no run, the cards stay editable.
        compare(RunController.runLabel, "Чака параметри")
        const edit = findChild(card, "editButton")
        verify(edit.visible)
        mouseClick(edit)
        compare(RunController.confirmed["g0"], false)
        verify(findChild(card, "form").visible)
    }
}
