import QtQuick
import QtTest
import Velmora

// A long conversation over a hand-made controller: 2,000 rows of steps with
// formulas, metrics, the scientist's messages and files. Delegates are pooled
// and reused while the list scrolls, and a new row or a reply growing in place
// leaves the delegates of the other rows as they are.
TestCase {
    id: testCase
    name: "ChatLongView"
    width: 900
    height: 700
    when: windowShown
    visible: true

    readonly property int rowCount: 2000

    RowsModel {
        id: rows
    }

    FakeRun {
        id: fake
        property var messages: rows
        property string runLabel: "Работи"
        runState: RunState.Running
        step: 1
        strip: []
    }

    Component {
        id: viewComponent
        ChatView {
            width: 900
            height: 700
            controller: fake
        }
    }

    function rowAt(i) {
        const user = i % 5 === 4
        return {
            key: user ? "u" : ["gen", "rank", "evo", "meta"][i % 4], kind: user ? "user" : "bot",
            node: user ? "" : "gen", nodeTitle: user ? "" : "Генериране", icon: user ? "" : "lightbulb",
            text: user ? "Насока " + i
                       : "Стъпка " + i + ": оценка $x_{" + i + "}^2 + \\frac{a}{b}$ и **извод**."
                         + (i % 7 === 0 ? " Дълго обяснение на стъпката.".repeat(40) : ""),
            who: user ? "Учен в контура" : "", time: "10:" + String(i % 60).padStart(2, "0"), typing: false,
            metrics: user ? [] : [{ k: "заявки", v: String(i) }], widget: "",
            files: i % 50 === 4 ? [{ name: "доклад.pdf", path: "/tmp/доклад.pdf", url: "file:///tmp/доклад.pdf",
                                      sizeText: "1,2 MB", exists: true }] : []
        }
    }

    function init() {
        const all = []
        for (let i = 0; i < rowCount; ++i)
            all.push(rowAt(i))
        rows.fill(all)
        fake.step = 1
    }

    // The row wrappers the list holds now, shown or pooled.
    function wrappers(list) {
        const out = []
        const children = list.contentItem.children
        for (let i = 0; i < children.length; ++i)
            if (children[i].hasOwnProperty("typing") && children[i].hasOwnProperty("files"))
                out.push(children[i])
        return out
    }

    function shownDelegates(list) {
        const out = {}
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (item)
                out[i] = item
        }
        return out
    }

    function makeView() {
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view)
        const list = findChild(view, "list")
        compare(list.count, rowCount)
        tryVerify(() => list.atYEnd)
        waitForItemPolished(list)
        return [view, list]
    }

    function test_scrollingReusesDelegates() {
        const [view, list] = makeView()
        const seen = []
        const note = () => {
            for (const w of wrappers(list))
                if (seen.indexOf(w) < 0)
                    seen.push(w)
        }
        note()
        const firstScreen = seen.length
        verify(firstScreen > 0 && firstScreen < 60, "one screen of rows, not " + firstScreen)
        // From the end to the top and back, a screen at a time.
        list.stick = false
        let guard = 0
        while (!list.atYBeginning && guard++ < 2 * rowCount) {
            list.contentY = Math.max(list.originY, list.contentY - list.height)
            waitForItemPolished(list)
            note()
        }
        verify(list.atYBeginning)
        compare(list.itemAtIndex(0).key, "gen")
        while (!list.atYEnd && guard++ < 4 * rowCount) {
            list.contentY = Math.min(list.originY + list.contentHeight - list.height, list.contentY + list.height)
            waitForItemPolished(list)
            note()
        }
        verify(list.atYEnd)
        // Every row was shown once on the way, yet the list made only a few
        // screens' worth of delegates: the rest came from its pool.
        verify(seen.length < 4 * firstScreen, seen.length + " delegates for " + rowCount + " rows")
        // A reused delegate shows its new row, not the one it was made for.
        const agent = rowCount - 2
        const last = list.itemAtIndex(agent)
        verify(last)
        compare(last.text, rowAt(agent).text)
        compare(findChild(last, "body").source, rowAt(agent).text)
        compare(findChild(list.itemAtIndex(rowCount - 1), "bubbleText").text, rowAt(rowCount - 1).text)
    }

    function test_appendKeepsTheOtherDelegates() {
        const [view, list] = makeView()
        const before = shownDelegates(list)
        const indices = Object.keys(before).map(Number)
        verify(indices.length > 3)
        const made = wrappers(list)

        fake.step = 2
        rows.append(rowAt(rowCount))
        fake.stateChanged()
        tryVerify(() => list.atYEnd && list.itemAtIndex(rowCount) !== null)
        waitForItemPolished(list)

        // Each row still shown has the delegate it had; the new row's delegate
        // is a new one or one from the pool, never one of a shown row.
        const after = shownDelegates(list)
        let kept = 0
        for (const i of indices) {
            if (after[i]) {
                verify(after[i] === before[i], "row " + i + " kept its delegate")
                ++kept
            }
        }
        verify(kept >= indices.length - 2, kept + " of " + indices.length + " rows kept")
        const fresh = list.itemAtIndex(rowCount)
        verify(indices.every(i => before[i] !== fresh || !after[i]))
        const created = wrappers(list).filter(w => made.indexOf(w) < 0)
        verify(created.length <= 1, created.length + " delegates made for one new row")
        compare(fresh.text, rowAt(rowCount).text)
    }

    function test_replyGrowingInPlaceKeepsTheDelegates() {
        const [view, list] = makeView()
        const last = rowCount - 2 // an agent's row near the end
        rows.setProperty(last, "typing", true)
        rows.setProperty(last, "text", "Пиша…")
        waitForItemPolished(list)
        const before = shownDelegates(list)
        const made = wrappers(list)
        const height = before[last].height

        rows.setProperty(last, "typing", false)
        rows.setProperty(last, "text", "Дълъг отговор. ".repeat(60) + "$$\\sum_{i=1}^{n} x_i$$")
        tryVerify(() => before[last].height > height)
        tryVerify(() => list.atYEnd) // still following the end
        const after = shownDelegates(list)
        for (const i of Object.keys(before).map(Number))
            if (after[i])
                verify(after[i] === before[i], "row " + i + " kept its delegate")
        compare(wrappers(list).filter(w => made.indexOf(w) < 0).length, 0)
    }

    function test_scrollToKeyFarFromTheView_data() {
        return [
            { tag: "the first row", row: 0 },
            { tag: "a row in the middle", row: 1000 },
            { tag: "a row near the end", row: 1990 }
        ]
    }

    // Rows far from the view have only estimated places; the row asked for
    // ends up in view all the same.
    function test_scrollToKeyFarFromTheView(data) {
        const [view, list] = makeView()
        rows.setProperty(data.row, "key", "wanted")
        view.scrollToKey("wanted")
        verify(!list.stick)
        tryVerify(() => list.itemAtIndex(data.row) !== null)
        waitForItemPolished(list)
        wait(20)
        const item = list.itemAtIndex(data.row)
        const top = item.mapToItem(list, 0, 0).y
        const middle = top + item.height / 2
        verify(middle >= 0 && middle <= list.height, "row " + data.row + " at " + top + " in a list of " + list.height)
        if (data.row === 0)
            verify(list.atYBeginning)
    }
}
