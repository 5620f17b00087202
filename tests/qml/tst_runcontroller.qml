import QtQuick
import QtTest
import Velmora

// The session controller as the interface sees it: every property read from
// QML, the one writable property, the invokables with their defaults, and
// the list model's own surface. The test's temporary home starts with the
// demo.
TestCase {
    id: testCase
    name: "RunControllerFromQml"

    SignalSpy {
        id: switched
        target: RunController
        signalName: "sessionSwitched"
    }

    function initTestCase() {
        loopback.unsetEnv("QX_FAKE_LLM") // a run refused for want of a key starts no engine
    }

    function cleanup() {
        RunController.selectSession("demo")
    }

    function test_everyPropertyReads() {
        const rc = RunController
        const types = {
            sessionId: "string", sessionTitle: "string", demo: "boolean", step: "number",
            stepCount: "number", playing: "boolean", canPlay: "boolean", finished: "boolean",
            activeNode: "string", selectedNode: "string", detailNode: "string", following: "boolean",
            scientistLoop: "boolean", params: "object", confirmed: "object", waitingParams: "boolean",
            nextPick: "string", queriesEstimate: "number", matchesEstimate: "number",
            weightSum: "number", cycle: "number", usageChips: "object", messages: "object",
            nodes: "object", edges: "object", strip: "object", detail: "object", answers: "object",
            sessions: "object", results: "object", scripted: "boolean", methodName: "string",
            sessionModel: "string", scriptText: "string", scriptSource: "string", stages: "object",
            schemaWidth: "number", schemaHeight: "number", paramGroups: "object", ask: "object",
            limit: "object", documents: "object", logs: "object", stepLabel: "string",
            progress: "number", runState: "string", runLabel: "string", statusText: "string",
            usageText: "string", totSummary: "string", stepDuration: "number",
            storeStatus: "string", createError: "string"
        }
        for (const name in types)
            compare(typeof rc[name], types[name], name)
        compare(Object.keys(types).length, 53)
        for (const list of ["usageChips", "stages", "paramGroups", "documents"])
            compare(typeof rc[list].length, "number", list)
        for (const model of ["nodes", "edges", "sessions", "answers"])
            compare(typeof rc[model].count, "number", model)
        for (const model of ["nodes", "edges", "sessions"])
            verify(rc[model].count > 0, model)

        // The demo session, as the scenario makes it.
        compare(rc.sessionId, "demo")
        compare(rc.sessionTitle, "ПСОВ – закъснения в строителния график")
        verify(rc.demo)
        verify(!rc.scripted)
        verify(rc.scientistLoop)
        compare(rc.selectedNode, "")
        verify(rc.following)
        compare(rc.params.k, 3)
        compare(rc.params.mode, "Бърз")
        verify(rc.confirmed.tot && rc.confirmed.alg && rc.confirmed.crit)
        compare(rc.nextPick, "")
        compare(rc.queriesEstimate, 131)
        compare(rc.matchesEstimate, 24)
        compare(rc.weightSum, 100)
        compare(rc.totSummary, "k=3 b=2 d=3")
        compare(rc.cycle, 1)
        compare(rc.usageChips.length, 4)
        compare(rc.usageChips[3][0], "водач Elo")
        compare(rc.usageText, "131 заявки към модела · 12 търсения в OpenAlex")
        compare(rc.stepDuration, 2600)
        compare(rc.scriptText, "")
        compare(rc.scriptSource, "")
        compare(rc.storeStatus, "")
    }

    function test_onlyScientistLoopTakesAWrite() {
        const id = RunController.createSession("", "Цел от QML", "", [])
        verify(id.length === 36)
        verify(!RunController.confirmed.tot)
        RunController.scientistLoop = false
        verify(!RunController.scientistLoop)
        // Through the controller: leaving the loop confirms every card.
        verify(RunController.confirmed.tot && RunController.confirmed.alg && RunController.confirmed.crit)
        let refused = false
        try {
            RunController.sessionId = "другa"
        } catch (e) {
            refused = true
        }
        verify(refused)
        compare(RunController.sessionId, id)
        RunController.deleteSession(id)
    }

    function test_createSessionTakesItsDefaults() {
        switched.clear()
        const id = RunController.createSession("", "  Шум в парка  ", "а\nб", [])
        compare(RunController.sessionId, id)
        compare(switched.count, 1)
        compare(RunController.sessionTitle, "Шум в парка")
        verify(RunController.scientistLoop)
        verify(!RunController.scripted)
        compare(RunController.scriptSource, "")
        verify(!RunController.confirmed.tot)
        compare(RunController.createError, "")

        compare(RunController.createSession("", "   ", "", []), "")
        compare(RunController.createError, "Опишете изследователската цел.")
        compare(RunController.sessionId, id)

        RunController.deleteSession(id)
        compare(RunController.sessionId, "demo")
    }

    function test_listModelSurface() {
        const models = [RunController.messages, RunController.nodes, RunController.edges, RunController.strip,
                        RunController.logs]
        for (const model of models) {
            compare(typeof model.count, "number")
            compare(Object.keys(model.get(-1)).length, 0)
            compare(model.lastIndexOf("key", "нищо"), -1)
        }
        let message = ""
        try {
            Qt.createQmlObject("import Velmora; VariantListModel {}", testCase)
        } catch (e) {
            message = e.qmlErrors ? e.qmlErrors[0].message : String(e)
        }
        verify(message.indexOf("Създава се от контролерите") >= 0, message)
    }

    function test_describeFilesSaysWhatIsNotAFile() {
        const maps = RunController.describeFiles(["/no/such/file.pdf", "file:///"])
        compare(maps.map(m => m.exists), [false, false])
        compare(maps.map(m => m.error), ["няма такъв файл", "това е папка"])
    }
}
