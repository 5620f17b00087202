import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Velmora
import VelmoraTest
import "FocusRings.js" as FocusRings

// The sessions panel as the scientist uses it: the split button and its
// methods menu over the script libraries, the session list with its item
// menu, and the delete confirmation that deletes only when asked.
TestCase {
    id: testCase
    name: "SessionsPanel"
    width: 900
    height: 700
    when: windowShown
    visible: true

    Component {
        id: panelComponent
        SessionsPanel {
            width: 232
            height: 680
        }
    }

    SignalSpy {
        id: research
        signalName: "newResearch"
    }

    SignalSpy {
        id: picked
        signalName: "sessionPicked"
    }

    SignalSpy {
        id: newScript
        signalName: "newScript"
    }

    SignalSpy {
        id: libraries
        signalName: "openScripts"
    }

    SignalSpy {
        id: schema
        signalName: "viewSchema"
    }

    property var panel: null

    SessionRows {
        id: sessionRows
    }

    function init() {
        loopback.unsetEnv("QX_FAKE_LLM")
        panel = createTemporaryObject(panelComponent, testCase)
        for (const spy of [research, picked, newScript, libraries, schema]) {
            spy.clear()
            spy.target = panel
        }
        waitForRendering(panel)
    }

    function cleanup() {
        while (!RunController.demo) {
            const id = RunController.sessionId
            RunController.deleteSession(id)
            if (RunController.sessionId === id)
                break
        }
        RunController.selectSession("demo")
    }

    function part(root, name) {
        const found = findChild(root, name)
        verify(found, name)
        return found
    }

    function methods() {
        return part(panel, "methods")
    }

    function openMenu() {
        mouseClick(part(panel, "methodsButton"))
        tryVerify(() => methods().opened)
        return methods()
    }

    function test_mainHalfStartsBuiltIn() {
        mouseClick(part(panel, "newResearchButton"))
        compare(research.count, 1)
        compare(research.signalArguments[0][0], "")
        verify(!methods().visible)
    }

    function test_arrowTogglesMenu() {
        const arrow = part(panel, "methodsButton")
        compare(arrow.icon, "expand_more")
        const menu = openMenu()
        compare(arrow.icon, "expand_less")
        compare(menu.width, 300) // wider than the panel less 24
        compare(menu.contentItem.mapToItem(panel, 0, 0).y - menu.topPadding, 54)
        verify(menu.height <= panel.height - 66)
        panel.openMethods()
        verify(menu.opened)
        mouseClick(arrow)
        tryVerify(() => !menu.visible)
    }

    // The texts of the items named `name` under `item`, in order: only the
    // shown ones, or (with `all`) those of a closed menu too.
    function shownTexts(item, name, all) {
        const texts = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (!child.visible && !all)
                continue
            if (child.objectName === name)
                texts.push(child.text)
            texts.push(...shownTexts(child, name, all))
        }
        return texts
    }

    function libraryNames() {
        return ScriptStore.methods.map(block => block.name.toUpperCase())
    }

    // Rows: the built-in method, a block per library with its methods, a
    // divider, the new script and the libraries.
    function test_menuRowsFollowScriptStore() {
        const menu = openMenu()
        const list = part(menu.contentItem, "methodList")
        verify(ScriptStore.methods.length > 0)
        const headings = shownTexts(list, "libraryHeading")
        const titles = shownTexts(list, "methodTitle")
        compare(headings, libraryNames())
        const expected = ["AI co-scientist"].concat(allScripts().map(s => s.name))
        expected.push("Нов скрипт", "Библиотеки със скриптове")
        compare(titles, expected)
    }

    // While the window's library is still being read the menu makes no
    // library rows; they come once it has been read, or when the menu opens
    // first.
    function test_librariesListedOnceRead_data() {
        return [
            { tag: "read before the menu opens", openFirst: false },
            { tag: "menu opened first", openFirst: true }
        ]
    }

    function test_librariesListedOnceRead(data) {
        const early = createTemporaryObject(panelComponent, testCase, { librariesRead: false })
        const menu = part(early, "methods")
        const list = part(menu.contentItem, "methodList")
        compare(shownTexts(list, "libraryHeading", true), [])
        compare(shownTexts(list, "methodTitle", true), ["AI co-scientist", "Нов скрипт", "Библиотеки със скриптове"])
        if (!data.openFirst) {
            early.librariesRead = true
            compare(shownTexts(list, "libraryHeading", true), libraryNames())
        }
        early.openMethods()
        tryVerify(() => menu.opened)
        compare(shownTexts(list, "libraryHeading"), libraryNames())
        // The list grows to hold them: a row of 47 px per method and a heading
        // per library under the built-in method, the divider and two rows.
        tryVerify(() => list.implicitHeight > 150 + 47 * allScripts().length)
    }

    // Scrolls the menu so that the row shows, as the scientist would.
    function reveal(menu, row) {
        const view = menu.contentItem
        view.contentY = Math.max(0, Math.min(row.mapToItem(view.contentItem, 0, 0).y,
                                             view.contentHeight - view.height))
        waitForRendering(view)
        return row
    }

    function test_rowsEmitTheirSignals() {
        let menu = openMenu()
        mouseClick(part(menu.contentItem, "builtInMethod"))
        tryVerify(() => !menu.visible)
        compare(research.count, 1)
        compare(research.signalArguments[0][0], "")

        menu = openMenu()
        mouseClick(reveal(menu, part(menu.contentItem, "newScriptRow")))
        tryVerify(() => !menu.visible)
        compare(newScript.count, 1)

        menu = openMenu()
        mouseClick(reveal(menu, part(menu.contentItem, "librariesRow")))
        tryVerify(() => !menu.visible)
        compare(libraries.count, 1)
    }

    // A runnable method starts a research; a schema-only one opens its schema.
    function allScripts() {
        const scripts = []
        const blocks = ScriptStore.methods
        for (let i = 0; i < blocks.length; ++i)
            for (let j = 0; j < blocks[i].scripts.length; ++j)
                scripts.push(blocks[i].scripts[j])
        return scripts
    }

    function test_methodRowByKind() {
        const scripts = allScripts()
        const runnable = scripts.find(s => !s.schemaOnly)
        verify(runnable)
        let menu = openMenu()
        const row = part(menu.contentItem, "method_" + runnable.id)
        const badge = part(row, "methodBadge")
        compare(badge.visible, runnable.errors > 0)
        mouseClick(reveal(menu, row))
        tryVerify(() => !menu.visible)
        compare(research.count, 1)
        compare(research.signalArguments[0][0], runnable.id)

        const schemaOnly = scripts.find(s => s.schemaOnly)
        if (!schemaOnly)
            return
        menu = openMenu()
        const schemaRow = part(menu.contentItem, "method_" + schemaOnly.id)
        compare(part(schemaRow, "methodBadge").text, schemaOnly.errors > 0 ? "грешки" : "само схема")
        mouseClick(reveal(menu, schemaRow))
        tryVerify(() => !menu.visible)
        compare(schema.count, 1)
        compare(schema.signalArguments[0][0], schemaOnly.id)
    }

    function focused() {
        return testCase.Window.activeFocusItem
    }

    // The methods menu by keys, as a desktop menu: opened by Space on the
    // arrow it starts on its first row; ↓ and Tab go on, ↑ and Shift+Tab
    // back, both stop at the ends; Enter picks; Escape closes and gives the
    // keys back to the arrow. Each row in turn is kept in sight.
    function test_methodsMenuByKeys_data() {
        return [{ tag: "the built-in method", steps: [], signal: "research", arg: "" },
                { tag: "down to the libraries", steps: ["end"], signal: "libraries" },
                { tag: "down and back to the built-in", steps: ["end", "Up", "Backtab", "home"],
                  signal: "research", arg: "" },
                { tag: "Tab to the first library method", steps: ["Tab"], signal: "first method" },
                { tag: "Escape", steps: ["Down"], escape: true }]
    }

    function test_methodsMenuByKeys(data) {
        const arrow = part(panel, "methodsButton")
        arrow.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        const menu = methods()
        tryVerify(() => menu.opened)
        const list = part(menu.contentItem, "methodList")
        const rows = KeyRows.rowsIn(list)
        verify(rows.length >= 4)
        compare(focused(), rows[0], "the first row takes the keys")
        const view = menu.contentItem
        const press = key => {
            keyClick(key, key === Qt.Key_Backtab ? Qt.ShiftModifier : Qt.NoModifier)
            const at = focused().mapToItem(view, 0, 0)
            verify(at.y >= -0.5 && at.y + focused().height <= view.height + 0.5, "the row is in sight")
        }
        for (const step of data.steps) {
            if (step === "end" || step === "home") {
                for (let i = 0; i < rows.length + 2; ++i)
                    press(step === "end" ? Qt.Key_Down : Qt.Key_Up)
                compare(focused(), rows[step === "end" ? rows.length - 1 : 0])
            } else {
                press(step === "Tab" ? Qt.Key_Tab : step === "Backtab" ? Qt.Key_Backtab
                                       : step === "Up" ? Qt.Key_Up : Qt.Key_Down)
            }
        }
        verify(Qt.colorEqual(focused().color, Theme.hover), "the row with the keys looks as under the pointer")
        if (data.escape) {
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible)
            compare(focused(), arrow)
            compare(research.count + newScript.count + libraries.count + schema.count, 0)
            return
        }
        const row = focused()
        keyClick(Qt.Key_Return)
        tryVerify(() => !menu.visible)
        if (data.signal === "research") {
            compare(research.count, 1)
            compare(research.signalArguments[0][0], data.arg)
        } else if (data.signal === "libraries") {
            compare(libraries.count, 1)
        } else {
            const first = allScripts()[0]
            compare(row.objectName, "method_" + first.id)
            compare((first.schemaOnly ? schema : research).signalArguments[0][0], first.id)
        }
    }

    // A menu opened by the mouse takes the keys too: ↑ goes to its last row.
    function test_mouseOpenedMenuTakesKeys() {
        const menu = openMenu()
        const rows = KeyRows.rowsIn(part(menu.contentItem, "methodList"))
        keyClick(Qt.Key_Return)
        verify(menu.opened, "Enter with no row chosen does nothing")
        keyClick(Qt.Key_Up)
        compare(focused(), rows[rows.length - 1])
        keyClick(Qt.Key_Return)
        tryVerify(() => !menu.visible)
        compare(libraries.count, 1)
    }

    // Shows the sessions of `groups` [{label, items}] as RunController.sessions
    // gives them: each group's heading row, then its entries.
    function show(groups) {
        const rows = []
        for (const group of groups) {
            rows.push({ heading: group.label })
            for (const item of group.items)
                rows.push({ sessionId: item.id, title: item.title, status: item.status, state: item.state,
                            time: item.time, current: item.current })
        }
        sessionRows.fill(rows)
        panel.sessionRows = sessionRows
    }

    function groups(extra) {
        const today = [
            { id: "s1", title: "Закъснения при доставката на бетон", status: "Работи", state: RunState.Running,
              time: "14:05", current: true },
            { id: "s2", title: "Влияние на времето върху графика на кофражните работи при многоетажно строителство",
              status: "Спряно", state: RunState.Paused, time: "09:12", current: false }
        ]
        if (extra)
            today.unshift(extra)
        return [
            { label: "Днес", items: today },
            { label: "Вчера", items: [{ id: "s3", title: "Риск от преразход", status: "Грешка", state: RunState.Error,
                                        time: "ср", current: false }] },
            { label: "По-рано", items: [{ id: "demo", title: "ПСОВ – закъснения в строителния график",
                                          status: "Чака преглед", state: RunState.Review, time: "03.12",
                                          current: false }] }
        ]
    }

    function entry(id) {
        return part(panel, "entry_" + id)
    }

    function test_listShowsSessionsByDay() {
        show(groups())
        waitForRendering(panel)
        const headings = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child.objectName === "groupHeading")
                    headings.push(child.text)
                walk(child)
            }
        }
        walk(part(panel, "groups"))
        compare(headings, ["ДНЕС", "ВЧЕРА", "ПО-РАНО"])
        const current = entry("s1")
        compare(current.color, Theme.selected)
        verify(part(current, "menuButton").visible)
        compare(part(current, "entryTitle").font.weight, Font.DemiBold)
        compare(part(entry("s2"), "entryTitle").font.weight, Font.Medium)
        compare(part(current, "entryTime").text, "14:05")
        compare(part(entry("s3"), "entryTime").text, "ср")
        compare(part(entry("s1"), "entryDot").color, Theme.dotGreen)
        compare(part(entry("s2"), "entryDot").color, Theme.dotGrey)
        compare(part(entry("s2"), "entryStatus").text, "Спряно")
        compare(part(entry("s3"), "entryDot").color, Theme.danger)
        compare(part(entry("demo"), "entryDot").color, Theme.dotAmber)
        // A long title wraps over lines, clear of the menu button, and the
        // entry grows with it.
        const longEntry = entry("s2")
        const title = part(longEntry, "entryTitle")
        verify(title.lineCount > 1)
        verify(!title.truncated)
        verify(longEntry.height > current.height)
        verify(title.mapToItem(longEntry, title.width, 0).x <= part(longEntry, "menuButton").x)
        // The other entries hide their menu button until hovered.
        verify(!part(entry("demo"), "menuButton").visible)
        mouseMove(entry("demo"), 40, 10)
        tryVerify(() => part(entry("demo"), "menuButton").visible)
        // The current entry keeps its colour under the pointer.
        mouseMove(current, 40, 10)
        compare(current.color, Theme.selected)
    }

    // Titles as scientists and methods make them, with and without break
    // points, current (menu button shown) or not: every line stays inside the
    // title's width, clear of the menu button, nothing is cut, and the
    // confirmation names the whole title inside its own width.
    function test_longTitlesStayClearOfTheMenu_data() {
        return [
            { tag: "no break points", title: "Оптимизация_на_графика_на_строителството_на_пречиствателна_станция",
              current: true },
            { tag: "no break points, not current",
              title: "Оптимизация_на_графика_на_строителството_на_пречиствателна_станция", current: false },
            { tag: "a long word among words",
              title: "FunSearch: правило_за_приоритет_в_график_с_ограничени_ресурси (RCPSP)", current: true },
            { tag: "words", title: "Влияние на времето върху графика на кофражните работи при многоетажно строителство",
              current: true }
        ]
    }

    function test_longTitlesStayClearOfTheMenu(data) {
        show(groups({ id: "long", title: data.title, status: "Работи", state: RunState.Running,
                      time: "16:20", current: data.current }))
        waitForRendering(panel)
        const longEntry = entry("long")
        const title = part(longEntry, "entryTitle")
        const button = part(longEntry, "menuButton")
        verify(title.lineCount > 1)
        verify(!title.truncated)
        verify(title.contentWidth <= title.width + 0.5, "a line runs " + (title.contentWidth - title.width) + " px over")
        verify(title.mapToItem(longEntry, title.width, 0).x <= button.x)
        compare(title.text, data.title)
        verify(longEntry.height > entry("s1").height)

        panel.askDelete("long", data.title)
        const confirm = confirmation()
        tryVerify(() => confirm.opened)
        const message = part(confirm.contentItem, "message")
        verify(message.text.indexOf(data.title) > 0)
        verify(!message.truncated)
        verify(message.contentWidth <= message.width + 0.5)
        confirm.close()
        tryVerify(() => !confirm.visible)
    }

    // A thousand sessions: only the rows in sight and a screenful around them
    // are made, and the list still scrolls to its last entry, which picks.
    function test_thousandSessionsMakeOnlyTheRowsInSight() {
        const items = []
        for (let i = 0; i < 1000; ++i)
            items.push({ id: "m" + i, title: "Сесия " + i, status: "Чака преглед", state: RunState.Review,
                         time: "10:00", current: i === 0 })
        show([{ label: "Днес", items: items.slice(0, 500) },
              { label: "По-рано", items: items.slice(500) }])
        waitForRendering(panel)
        const view = part(panel, "groups")
        const made = () => {
            let count = 0
            const walk = item => {
                for (let i = 0; i < item.children.length; ++i) {
                    if (item.children[i].objectName.startsWith("entry_"))
                        ++count
                    walk(item.children[i])
                }
            }
            walk(view)
            return count
        }
        verify(made() > 5)
        verify(made() < 100, made() + " entries made")
        verify(entry("m0"))
        view.positionViewAtEnd()
        waitForRendering(panel)
        const last = entry("m999")
        verify(last.mapToItem(view, 0, 0).y < view.height)
        compare(part(last, "entryTitle").text, "Сесия 999")
        mouseClick(last, 40, 10)
        compare(picked.signalArguments[0][0], "m999")
        verify(made() < 100, made() + " entries made")
    }

    // A new session on top, another that changed its state and the current
    // one moved: the entries that stay keep their rows, which read anew.
    function test_entriesStayWhileTheListChanges() {
        show(groups())
        const kept = { s2: entry("s2"), s3: entry("s3"), demo: entry("demo") }
        const next = groups({ id: "s0", title: "Сроковете на покрива", status: "Работи", state: RunState.Running,
                              time: "16:00", current: true })
        next[0].items[1].current = false
        Object.assign(next[0].items[2], { status: "Работи", state: RunState.Running })
        show(next)
        waitForRendering(panel)
        for (const id in kept)
            verify(entry(id) === kept[id], id + " was made anew")
        compare(part(kept.s2, "entryStatus").text, "Работи")
        compare(part(kept.s2, "entryDot").color, Theme.dotGreen)
        compare(entry("s0").color, Theme.selected)
        verify(!Qt.colorEqual(entry("s1").color, Theme.selected))
        verify(entry("s0").mapToItem(panel, 0, 0).y < entry("s1").mapToItem(panel, 0, 0).y)
    }

    function test_tapPicksButMenuButtonDoesNot() {
        show(groups())
        waitForRendering(panel)
        mouseClick(entry("s1"), 40, 10)
        compare(picked.count, 1)
        compare(picked.signalArguments[0][0], "s1")

        mouseMove(entry("demo"), 40, 10)
        const button = part(entry("demo"), "menuButton")
        tryVerify(() => button.visible)
        mouseClick(button)
        compare(picked.count, 1)
        const menu = part(panel, "menu")
        tryVerify(() => menu.opened)
        compare(menu.sessionId, "demo")
        // Under the button, its right edge 8 px inside the panel.
        const under = button.mapToItem(panel, 0, button.height + 4)
        compare(menu.y, under.y)
        compare(menu.x, panel.width - 180 - 8)
        verify(menu.x < under.x)
        // The entry keeps its hover look while its menu is open.
        mouseMove(testCase, 800, 600)
        verify(entry("demo").menuOpen)
        compare(entry("demo").color, Theme.hover)
        verify(button.visible)
        menu.close()
    }

    // The session list is one stop of the Tab order: it starts on the
    // current session, the arrows move between the entries past the
    // headings and stop at the ends, Enter opens, Delete asks first.
    function test_sessionListByKeys_data() {
        return [{ tag: "Enter on the current", keys: [], picks: "s1" },
                { tag: "down past a heading", keys: [Qt.Key_Down, Qt.Key_Down], picks: "s3" },
                { tag: "stops at the end", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Down, Qt.Key_Down], picks: "demo" },
                { tag: "stops at the top", keys: [Qt.Key_Down, Qt.Key_Up, Qt.Key_Up], picks: "s1" },
                { tag: "Delete asks", keys: [Qt.Key_Down], deletes: "s2" }]
    }

    function test_sessionListByKeys(data) {
        show(groups())
        waitForRendering(panel)
        const view = part(panel, "groups")
        view.forceActiveFocus(Qt.TabFocusReason)
        const ringOn = id => part(entry(id), "entryRing").visible
        verify(ringOn("s1"), "the keys start on the current session")
        for (const key of data.keys)
            keyClick(key)
        const id = data.picks ?? data.deletes
        verify(ringOn(id))
        for (const other of ["s1", "s2", "s3", "demo"].filter(o => o !== id))
            verify(!ringOn(other), other + " shows the keys too")
        if (data.picks) {
            keyClick(Qt.Key_Return)
            compare(picked.signalArguments.map(a => a[0]), [data.picks])
            return
        }
        keyClick(Qt.Key_Delete)
        const confirm = confirmation()
        tryVerify(() => confirm.opened)
        compare(confirm.sessionId, data.deletes)
        verify(part(confirm.contentItem, "message").text.startsWith("„Влияние на времето"))
        keyClick(Qt.Key_Escape)
        tryVerify(() => !confirm.visible)
        compare(picked.count, 0)
        tryVerify(() => view.activeFocus, 2000, "the keys come back to the list")
    }

    // The keys of the list follow the current session whenever it changes:
    // a new research made while the list kept the old one, an opened one
    // and the one made current when the current one is deleted. Delete acts
    // on the session the ring shows, and one ring shows at a time, also
    // when Tab goes on to the entry's menu button.
    function test_keysFollowTheCurrentSession() {
        RunController.selectSession("demo")
        panel.sessionRows = RunController.sessions
        waitForRendering(panel)
        const view = part(panel, "groups")
        const rings = () => FocusRings.shown(panel)
        const tabToList = () => {
            part(panel, "methodsButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(view.activeFocus, "Tab from the split button reaches the list")
        }
        tabToList()
        compare(rings().length, 1)
        verify(part(entry("demo"), "entryRing").visible, "the keys start on the current session")

        const made = RunController.createSession("Нова цел по клавиатура", "Цел, създадена с клавиатурата", "", [])
        compare(RunController.sessionId, made)
        tabToList()
        waitForRendering(panel)
        compare(rings().length, 1)
        verify(part(entry(made), "entryRing").visible, "the ring moved to the new session")
        keyClick(Qt.Key_Tab)
        verify(part(entry(made), "menuButton").activeFocus)
        compare(rings().length, 1, "the entry's ring gives way to its menu button's")
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(view.activeFocus)

        keyClick(Qt.Key_Delete)
        const confirm = confirmation()
        tryVerify(() => confirm.opened)
        compare(confirm.sessionId, made, "Delete asks about the session the ring shows")
        keyClick(Qt.Key_Tab)
        verify(part(confirm.contentItem, "deleteButton").activeFocus)
        keyClick(Qt.Key_Return)
        tryVerify(() => !confirm.visible)
        verify(RunController.sessionId !== made)
        tryVerify(() => view.activeFocus, 2000, "the keys come back to the list")
        waitForRendering(panel)
        compare(rings().length, 1)
        verify(part(entry(RunController.sessionId), "entryRing").visible,
               "the ring is on the session made current after the deletion")

        // Opened by the mouse while the list keeps the keys elsewhere.
        const other = RunController.createSession("Втора цел", "Друга цел", "", [])
        RunController.selectSession("demo")
        waitForRendering(panel)
        verify(part(entry("demo"), "entryRing").visible)
        RunController.selectSession(other)
        waitForRendering(panel)
        verify(part(entry(other), "entryRing").visible)
        compare(rings().length, 1)
    }

    // The item menu opened by a key on its button acts on Enter; opened by
    // the mouse, Enter waits for ↓ first. Escape closes it.
    function test_itemMenuByKeys() {
        show(groups())
        waitForRendering(panel)
        const button = part(entry("s1"), "menuButton")
        const menu = part(panel, "menu")
        mouseClick(button)
        tryVerify(() => menu.opened)
        keyClick(Qt.Key_Return)
        verify(menu.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !menu.visible)

        button.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryVerify(() => menu.opened)
        compare(menu.contentItem.color, Theme.errBg)
        keyClick(Qt.Key_Return)
        tryVerify(() => !menu.visible)
        const confirm = confirmation()
        tryVerify(() => confirm.opened)
        compare(confirm.sessionId, "s1")
        keyClick(Qt.Key_Escape)
        tryVerify(() => !confirm.visible)
    }

    function confirmation() {
        return part(panel, "confirm")
    }

    function test_deleteAsksFirst() {
        const id = RunController.createSession("Стари чернови", "Цел за изтриване", "", [])
        verify(id !== "")
        compare(RunController.sessionId, id)
        show(groups({ id: id, title: "Стари чернови", status: "Чака параметри",
                      state: RunState.Waiting, time: "15:40", current: true }))
        waitForRendering(panel)
        mouseClick(part(entry(id), "menuButton"))
        const menu = part(panel, "menu")
        tryVerify(() => menu.opened)
        mouseClick(menu.contentItem)
        tryVerify(() => !menu.visible)
        const confirm = confirmation()
        tryVerify(() => confirm.opened)
        compare(confirm.sessionId, id)
        const heading = part(confirm.contentItem, "heading")
        compare(heading.text, "Изтриване на изследването")
        const message = part(confirm.contentItem, "message")
        verify(message.text.startsWith("„Стари чернови“ ще бъде изтрито"))
        verify(!message.truncated)

        // Cancel deletes nothing.
        mouseClick(part(confirm.contentItem, "cancelButton"))
        tryVerify(() => !confirm.visible)
        compare(RunController.sessionId, id)

        // Escape neither.
        panel.askDelete(id, "Стари чернови")
        tryVerify(() => confirm.opened)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !confirm.visible)
        compare(RunController.sessionId, id)

        panel.askDelete(id, "Стари чернови")
        tryVerify(() => confirm.opened)
        mouseClick(part(confirm.contentItem, "deleteButton"))
        tryVerify(() => !confirm.visible)
        // Gone: the current session is another, and it cannot be picked again.
        verify(RunController.sessionId !== id)
        RunController.selectSession(id)
        verify(RunController.sessionId !== id)
    }

    // Deleting sessions until none is left brings the demo back.
    function test_lastSessionDeletedLeavesDemo() {
        RunController.selectSession("demo")
        panel.askDelete("demo", RunController.sessionTitle)
        const confirm = confirmation()
        tryVerify(() => confirm.opened)
        mouseClick(part(confirm.contentItem, "deleteButton"))
        tryVerify(() => !confirm.visible)
        for (let left = 100; left > 0 && !RunController.demo; --left)
            RunController.deleteSession(RunController.sessionId)
        compare(RunController.sessionId, "demo")
        verify(RunController.demo)
    }
}
