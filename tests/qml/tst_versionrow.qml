import QtQuick
import QtTest
import Velmora

// The version row against a loopback update server: the answers of a manual
// check, the spinning icon, and no answer when a newer version is found.
TestCase {
    id: testCase
    name: "VersionRow"
    width: 700
    height: 300
    when: windowShown
    visible: true

    readonly property string manifestRoute: "/update/updates/velmora/linux/manifest.txt"

    VersionRow {
        id: row
        x: 20
        y: 20
        width: 600
    }

    SignalSpy {
        id: available
        target: Updater
        signalName: "updateAvailable"
    }

    function item(name) {
        return findChild(row, name)
    }

    function manifest(version) {
        return "version=" + version + "\nfile=Velmora.bin\nsha256=" + "ab".repeat(32) + "\n"
    }

    function init() {
        loopback.reset()
        Updater.later()
        row.updateAnswer = ""
        available.clear()
    }

    function test_firstDisplay() {
        compare(item("version").text, "Velmora 0.3.2")
        compare(item("check").icon, "system_update_alt")
        compare(item("check").spinning, false)
        compare(item("check").text, "Провери за нова версия")
        verify(!item("answer").visible)
        // A hidden answer takes no room.
        compare(row.height, row.children[1].height + 7 + row.children[2].height)
    }

    function test_answers_data() {
        return [
            { tag: "nothing newer", status: 200, body: manifest("0.3.2"),
              answer: "Използвате най-новата версия (0.3.2)." },
            { tag: "nothing published", status: 404, body: "", answer: "Още няма публикувана версия" },
            { tag: "server failing", status: 502, body: "", answer: "Няма връзка със сървъра за обновления" },
            { tag: "manifest without a digest", status: 200, body: "version=0.9.0\nfile=Velmora.bin\n",
              answer: "Неразбираем манифест на сървъра" }
        ]
    }

    function test_answers(data) {
        loopback.serve(manifestRoute, { status: data.status, body: data.body, contentType: "text/plain",
                                        delayMs: 50 })
        mouseClick(item("check"))
        compare(item("check").icon, "progress_activity")
        compare(item("check").spinning, true)
        tryCompare(item("answer"), "text", data.answer, 5000)
        verify(item("answer").visible)
        compare(item("answer").color, Theme.text3)
        compare(item("check").icon, "system_update_alt")
        compare(item("check").spinning, false)
        compare(available.count, 0)
    }

    function test_secondClickEmptiesTheAnswerAtOnce() {
        loopback.serve(manifestRoute, { status: 404 })
        mouseClick(item("check"))
        tryCompare(item("answer"), "text", "Още няма публикувана версия", 5000)
        loopback.serve(manifestRoute, { status: 200, body: manifest("0.3.2"), contentType: "text/plain",
                                        delayMs: 50 })
        mouseClick(item("check"))
        compare(row.updateAnswer, "")
        verify(!item("answer").visible)
        tryCompare(item("answer"), "text", "Използвате най-новата версия (0.3.2).", 5000)
    }

    function test_newerVersionGivesNoAnswer() {
        loopback.serve(manifestRoute, { status: 200, body: manifest("0.4.0"), contentType: "text/plain" })
        mouseClick(item("check"))
        tryCompare(available, "count", 1, 5000)
        compare(Updater.state, Updater.Available)
        compare(row.updateAnswer, "")
    }

    function test_clickDuringTheAutomaticCheck() {
        loopback.serve(manifestRoute, { status: 404, delayMs: 300 })
        Updater.check(false)
        compare(item("check").spinning, true)
        row.updateAnswer = "an earlier answer"
        mouseClick(item("check"))
        compare(row.updateAnswer, "")
        // The running check stays the automatic one: it ends without an answer.
        tryCompare(Updater, "state", Updater.Idle, 5000)
        compare(loopback.requests(manifestRoute), 1)
        compare(row.updateAnswer, "")
        verify(!item("answer").visible)
    }
}
