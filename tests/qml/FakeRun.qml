import QtQuick
import Velmora

// What the chat cards and the composer ask of the session controller, over
// hand-made values; every call is recorded as [name, arguments...] and the
// parameter calls change `params` as the controller would.
QtObject {
    id: fake

    property var params: ({})
    property var paramGroups: []
    property var confirmed: ({})
    property int runState: RunState.Waiting
    property string nextPick: ""
    property int step: 0
    property int weightSum: 100
    property int queriesEstimate: 0
    property int matchesEstimate: 0
    property string methodName: ""
    property int cycle: 1
    property var usageChips: []
    property var ask: ({})
    property var limit: ({})
    property bool scientistLoop: true
    property var files: ({}) // url -> file record, for describeFiles
    property var calls: []
    property var strip: null

    signal sessionSwitched()
    signal stateChanged()

    function record(entry) {
        calls = calls.concat([entry])
    }

    function callsOf(name) {
        return calls.filter(c => c[0] === name)
    }

    function setParam(key, value) {
        record(["setParam", key, value])
        if (params[key] === value)
            return
        const next = Object.assign({}, params)
        next[key] = value
        params = next
    }

    function stepParam(key, delta, min, max) {
        record(["stepParam", key, delta, min, max])
    }

    function confirm(group) {
        record(["confirm", group])
    }

    function edit(group) {
        record(["edit", group])
    }

    function resetGroup(group) {
        record(["resetGroup", group])
    }

    function chooseNext(choice) {
        record(["chooseNext", choice])
    }

    function answerAsk(text) {
        record(["answerAsk", text])
    }

    function raiseLimit(extra) {
        record(["raiseLimit", extra])
    }

    function sendMessage(text, urls) {
        record(["sendMessage", text, urls])
    }

    function togglePlay() {
        record(["togglePlay"])
    }

    function askAgain(text, time) {
        record(["askAgain", text, time])
    }

    function describeFiles(urls) {
        const out = []
        for (const url of urls) {
            if (files[url])
                out.push(files[url])
        }
        return out
    }
}
