import QtQuick
import QtTest
import Velmora
import "FocusRings.js" as FocusRings

// The script view over the real script store (the test's temporary home):
// opening scripts, read-only and editable texts, typing written to its own
// script and checked in the background, problems that lead to their place,
// a schema-only method on its diagram, and the bar's actions.
TestCase {
    id: testCase
    name: "ScriptView"
    // The script view's size in a 1440 × 900 window.
    width: 1208
    height: 856
    when: windowShown
    visible: true

    property var made: []
    // The bar's tag each time the store announces a change, while watched.
    property var tagsAtChange: []
    property Item watchedBar: null

    Connections {
        target: ScriptStore
        enabled: testCase.watchedBar !== null

        function onChanged() {
            testCase.tagsAtChange.push(testCase.part(testCase.watchedBar, "statusTag").text)
        }
    }

    Component {
        id: viewComponent
        ScriptView {
            width: 1190
            height: 760
        }
    }

    // A control on either side of the view in the window's Tab order.
    Component {
        id: stopComponent
        Btn {
            text: "Спирка"
        }
    }

    SignalSpy {
        id: checked
        target: ScriptStore
        signalName: "scriptChecked"
    }

    function make() {
        return createTemporaryObject(viewComponent, testCase)
    }

    function part(item, name) {
        return findChild(item, name)
    }

    function newScript(text) {
        const id = ScriptStore.create()
        made.push(id)
        if (text !== undefined)
            verify(ScriptStore.setText(id, text))
        return id
    }

    function firstScript(test) {
        for (const id of ScriptStore.scriptList.values("scriptId")) {
            const info = id !== "" ? ScriptStore.info(id) : null
            if (info && test(info))
                return info
        }
        return null
    }

    // The view between two controls of the window's Tab order, named
    // "before" and "after".
    function makeBetweenStops() {
        createTemporaryObject(stopComponent, testCase, {objectName: "before"})
        const view = make()
        createTemporaryObject(stopComponent, testCase, {objectName: "after", x: 200})
        return view
    }

    function stop(view, name) {
        return name === "before" || name === "after" ? part(testCase, name) : part(view.bar, name)
    }

    function builtInMethod() {
        return firstScript(i => i.builtin && !i.isFunctions && !i.isTask && !i.schemaOnly)
    }

    function cleanup() {
        for (const id of made)
            ScriptStore.remove(id)
        made = []
    }

    function test_nothingOpenInABuiltInSession() {
        const view = make()
        verify(view.sessionCopy)
        verify(view.readOnly)
        verify(part(view, "emptyEditor").visible)
        compare(part(view.bar, "title").text, "Няма отворен скрипт")
        compare(part(view.bar, "subline").text, "Изберете скрипт отляво или създайте нов")
        for (const name of ["statusTag", "paneSwitch", "newResearch", "copy", "openInLibrary", "delete"])
            verify(!part(view.bar, name).visible, name)
        verify(!view.problems.visible)
        compare(view.problems.height, 0)
        verify(!part(view.side, "sessionRow").visible)
    }

    function test_builtInScriptIsReadOnly() {
        const info = firstScript(i => i.builtin && !i.isFunctions && !i.isTask && !i.schemaOnly)
        verify(info)
        const view = make()
        view.openScript(info.id)
        compare(view.pane, "text")
        verify(view.readOnly)
        const editor = view.editorBox.editor
        compare(editor.text, ScriptStore.text(info.id))
        verify(editor.readOnly)
        verify(part(view.bar, "copy").visible)
        verify(!part(view.bar, "delete").visible)
        verify(part(view.bar, "subline").text.indexOf(" · вграден, само за четене") > 0)
        editor.forceActiveFocus()
        keyClick(Qt.Key_Tab)
        compare(editor.text, ScriptStore.text(info.id))
        verify(part(view.side, "row:" + info.id).current)
    }

    // The bar in the view's widths of a 1440 × 900 window, of the smallest
    // window with the sessions panel open and of a 900 px one: the script's
    // name stays whole and every action stays in the bar, the buttons giving
    // up their labels (kept in their tooltips) where room is short.
    function test_barKeepsTheTitleAndItsActionsInside_data() {
        return [{ tag: "1208", width: 1208, labels: true },
                { tag: "768", width: 768, labels: false },
                { tag: "668", width: 668, labels: false }]
    }

    function test_barKeepsTheTitleAndItsActionsInside(data) {
        const view = createTemporaryObject(viewComponent, testCase, { width: data.width, height: 596 })
        view.openScript("builtin:scimon")
        const bar = view.bar
        const title = part(bar, "title")
        compare(title.text, "SciMON")
        waitForItemPolished(part(bar, "statusTag").parent) // the row of actions
        verify(!title.truncated)
        for (const name of ["statusTag", "paneSwitch", "newResearch", "copy"]) {
            const item = part(bar, name)
            verify(item.visible, name)
            const left = item.mapToItem(bar, 0, 0).x
            verify(left >= title.mapToItem(bar, 0, 0).x + title.contentWidth + 8, name + " at " + left)
            verify(left + item.width <= bar.width, name)
        }
        const copy = part(bar, "copy")
        const start = part(bar, "newResearch")
        compare(copy.text, data.labels ? "Копие" : "")
        compare(start.text, data.labels ? "Ново изследване" : "")
        verify(copy.tip !== "" && start.tip !== "")
    }

    function test_gutterFollowsTheLineCount() {
        const id = newScript("МЕТОД „Девет“\n2\n3\n4\n5\n6\n7\n8\n9")
        const view = make()
        view.openScript(id)
        const numbers = part(view.editorBox, "numbers")
        compare(numbers.text.split("\n").length, 9)
        const narrow = part(view.editorBox, "gutter").width
        view.editorBox.editor.insert(view.editorBox.editor.length, "\n10")
        compare(numbers.text.split("\n").length, 10)
        verify(part(view.editorBox, "gutter").width > narrow)
        // The text starts 12 px right of the gutter, level with its number.
        compare(view.editorBox.editor.x, part(view.editorBox, "gutter").width + 12)
        compare(numbers.y, view.editorBox.editor.y)
    }

    // A long script scrolled to its middle: the gutter holds the numbers of
    // the rows shown, one after the other, each level with its row, and is
    // as wide as the last line's number.
    function test_numbersOfTheRowsShown() {
        const lines = ["МЕТОД „Дълъг“"]
        for (let i = 2; i <= 3000; ++i)
            lines.push("х" + i + " = " + i)
        const view = make()
        view.openScript(newScript(lines.join("\n")))
        const editor = view.editorBox.editor
        // A script this long comes in over a few turns of the event loop.
        tryCompare(editor, "lineCount", 3000, 20000)
        const scroll = view.editorBox.editorScroll
        const numbers = part(view.editorBox, "numbers")
        const lineAt = y => editor.text.substring(0, editor.positionAt(0, y)).split("\n").length
        const startOf = n => lines.slice(0, n - 1).join("\n").length + (n > 1 ? 1 : 0)
        for (const at of [0.5, 1]) {
            scroll.contentY = Math.round(at * (scroll.contentHeight - scroll.height))
            const shown = numbers.text.split("\n").map(Number)
            for (let k = 1; k < shown.length; ++k)
                compare(shown[k], shown[k - 1] + 1)
            verify(shown[0] <= lineAt(scroll.contentY - editor.y))
            verify(shown[shown.length - 1] >= Math.min(3000, lineAt(scroll.contentY + scroll.height - editor.y)))
            for (const k of [0, shown.length - 1]) {
                const row = editor.y + editor.positionToRectangle(startOf(shown[k])).y
                verify(Math.abs(numbers.y + k * numbers.rowHeight - row) < 0.5, "line " + shown[k])
            }
        }
        compare(numbers.text.split("\n").pop(), "3000")
        verify(numbers.width >= numbers.contentWidth)
    }

    // A long script opens at once; its checks follow from the background,
    // and the bar says so meanwhile rather than that it has no errors.
    function test_longScriptIsCheckedInTheBackground() {
        const lines = ["МЕТОД „Дълъг“"]
        for (let i = 2; i <= 3000; ++i)
            lines.push(i === 2500 ? "х" + i + " = 1 @" : "х" + i + " = " + i)
        const view = make()
        view.openScript(newScript(lines.join("\n")))
        const tag = part(view.bar, "statusTag")
        compare(tag.text, "Проверява се…")
        tryCompare(tag, "text", "Грешки: 1", 20000)
        compare(view.diagnostics.length, 1)
        compare(view.diagnostics[0].line, 2500)
    }

    // Checks all through a long script: waves lie under the checked places
    // on the rows shown, and only there.
    function test_wavesOfTheRowsShown() {
        const lines = ["МЕТОД „Грешки“"]
        for (let i = 2; i <= 1500; ++i)
            lines.push(i % 100 === 0 ? "х" + i + " = 1 @" : "х" + i + " = " + i)
        const view = make()
        view.openScript(newScript(lines.join("\n")))
        compare(view.errorCount, 15)
        const editor = view.editorBox.editor
        const scroll = view.editorBox.editorScroll
        const waves = part(view.editorBox, "waves")
        for (const line of [100, 700, 1500]) {
            const offset = lines.slice(0, line).join("\n").length - 1
            scroll.contentY = Math.max(0, Math.min(editor.y + editor.positionToRectangle(offset).y - 100,
                                                   scroll.contentHeight - scroll.height))
            tryVerify(() => waves.count > 0)
            verify(waves.count < 4)
            const at = editor.positionToRectangle(offset)
            let found = false
            for (let i = 0; i < waves.count; ++i) {
                const wave = waves.itemAt(i)
                verify(wave.y + wave.height > scroll.contentY - editor.y)
                verify(wave.y < scroll.contentY + scroll.height - editor.y)
                found = found || (wave.x === at.x && Math.abs(wave.y - (at.y + at.height)) <= 2)
            }
            verify(found, "line " + line)
        }
    }

    // The editor holds a long script's lines a few to a block: the text
    // reads, copies and saves as typed, and the gutter and the waves stay on
    // their lines after a paste and its undo.
    function test_linesHeldInBlocksStayLines() {
        const lines = ["МЕТОД „Блокове“"]
        for (let i = 2; i <= 300; ++i)
            lines.push(i % 100 === 0 ? "х" + i + " = 1 @" : "х" + i + " = " + i)
        const text = lines.join("\n")
        const id = newScript(text)
        const view = make()
        view.openScript(id)
        const editor = view.editorBox.editor
        const numbers = part(view.editorBox, "numbers")
        const waves = part(view.editorBox, "waves")
        const scroll = view.editorBox.editorScroll
        const startOf = (list, n) => list.slice(0, n - 1).join("\n").length + (n > 1 ? 1 : 0)
        // Line `n` of `list` lies on the gutter's row for n, and line 200's wave under its "@".
        const linesStayLines = list => {
            compare(editor.lineCount, list.length)
            for (const n of [2, 33, 64, 100, list.length]) {
                const row = editor.positionToRectangle(startOf(list, n)).y
                verify(Math.abs(row - (n - 1) * numbers.rowHeight) < 0.5, "line " + n)
            }
            const marked = list.indexOf("х200 = 1 @") + 1
            const at = editor.positionToRectangle(startOf(list, marked) + list[marked - 1].indexOf("@"))
            scroll.contentY = Math.max(0, editor.y + at.y - 100)
            tryVerify(() => {
                for (let i = 0; i < waves.count; ++i) {
                    const wave = waves.itemAt(i)
                    if (wave.x === at.x && Math.abs(wave.y - (at.y + at.height)) <= 2)
                        return true
                }
                return false
            }, 10000, "the wave of line " + marked)
        }
        compare(editor.text, text)
        linesStayLines(lines)

        // Lines 10 to 40 copied from across a block's edge, pasted before line 150.
        editor.select(startOf(lines, 10), startOf(lines, 41))
        editor.copy()
        editor.cursorPosition = startOf(lines, 150)
        checked.clear()
        editor.paste()
        const pasted = lines.slice(0, 149).concat(lines.slice(9, 40), lines.slice(149))
        compare(editor.text, pasted.join("\n"))
        ScriptStore.flushEdits()
        compare(ScriptStore.text(id), pasted.join("\n"))
        tryVerify(() => checked.count > 0, 10000)
        linesStayLines(pasted)

        checked.clear()
        editor.undo()
        compare(editor.text, text)
        ScriptStore.flushEdits()
        compare(ScriptStore.text(id), text)
        tryVerify(() => checked.count > 0, 10000)
        linesStayLines(lines)
    }

    function ink(image, x, y) {
        return image.red(x, y) + image.green(x, y) + image.blue(x, y) < 3 * 215
    }

    // Whether every line with a number in the gutter shows its text in the
    // view as it is scrolled now, and long lines run to the pane's right edge.
    function checkLinesDrawn(view) {
        const editor = view.editorBox.editor
        const scroll = view.editorBox.editorScroll
        waitForItemPolished(scroll)
        const image = grabImage(view)
        const origin = scroll.mapToItem(view, 0, 0)
        const right = scroll.width - 13 // clear of the scroll bar
        const lines = editor.text.split("\n")
        let checked = 0
        let offset = 0
        for (let i = 0; i < lines.length; offset += lines[i].length + 1, ++i) {
            const line = lines[i]
            const start = editor.positionToRectangle(offset)
            const y = editor.y + start.y - scroll.contentY
            if (y < 0 || y + start.height > scroll.height - 12)
                continue
            const first = line.search(/\S/)
            if (first < 0)
                continue
            const x0 = editor.x + editor.positionToRectangle(offset + first).x - scroll.contentX
            const x1 = Math.min(editor.x + editor.positionToRectangle(offset + line.length).x - scroll.contentX, right)
            if (x1 - x0 < 6)
                continue
            const rows = []
            for (let dy = 1; dy < start.height - 1; dy += 2)
                rows.push(Math.round(origin.y + y + dy))
            const inked = (from, to) => rows.some(py => {
                for (let x = Math.round(origin.x + from); x < origin.x + to; ++x)
                    if (ink(image, x, py))
                        return true
                return false
            })
            verify(inked(x0, x1), "line " + (i + 1) + " has its number but no text")
            // A line running past the pane shows up to the pane's edge.
            if (x1 === right) {
                const at = editor.positionAt(scroll.contentX + right - 6 - editor.x, start.y + start.height / 2)
                const under = line.substring(at - offset - 1, at - offset + 1)
                if (under.length === 2 && under.trim().length === 2)
                    verify(inked(right - 10, right), "line " + (i + 1) + " stops short of the pane's edge")
            }
            ++checked
        }
        verify(checked > 10)
    }

    // Long built-in scripts in the full and in the smallest window: every
    // numbered line shows its text at the top, in the middle and at the end.
    function test_everyNumberedLineShowsItsText_data() {
        const data = []
        for (const name of ["scimon", "funsearch", "tree-of-thoughts", "paperqa2"])
            for (const size of [[1208, 856], [668, 596]])
                data.push({ tag: name + " " + size[0] + "x" + size[1], id: "builtin:" + name,
                            width: size[0], height: size[1] })
        return data
    }

    function test_everyNumberedLineShowsItsText(data) {
        verify(ScriptStore.contains(data.id))
        const view = createTemporaryObject(viewComponent, testCase, { width: data.width, height: data.height })
        view.openScript(data.id)
        const scroll = view.editorBox.editorScroll
        verify(scroll.contentHeight > scroll.height)
        for (const at of [0, 0.5, 1]) {
            scroll.contentY = Math.round(at * (scroll.contentHeight - scroll.height))
            checkLinesDrawn(view)
        }
    }

    function test_tabInsertsTwoSpaces() {
        const id = newScript("МЕТОД „Таб“\nа")
        const view = make()
        view.openScript(id)
        const editor = view.editorBox.editor
        editor.forceActiveFocus()
        editor.cursorPosition = editor.length
        keyClick(Qt.Key_Tab)
        compare(editor.text, "МЕТОД „Таб“\nа  ")
        compare(editor.cursorPosition, editor.length)
        verify(editor.activeFocus)
    }

    function test_typingIsCheckedAndLeadsToItsPlace() {
        const id = newScript("МЕТОД „Проба“\n\nх = 1\n")
        const view = make()
        view.openScript(id)
        compare(view.errorCount, 0)
        compare(part(view.bar, "statusTag").text, "✓ Без грешки")
        verify(!view.problems.visible)
        checked.clear()
        view.editorBox.editor.insert(view.editorBox.editor.length, "у = 2 @\n")
        tryVerify(() => view.errorCount > 0, 10000)
        compare(ScriptStore.text(id), "МЕТОД „Проба“\n\nх = 1\nу = 2 @\n")
        compare(part(view.bar, "statusTag").text, "Грешки: " + view.errorCount)
        // A wave lies under each checked place, on the character's line.
        const waves = part(view.editorBox, "waves")
        tryCompare(waves, "count", view.diagnostics.length)
        const at = view.editorBox.editor.positionToRectangle(view.diagnostics[0].offset)
        compare(waves.itemAt(0).x, at.x)
        verify(Math.abs(waves.itemAt(0).y - (at.y + at.height)) <= 2)
        compare(part(view.bar, "statusTag").color, Theme.errBg)
        verify(!part(view.bar, "newResearch").interactive)
        // The problem row, under its header, takes the editor to the place.
        verify(view.problems.visible)
        compare(part(view.problems, "header").text, "ПРОВЕРКИ")
        view.pane = "schema"
        const problem = view.diagnostics[0]
        const list = part(view.problems, "problemList")
        mouseClick(list.itemAtIndex(0))
        compare(view.pane, "text")
        compare(view.editorBox.editor.cursorPosition, Math.min(problem.offset, view.editorBox.editor.length))
        verify(view.editorBox.editor.activeFocus)
    }

    // The text saved after typing reaches the list in the same turn as its
    // checks reach the bar, the problems and the start button.
    function test_aSavedTextAndItsChecksArriveTogether() {
        const id = newScript("МЕТОД „Заедно“\n\nх = 1\n")
        const view = make()
        view.openScript(id)
        const row = part(view.side, "row:" + id)
        compare(part(row, "rowNote").text, "собствен")
        tagsAtChange = []
        watchedBar = view.bar
        view.editorBox.editor.insert(view.editorBox.editor.length, "у = 2 @\n")
        tryCompare(part(row, "rowNote"), "text", "собствен · грешки: 1", 10000)
        watchedBar = null
        compare(tagsAtChange, ["Грешки: 1"])
        compare(part(view.bar, "statusTag").text, "Грешки: 1")
        verify(!part(view.bar, "newResearch").interactive)
        compare(part(view.problems, "problemList").count, 1)
    }

    // Checks of a text typed over since count for the bar, the problems and
    // the start button, but their places are the older text's: they mark
    // nothing until checks of the text shown come.
    function test_checksOfAnOlderTextMarkNothing() {
        const id = newScript("МЕТОД „Марки“\n\nх = 1 @\n")
        const view = make()
        view.openScript(id)
        compare(view.errorCount, 1)
        const waves = part(view.editorBox, "waves")
        tryCompare(waves, "count", 1)
        const older = [1, 2].map(n => ({line: 3, column: n, offset: 15 + n, length: 1, message: "стара " + n,
                                        text: "Ред 3, колона " + n + ": стара " + n, fix: "", warning: false}))
        ScriptStore.scriptChecked(id, older, false)
        compare(view.errorCount, 2)
        compare(part(view.bar, "statusTag").text, "Грешки: 2")
        verify(!part(view.bar, "newResearch").interactive)
        compare(part(view.problems, "problemList").count, 2)
        wait(50)
        compare(waves.count, 1)
        ScriptStore.scriptChecked(id, older, true)
        tryCompare(waves, "count", 2)
        // Checks of another script change nothing here.
        ScriptStore.scriptChecked("другой", [], true)
        compare(view.errorCount, 2)
    }

    function test_anEditGoesToTheScriptItWasTypedIn() {
        const first = newScript("МЕТОД „Първи“\n")
        const second = newScript("МЕТОД „Втори“\n")
        const view = make()
        view.openScript(first)
        view.editorBox.editor.insert(view.editorBox.editor.length, "х = 1\n")
        view.openScript(second)
        compare(ScriptStore.text(first), "МЕТОД „Първи“\nх = 1\n")
        compare(ScriptStore.text(second), "МЕТОД „Втори“\n")
        compare(view.editorBox.editor.text, "МЕТОД „Втори“\n")
    }

    // The store reads typing from the editor's document: an edit not yet
    // written when the view goes is written before the document goes too.
    function test_anEditIsWrittenWhenTheViewGoes() {
        const id = newScript("МЕТОД „Краен“\n")
        const view = viewComponent.createObject(testCase)
        view.openScript(id)
        view.editorBox.editor.insert(view.editorBox.editor.length, "х = 1\n")
        view.destroy()
        wait(50)
        compare(ScriptStore.text(id), "МЕТОД „Краен“\nх = 1\n")
    }

    // A save changes the rows of the list in place: the open script's row
    // tells of its errors, and no row is made anew.
    function test_listRowsChangeInPlace() {
        const id = newScript("МЕТОД „На място“\n")
        const view = make()
        view.openScript(id)
        const row = part(view.side, "row:" + id)
        const header = part(view.side, "libraryHeader")
        verify(row.current)
        compare(part(row, "rowNote").text, "собствен")
        verify(ScriptStore.setText(id, "МЕТОД „На място“\n\nх = 1 @\n"))
        compare(part(view.side, "row:" + id), row)
        compare(part(view.side, "libraryHeader"), header)
        compare(part(row, "rowNote").text, "собствен · грешки: 1")
        verify(row.broken)
    }

    // The script list by keys: a row takes the focus and shows it, ↓ and ↑
    // move past the library headings, each row kept in sight, Enter opens
    // the script, Tab goes on past the list.
    function test_listRowsByKeys() {
        const view = make()
        const list = part(view.side, "list")
        const scroll = part(view.side, "listScroll")
        const rows = KeyRows.rowsIn(list)
        verify(rows.length > 10, "more rows than the list shows")
        rows[0].forceActiveFocus(Qt.TabFocusReason)
        verify(part(rows[0], "focusRing").visible)
        for (let i = 1; i < rows.length; ++i) {
            keyClick(Qt.Key_Down)
            verify(rows[i].activeFocus, "row " + i)
            const at = rows[i].mapToItem(scroll, 0, 0)
            verify(at.y >= -0.5 && at.y + rows[i].height <= scroll.height + 0.5, "row " + i + " in sight")
        }
        keyClick(Qt.Key_Down)
        verify(rows[rows.length - 1].activeFocus, "the last row stays")
        keyClick(Qt.Key_Up)
        const row = rows[rows.length - 2]
        verify(row.activeFocus)
        keyClick(Qt.Key_Tab)
        compare(testCase.Window.activeFocusItem, part(view.side, "newScript"))
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(rows[rows.length - 1].activeFocus, "Shift+Tab comes back to the list's end")
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Return)
        tryVerify(() => row.current, 3000, "Enter opened its script")
    }

    // The text's keys: a read-only text hands Tab and Shift+Tab on; an
    // editable one takes Tab as two spaces and is left by Ctrl+Tab,
    // Ctrl+Shift+Tab and Shift+Tab. Backwards the keys reach the bar's last
    // action, which stands before the text.
    function test_tabLeavesTheText_data() {
        return [
            { tag: "read-only, Tab", builtin: true, key: Qt.Key_Tab, modifiers: Qt.NoModifier, to: "after" },
            { tag: "read-only, Ctrl+Tab", builtin: true, key: Qt.Key_Tab, modifiers: Qt.ControlModifier,
              to: "after" },
            { tag: "read-only, Shift+Tab", builtin: true, key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier,
              to: "copy" },
            { tag: "editable, Ctrl+Tab", builtin: false, key: Qt.Key_Tab, modifiers: Qt.ControlModifier,
              to: "after" },
            { tag: "editable, Ctrl+Shift+Tab", builtin: false, key: Qt.Key_Backtab,
              modifiers: Qt.ControlModifier | Qt.ShiftModifier, to: "delete" },
            { tag: "editable, Shift+Tab", builtin: false, key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier,
              to: "delete" }
        ]
    }

    function test_tabLeavesTheText(data) {
        const id = data.builtin ? builtInMethod().id : newScript("МЕТОД „Таб“\nа")
        const view = makeBetweenStops()
        view.openScript(id)
        waitForRendering(view)
        const editor = view.editorBox.editor
        editor.forceActiveFocus(Qt.TabFocusReason)
        editor.cursorPosition = editor.length
        let text = editor.text
        keyClick(Qt.Key_Tab)
        if (data.builtin) {
            verify(!editor.activeFocus, "Tab moved on from the read-only text")
            editor.forceActiveFocus(Qt.TabFocusReason)
        } else {
            verify(editor.activeFocus, "Tab stays in the editable text")
            compare(editor.text, text + "  ")
            text = editor.text
        }
        keyClick(data.key, data.modifiers)
        compare(testCase.Window.activeFocusItem, stop(view, data.to))
        compare(editor.text, text)
    }

    // Tab reads the bar's actions before the text, as they are shown; the
    // text then shows that it has the keys: a ring round a read-only text,
    // the cursor in an editable one.
    function test_barActionsComeBeforeTheText_data() {
        return [{ tag: "built-in", builtin: true, stops: ["paneSwitch", "newResearch", "copy"] },
                { tag: "own", builtin: false, stops: ["paneSwitch", "newResearch", "copy", "delete"] }]
    }

    function test_barActionsComeBeforeTheText(data) {
        // The new script's template is a method without errors: it can run.
        const id = data.builtin ? builtInMethod().id : newScript()
        const view = makeBetweenStops()
        view.openScript(id)
        waitForRendering(view)
        const editor = view.editorBox.editor
        const ring = part(view.editorBox, "editorRing")
        part(view.side, "newScript").forceActiveFocus(Qt.TabFocusReason)
        for (const name of data.stops) {
            keyClick(Qt.Key_Tab)
            compare(testCase.Window.activeFocusItem, part(view.bar, name), name)
        }
        verify(!ring.visible)
        keyClick(Qt.Key_Tab)
        verify(editor.activeFocus, "the text comes after the bar's last action")
        waitForRendering(view)
        if (data.builtin) {
            verify(ring.visible, "a ring round the read-only text")
            const rings = FocusRings.shown(view)
            compare(rings.length, 1)
            verify(rings[0] === ring)
            compare(FocusRings.cut(ring), "")
        } else {
            verify(editor.cursorVisible, "the cursor in the editable text")
            verify(!ring.visible)
        }
    }

    // Tab into the list, forwards or backwards, lands on the open script's
    // row, wherever it stands, and Tab goes on past the list from there.
    function test_tabEntersTheListOnTheOpenScript_data() {
        return [{ tag: "Tab", from: "before", key: Qt.Key_Tab, modifiers: Qt.NoModifier },
                { tag: "Shift+Tab", from: "newScript", key: Qt.Key_Backtab, modifiers: Qt.ShiftModifier }]
    }

    function test_tabEntersTheListOnTheOpenScript(data) {
        const view = makeBetweenStops()
        const rows = KeyRows.rowsIn(part(view.side, "list"))
        verify(rows.length > 4)
        const open = rows[Math.floor(rows.length / 2)]
        view.openScript(open.objectName.slice("row:".length))
        verify(open.current)
        const from = data.from === "before" ? part(testCase, "before") : part(view.side, "newScript")
        from.forceActiveFocus(Qt.TabFocusReason)
        keyClick(data.key, data.modifiers)
        verify(open.activeFocus, "the keys are on the open script's row")
        const rings = FocusRings.shown(view.side)
        compare(rings.length, 1)
        verify(rings[0] === part(open, "focusRing"))
        keyClick(Qt.Key_Tab)
        compare(testCase.Window.activeFocusItem, part(view.side, "newScript"))
    }

    function test_goToALineWithoutAnOffset() {
        const id = newScript("МЕТОД „Редове“\nа\nб\n")
        const view = make()
        view.openScript(id)
        view.goTo({line: 3, text: "ред", time: "14:05"})
        compare(view.editorBox.editor.cursorPosition, "МЕТОД „Редове“\nа\n".length)
        view.goTo({line: 9, text: "ред"})
        compare(view.editorBox.editor.cursorPosition, view.editorBox.editor.length)
        view.editorBox.editor.cursorPosition = 0
        view.pane = "schema"
        view.goTo({line: 0, text: "без ред"})
        compare(view.pane, "schema")
        compare(view.editorBox.editor.cursorPosition, 0)
    }

    function test_schemaOnlyMethodOpensOnItsDiagram() {
        const id = newScript("МЕТОД „Само схема“\nСХЕМА\n  ЧОВЕК учен „Учен“; „тема“\n"
                             + "  АГЕНТ идеи „Идеи“\nКРАЙ\n")
        const info = ScriptStore.info(id)
        verify(info.schemaOnly)
        const view = make()
        view.openScript(info.id)
        compare(view.pane, "schema")
        verify(view.preview.visible)
        verify(!view.editorBox.visible)
        verify(part(view.preview, "notice").visible)
        verify(part(view.preview, "noticeText").text.startsWith("Само схема: " + info.schemaReason))
        verify(!part(view.bar, "newResearch").interactive)
        compare(part(view.bar, "newResearch").tip, "Само схема: " + info.schemaReason)
        // Any other script opens on its text again.
        const other = newScript("МЕТОД „Друг“\n")
        view.openScript(other)
        compare(view.pane, "text")
    }

    function test_copyAndDeleteInTwoClicks() {
        const id = newScript("МЕТОД „Оригинал“\n")
        const view = make()
        view.openScript(id)
        mouseClick(part(view.bar, "copy"))
        const copy = view.scriptId
        made.push(copy)
        verify(copy !== id)
        compare(view.info.name, "Оригинал – копие")
        const remove = part(view.bar, "delete")
        mouseClick(remove)
        verify(view.confirmDelete)
        compare(remove.text, "Наистина ли?")
        verify(ScriptStore.contains(copy))
        mouseClick(remove)
        verify(!ScriptStore.contains(copy))
        verify(view.sessionCopy)
        verify(!view.confirmDelete)
        // Opening a script disarms the button without deleting.
        view.openScript(id)
        view.confirmDelete = true
        view.openScript(id)
        verify(!view.confirmDelete)
        verify(ScriptStore.contains(id))
    }

    function test_newScriptButtonOpensTheTemplate() {
        const view = make()
        mouseClick(part(view.side, "newScript"))
        made.push(view.scriptId)
        verify(!view.sessionCopy)
        verify(!view.readOnly)
        compare(view.editorBox.editor.text, ScriptStore.text(view.scriptId))
        verify(part(view.side, "row:" + view.scriptId).current)
        compare(part(view.bar, "title").text, view.info.name)
    }
}
