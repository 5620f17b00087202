import QtQuick
import QtTest
import Velmora

// The foot of the script view: the checks of a script as a list of records,
// or a run's log as a model whose lines change in place, both drawn and
// picked alike.
TestCase {
    id: tc
    name: "ProblemsList"
    when: windowShown
    width: 700
    height: 300
    visible: true

    Component {
        id: listComponent
        ProblemsList {
            width: 600
        }
    }

    ListModel {
        id: logModel
    }

    SignalSpy {
        id: pickedSpy
        signalName: "picked"
    }

    function texts(view) {
        const list = findChild(view, "problemList")
        const out = []
        for (let i = 0; i < list.count; ++i) {
            const row = list.itemAtIndex(i)
            out.push(row ? findChild(row, "problemText").text : "")
        }
        return out
    }

    function test_checksAreRecords() {
        const view = createTemporaryObject(listComponent, tc)
        verify(!view.visible)
        compare(view.height, 0)
        view.rows = [{line: 3, offset: 12, text: "Непознато име „х“", warning: false},
                     {line: 5, offset: 40, text: "Променливата не се използва", warning: true}]
        verify(view.visible)
        compare(findChild(view, "header").text, "ПРОВЕРКИ")
        tryCompare(findChild(view, "problemList"), "count", 2)
        waitForRendering(view)
        compare(texts(view), ["Непознато име „х“", "Променливата не се използва"])
        pickedSpy.target = view
        pickedSpy.clear()
        mouseClick(findChild(view, "problemList").itemAtIndex(1))
        compare(pickedSpy.count, 1)
        compare(pickedSpy.signalArguments[0][0].offset, 40)
    }

    function test_logLinesFollowTheModel() {
        logModel.clear()
        const view = createTemporaryObject(listComponent, tc, {log: true, rows: logModel})
        verify(!view.visible)
        logModel.append({line: 4, text: "начало", time: "10:02"})
        verify(view.visible)
        compare(findChild(view, "header").text, "ЛОГ НА МЕТОДА")
        logModel.append({line: 9, text: "3 хипотези", time: "10:03"})
        waitForRendering(view)
        compare(texts(view), ["10:02 · ред 4: начало", "10:03 · ред 9: 3 хипотези"])
        // A line replaced in place, as when the oldest lines give way.
        logModel.set(0, {line: 9, text: "3 хипотези", time: "10:03"})
        logModel.set(1, {line: 12, text: "край", time: "10:04"})
        compare(texts(view), ["10:03 · ред 9: 3 хипотези", "10:04 · ред 12: край"])
        pickedSpy.target = view
        pickedSpy.clear()
        mouseClick(findChild(view, "problemList").itemAtIndex(1))
        compare(pickedSpy.count, 1)
        compare(pickedSpy.signalArguments[0][0].line, 12)
    }
}
