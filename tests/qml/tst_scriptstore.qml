import QtQuick
import QtTest
import Velmora

// The script store from QML: its lists follow every change, typing is
// written after a pause and checked off the GUI thread, and copies,
// versions, deletion and data files answer as the editor expects.
TestCase {
    id: test
    name: "ScriptStore"

    readonly property var list: ScriptStore.scriptList

    // The scripts listed under the last library, the user's own.
    function mine() {
        const kinds = list.values("kind")
        return kinds.length - kinds.lastIndexOf("header") - 1 - (kinds[kinds.length - 1] === "empty" ? 1 : 0)
    }

    SignalSpy { id: changedSpy; target: ScriptStore; signalName: "changed" }
    SignalSpy { id: checkedSpy; target: ScriptStore; signalName: "scriptChecked" }

    function block(list, name) {
        return list.find(b => b.name === name)
    }

    function test_listsFollowEveryChange() {
        compare(list.get(list.values("kind").lastIndexOf("header")).name, "Моите скриптове")
        const before = mine()
        changedSpy.clear()
        const id = ScriptStore.create()
        compare(changedSpy.count, 1)
        compare(mine(), before + 1)
        compare(list.get(list.count - 1).scriptId, id)
        compare(ScriptStore.info(id).name, "Нов метод")
        verify(block(ScriptStore.methods, "Моите скриптове").scripts.some(s => s.id === id))
        verify(ScriptStore.remove(id))
        compare(mine(), before)
        verify(!ScriptStore.contains(id))
        compare(Object.keys(ScriptStore.info(id)).length, 0)
    }

    function test_typingIsWrittenThenChecked() {
        const id = ScriptStore.create()
        checkedSpy.clear()
        ScriptStore.editText(id, "МЕТОД „Проба от QML“\n\nх = 1 @\n")
        checkedSpy.wait(10000)
        compare(checkedSpy.signalArguments[0][0], id)
        const problem = checkedSpy.signalArguments[0][1][0]
        compare(problem.line, 3)
        compare(problem.warning, false)
        verify(problem.text.startsWith("Ред 3, колона "))
        compare(ScriptStore.info(id).name, "Проба от QML")
        compare(ScriptStore.text(id), "МЕТОД „Проба от QML“\n\nх = 1 @\n")

        const copy = ScriptStore.createCopy(id)
        compare(ScriptStore.info(copy).name, "Проба от QML – копие")
        compare(ScriptStore.versions(copy).length, 0)
        verify(!ScriptStore.restore(copy, 0))
        verify(ScriptStore.remove(copy))
        verify(ScriptStore.remove(id))
    }

    function test_dataFileThatIsNotThere() {
        const answer = ScriptStore.describeData("file:///няма/такъв.csv")
        compare(answer.ok, false)
        compare(answer.name, "такъв.csv")
        compare(answer.error, "файлът не се отваря")
    }
}
