import QtQuick
import QtTest
import Velmora
import "Inside.js" as Inside
import "FocusRings.js" as FocusRings

// The detail panel in the main window, opened for the first time from a chip
// in the chat of a fresh window: every result section is laid out right at
// once, at the window sizes a user meets (and at scale 2, see CMakeLists).
// Rows stand apart and inside the panel, a text wraps within its row and its
// second line sits under it, and a row with a formula shows it typeset as
// the chat does while a row without one stays plain text.
TestCase {
    id: testCase
    name: "DetailPanel"
    when: windowShown

    Component {
        id: mainComponent
        Main {}
    }

    // A finished method whose one step reports what the overview of the
    // built-in method reports: aims with formulas in their titles and lines,
    // contacts as bare rows, a file with its tag, and beside them a table
    // and nested rows with a value, so that every kind of block is there.
    readonly property string overviewScript: "МЕТОД „Обзор с формули“\n"
        + "ВЕРСИЯ „0.1“\n"
        + "СХЕМА\n"
        + "  ЧОВЕК учен „Учен“; „цел“\n"
        + "  АГЕНТ обзор „Изследователски обзор“; „конкретни цели“\n"
        + "  ВРЪЗКА учен; обзор\n"
        + "КРАЙ\n"
        + "ИЗГЛЕД СХЕМА\n"
        + "РАБОТИ обзор „Пиша обзора…“\n"
        + "  РАЗДЕЛ „Specific Aims“\n"
        + "    ТОЧКА „Aim 1 · Ранен пуск на едната линия на биостъпалото като пилотен модул (H9)“; "
        + "{под: „Очакван резултат: биологичният пуск излиза от критичния път; закъснението намалява с "
        + "$\\Delta T \\approx 0.2\\,T_0$“; дебел: ИСТИНА}\n"
        + "    ТОЧКА „Aim 2 · Буфери пред монтажа на оборудването с дълъг срок на доставка (H1)“; "
        + "{под: „Очакван резултат: монтажът не чака доставки; закъснението намалява с 8–12 %“; дебел: ИСТИНА}\n"
        + "    ТОЧКА „Aim 3 · Засаждане на пилотната линия с утайка от действаща ПСОВ при "
        + "$k_N = 0.8\\,\\mathrm{{d}}^{{-1}}$ (H10)“; "
        + "{под: „Очакван резултат: нитрификацията се установява за 3–4 седмици вместо за 6–10“; дебел: ИСТИНА}\n"
        + "  КРАЙ\n"
        + "  РАЗДЕЛ „Файлове“\n"
        + "    ТОЧКА „obzor_cikal_1.md“; {под: „output/obzor_cikal_1.md · Markdown, 4 страници“; "
        + "етикет: „готов“; тон: „добре“}\n"
        + "  КРАЙ\n"
        + "  РАЗДЕЛ „Контакти“\n"
        + "    ТОЧКА \"Проф. Мария Петрова, катедра „Водоснабдяване, канализация и пречистване на водите“, "
        + "УАСГ — пуск на биологични стъпала и нитрификация при ниски температури\"\n"
        + "    ТОЧКА \"Инж. Георги Иванов, ПСОВ „Кубратово“ — експлоатация на активна утайка през зимата\"\n"
        + "  КРАЙ\n"
        + "  РАЗДЕЛ „Проверка на обекта“; „3 стъпки“\n"
        + "    ТАБЛИЦА [{стъпка: „Пуск на пилотната линия“; седмици: 4; риск: „нисък“}; "
        + "{стъпка: „Засаждане с утайка от действаща станция“; седмици: 3; риск: „среден“}]\n"
        + "    ТОЧКА „Нитрификацията се установява преди пълния пуск на станцията“; "
        + "{ниво: 1; стойност: „0,82“; етикет: „проверено“; тон: „инфо“}\n"
        + "    ТОЧКА „Утайката се пренася в цистерни без загуба на активност“; {ниво: 2; стойност: „0,64“}\n"
        + "  КРАЙ\n"
        + "  ОТЧЕТ „Обзорът е готов: три цели и два контакта.“; „готово“\n"
        + "КРАЙ\n"

    // Rows as models write them that once ran out of the panel: a long tag,
    // a tag with a value, unbroken words, links (one with a tag too long for
    // its row), wide formulas, a table of sums in six columns, and reviews
    // below them all.
    readonly property string longScript: "МЕТОД „Обзор на пилотната линия“\n"
        + "ВЕРСИЯ „0.1“\n"
        + "СХЕМА\n"
        + "  ЧОВЕК учен „Учен“; „цел“\n"
        + "  АГЕНТ обзор „Изследователски обзор“; „конкретни цели“\n"
        + "  ВРЪЗКА учен; обзор\n"
        + "КРАЙ\n"
        + "ИЗГЛЕД СХЕМА\n"
        + "РАБОТИ обзор „Пиша обзора…“\n"
        + "  РАЗДЕЛ „Specific Aims“\n"
        + "    ТОЧКА „Aim 1 · Ранен пуск на едната линия на биостъпалото като пилотен модул (H9)“; {етикет: „изисква потвърждение от лабораторията на ПСОВ“; тон: „внимание“; дебел: ИСТИНА}\n"
        + "    ТОЧКА „Нитрификацията се установява преди пълния пуск на станцията“; {етикет: „проверено в два независими опита“; тон: „инфо“; стойност: „0,82 ± 0,05“}\n"
        + "    ТОЧКА „Файл с данните: obzor_cikal_1_rezultati_ot_pilotnata_liniya_na_biostapaloto_okonchatelen_variant.csv“; {под: „Hochleistungsbelebungsverfahrensoptimierungsparameterkonfiguration“}\n"
        + "    ТОЧКА „Скорост: $r_N = \\mu_{{max}} \\frac{{S_{{NH}}}}{{K_{{NH}} + S_{{NH}}}} \\cdot \\frac{{S_O}}{{K_O + S_O}} \\cdot \\theta^{{T-20}} \\cdot X_A \\cdot \\left(1 - \\frac{{S_{{NO}}}}{{K_I}}\\right) \\cdot \\left(1 - \\frac{{S_{{NO_2}}}}{{K_{{I,2}}}}\\right) \\cdot \\left(1 + \\frac{{S_{{PO_4}}}}{{K_P}}\\right)^{{-1}}$ (H10)“; {под: „Очаквано: $$\\Delta T = \\sum_{{i=1}}^{{n}} \\left(t_i^{{\\mathrm{{пуск}}}} - t_i^{{\\mathrm{{план}}}}\\right) \\approx 0.2\\,T_0 + 0.05\\,T_1 + 0.01\\,T_2 + 0.003\\,T_3 + 0.001\\,T_4 + 0.0005\\,T_5 + 0.0001\\,T_6$$“}\n"
        + "  КРАЙ\n"
        + "  РАЗДЕЛ „Литература“\n"
        + "    ТОЧКА „Low-temperature nitrification start-up in full-scale activated sludge“; {под: „https://doi.org/10.1016/j.watres.2021.117234“; връзка: „https://doi.org/10.1016/j.watres.2021.117234“; етикет: „свободна“; тон: „добре“; стойност: „128“}\n"
        + "    ТОЧКА „file:///home/scientist/.local/share/QX/Velmora/output/pilotna-liniya/obzor_cikal_1.md“; {под: „10.1016/j.biortech.2020.123456“; етикет: „файл“; тон: „инфо“}\n"
        + "    ТОЧКА „Nitrification kinetics at 8 °C in a pilot-scale moving-bed biofilm reactor“; {под: „https://doi.org/10.2166/wst.2019.112“; връзка: „https://doi.org/10.2166/wst.2019.112“; етикет: „свободна версия от хранилището на университета в Делфт, достъпна след регистрация“; тон: „добре“}\n"
        + "  КРАЙ\n"
        + "  РАЗДЕЛ „Разходи по варианти“; „6 колони“\n"
        + "    ТАБЛИЦА [{вариант: „Пилотна линия“; капитал: „123 456 лв.“; експлоатация: „12 300 лв.“; срок: „4 седм.“; риск: „нисък“; ефект: „−0,2 T₀“}; {вариант: „Засаждане с утайка от действаща станция“; капитал: „48 900 лв.“; експлоатация: „7 450 лв.“; срок: „3 седм.“; риск: „среден“; ефект: „−0,1 T₀“}; {вариант: „Буфери пред монтажа“; капитал: „1 234 567 лв.“; експлоатация: „98 000 лв.“; срок: „10 седм.“; риск: „висок“; ефект: „−0,3 T₀“}]\n"
        + "  КРАЙ\n"
        + "  РАЗДЕЛ „Рецензии“\n"
        + "    ТОЧКА „Рецензент 1 · методология“; {под: „Планът на опита е ясен; липсва контролна линия без засаждане.“; етикет: „ревизия“; тон: „внимание“}\n"
        + "    ТОЧКА „Рецензент 2 · експлоатация“; {под: „Цистерните трябва да са охладени; загубата на активност над 6 часа е значима.“; етикет: „приемане“; тон: „добре“}\n"
        + "    ТОЧКА „Рецензент 3 · икономика“; {под: „Разходите за буферите са подценени с около 15 %.“; етикет: „ревизия“; тон: „внимание“}\n"
        + "  КРАЙ\n"
        + "  ОТЧЕТ „Обзорът е готов.“; „готово“\n"
        + "КРАЙ\n"

    property string longScriptId
    property string longSessionId
    property string scriptId
    property string sessionId
    property var win: null

    function initTestCase() {
        scriptId = ScriptStore.create()
        verify(scriptId !== "")
        verify(ScriptStore.setText(scriptId, overviewScript))
        sessionId = RunController.createSession("", "Да се намали закъснението при пуска на биологичното стъпало",
                                                "", [], false, scriptId)
        verify(sessionId !== "", RunController.createError)
        tryVerify(() => RunController.runState === RunState.Review, 20000, RunController.runLabel)
        longScriptId = ScriptStore.create()
        verify(ScriptStore.setText(longScriptId, longScript))
        longSessionId = RunController.createSession("", "Да се намали закъснението при пуска на биологичното стъпало",
                                                    "", [], false, longScriptId)
        verify(longSessionId !== "", RunController.createError)
        tryVerify(() => RunController.runState === RunState.Review, 20000, RunController.runLabel)
    }

    function cleanupTestCase() {
        RunController.selectSession("demo")
        RunController.deleteSession(sessionId)
        RunController.deleteSession(longSessionId)
        ScriptStore.remove(scriptId)
        ScriptStore.remove(longScriptId)
    }

    function cleanup() {
        win = null
        RunController.selectNode("")
    }

    function part(root, name) {
        const found = findChild(root, name)
        verify(found, name)
        return found
    }

    function kids(item) {
        const list = []
        for (let i = 0; i < item.children.length; ++i)
            list.push(item.children[i])
        return list
    }

    // The session shown, and a fresh window on its chat, where the detail
    // panel has never been made.
    function openChat(data) {
        if (data.session === "demo") {
            RunController.selectSession("demo")
            for (let i = 0; i < 100 && RunController.runState !== RunState.Review; ++i)
                RunController.next()
        } else {
            RunController.selectSession(data.session === "long" ? longSessionId : sessionId)
        }
        compare(RunController.runState, RunState.Review)
        win = createTemporaryObject(mainComponent, testCase, {width: data.width, height: data.height,
                                                               view: "chat"})
        verify(win)
        waitForRendering(win.contentItem)
        verify(!findChild(win.contentItem, "detail"), "the panel is not made before it is first opened")
    }

    // A click on the chip of the node's last message opens the panel.
    function openFromChip(node) {
        const list = part(part(win.contentItem, "chat"), "list")
        const row = RunController.messages.lastIndexOf("key", node)
        verify(row > 0, node)
        list.positionViewAtIndex(row, ListView.Center)
        waitForRendering(win.contentItem)
        const chip = part(list.itemAtIndex(row), "nodeChip")
        mouseClick(chip)
        compare(win.view, "diagram")
        compare(RunController.detailNode, node)
        const panel = part(win.contentItem, "detail")
        tryVerify(() => panel.visible && panel.width > 0)
        tryVerify(() => panel.sectionsMade, 5000, "the sections are not made")
        waitForRendering(win.contentItem)
        return panel
    }

    function sections(panel) {
        const repeater = part(panel, "sections")
        const list = []
        for (let i = 0; i < repeater.count; ++i)
            list.push(repeater.itemAt(i).item)
        return list
    }

    function rowsOf(section) {
        return kids(part(section, "itemsCol")).filter(child => child.hasOwnProperty("linked"))
    }

    function box(item, panel) {
        const at = item.mapToItem(panel, 0, 0)
        return {x: at.x, y: at.y, right: at.x + item.width, bottom: at.y + item.height}
    }

    function shown(item) {
        return item && item.visible && item.width > 0
    }

    // Within the panel (its scroll bar's edge aside), and with its lines no
    // wider than the text item itself.
    function checkText(text, row, panel, what) {
        verify(text.width > 0, what + " has no width")
        verify(text.contentWidth <= text.width + 0.5,
               what + " runs past its own width: " + text.contentWidth + " > " + text.width)
        const b = box(text, panel)
        const r = box(row, panel)
        verify(b.x >= r.x + 12 - 0.5 && b.right <= r.right - 12 + 0.5,
               what + " leaves its row: " + JSON.stringify(b) + " in " + JSON.stringify(r))
        verify(b.bottom <= r.bottom - 9 + 0.5, what + " is cut at the row's bottom: " + b.bottom + " > " + r.bottom)
    }

    function checkRow(row, panel, what) {
        const r = box(row, panel)
        verify(r.x >= 0 && r.right <= panel.width + 0.5, what + " leaves the panel: " + JSON.stringify(r))
        const t = part(row, "t")
        checkText(t, row, panel, what + ", main text")
        const sub = findChild(row, "sub")
        if (shown(sub)) {
            checkText(sub, row, panel, what + ", second line")
            verify(box(sub, panel).y >= box(t, panel).bottom - 0.5,
                   what + ": the second line lies over the main text")
        }
        // The tag, the value and the link mark stand right of the text,
        // apart from each other.
        const textRight = Math.max(box(t, panel).right, shown(sub) ? box(sub, panel).right : 0)
        const pieces = ["tag", "val", "linkMark"].map(name => findChild(row, name)).filter(shown)
        for (const piece of pieces) {
            const name = piece.objectName
            const b = box(piece, panel)
            verify(b.x >= textRight + 8 - 0.5, what + ": " + name + " overlaps the text")
            verify(b.right <= r.right - 12 + 0.5, what + ": " + name + " leaves the row")
            verify(b.y >= r.y + 9 - 0.5 && b.bottom <= r.bottom, what + ": " + name + " is not inside the row")
            for (const other of pieces)
                verify(other === piece || !Inside.overlap(piece, other), what + ": " + name + " overlaps " + other.objectName)
        }
    }

    function checkTable(section, panel, what) {
        const table = part(section, "table")
        const t = box(table, panel)
        verify(t.x >= 0 && t.right <= panel.width + 0.5, what + ": the table leaves the panel")
        const bodyRows = part(table, "bodyRows")
        verify(bodyRows.count > 0)
        let top = box(part(table, "headBand"), panel).bottom
        for (let i = 0; i < bodyRows.count; ++i) {
            const row = bodyRows.itemAt(i)
            const b = box(row, panel)
            verify(b.y >= top - 0.5, what + ": table row " + i + " overlaps the one above")
            verify(b.bottom <= t.bottom + 0.5, what + ": table row " + i + " is cut")
            for (const cell of kids(part(row, "cells")).filter(c => c.hasOwnProperty("contentWidth"))) {
                verify(cell.width > 0 && cell.contentWidth <= cell.width - cell.leftPadding - cell.rightPadding + 0.5,
                       what + ": the cell \"" + cell.text + "\" runs past its column")
                verify(box(cell, panel).bottom <= b.bottom + 0.5, what + ": the cell \"" + cell.text + "\" is cut")
            }
            top = b.bottom
        }
    }

    // Every section and row of the panel, each below the one before it.
    function checkPanel(panel) {
        const all = sections(panel).filter(s => s.visible)
        verify(all.length > 0)
        const tiles = part(panel, "tiles")
        let sectionTop = tiles.visible ? box(tiles, panel).bottom : box(part(panel, "results"), panel).y
        for (let i = 0; i < all.length; ++i) {
            const what = "section " + i + " „" + all[i].heading + "“"
            const s = box(all[i], panel)
            verify(s.y >= sectionTop - 0.5, what + " overlaps the block above it")
            verify(s.x >= 0 && s.right <= panel.width + 0.5, what + " leaves the panel")
            if (all[i].table)
                checkTable(all[i], panel, what)
            let rowTop = s.y
            for (const [index, row] of rowsOf(all[i]).entries()) {
                const b = box(row, panel)
                verify(b.y >= rowTop - 0.5, what + ", row " + index + " overlaps the row above it")
                verify(b.bottom <= s.bottom + 0.5, what + ", row " + index + " is cut by its box")
                checkRow(row, panel, what + ", row " + index)
                rowTop = b.bottom
            }
            sectionTop = s.bottom
        }
        return all
    }

    function test_firstOpeningFromAChip_data() {
        const rows = []
        for (const size of [[1024, 640], [1440, 900], [1280, 640], [1920, 1080]]) {
            rows.push({tag: "overview with formulas, " + size[0] + "×" + size[1], session: "script",
                       node: "обзор", width: size[0], height: size[1]})
            rows.push({tag: "example overview, " + size[0] + "×" + size[1], session: "demo", node: "overview",
                       width: size[0], height: size[1]})
        }
        return rows
    }

    function test_firstOpeningFromAChip(data) {
        openChat(data)
        const panel = openFromChip(data.node)
        const all = checkPanel(panel)
        compare(all[0].heading, "Specific Aims")
        if (data.session === "script")
            compare(all.map(s => s.heading), ["Specific Aims", "Файлове", "Контакти", "Проверка на обекта"])
        // Laid out once and for all: a later turn of the event loop moves nothing.
        const before = rowsOf(all[0]).map(row => box(row, panel))
        wait(50)
        waitForRendering(win.contentItem)
        compare(rowsOf(all[0]).map(row => box(row, panel)), before)
        if (data.session === "demo")
            verify(RunController.answers.count > 0)
        checkAnswers(panel, RunController.answers.count)
    }

    // The answers, made with the panel though not shown until their tab is
    // chosen: each card holds its header and its text, inside the panel.
    function checkAnswers(panel, count) {
        panel.tab = "ans"
        waitForRendering(win.contentItem)
        const cards = kids(part(panel, "answersCol")).filter(child => child.hasOwnProperty("answer"))
        compare(cards.length, count)
        verify(part(panel, "emptyAnswers").visible === (count === 0))
        let top = box(part(panel, "answersCol"), panel).y
        for (const [index, card] of cards.entries()) {
            const what = "answer " + index
            const c = box(card, panel)
            verify(c.y >= top - 0.5, what + " overlaps the one above")
            verify(c.x >= 0 && c.right <= panel.width + 0.5, what + " leaves the panel")
            const text = part(card, "text")
            const t = box(text, panel)
            verify(text.width > 0 && text.contentWidth <= text.width + 0.5, what + ": its text runs past its width")
            verify(t.y >= box(part(card, "inChat"), panel).bottom - 0.5, what + ": its text lies over its header")
            verify(t.right <= c.right - 13 + 0.5 && t.bottom <= c.bottom - 11 + 0.5, what + ": its text leaves the card")
            top = c.bottom
        }
        panel.tab = "res"
    }

    // A row whose text holds a formula shows it typeset, as the chat does;
    // the others stay plain text.
    function test_formulasInRowsAreTypeset() {
        openChat({session: "script", width: 1440, height: 900})
        const panel = openFromChip("обзор")
        const aims = rowsOf(sections(panel)[0])
        compare(aims.length, 3)
        const shownAs = text => text.textFormat === TextEdit.RichText && text.text.indexOf("image://math/") >= 0
            ? "typeset" : text.textFormat === Text.PlainText ? "plain" : "other"
        compare([0, 1, 2].map(i => shownAs(part(aims[i], "t"))), ["plain", "plain", "typeset"])
        compare([0, 1, 2].map(i => shownAs(part(aims[i], "sub"))), ["typeset", "plain", "plain"])
        // No TeX source is left in the typeset text, and its look is the row's.
        const line = part(aims[0], "sub")
        verify(line.getText(0, line.length).indexOf("\\Delta") < 0, line.getText(0, line.length))
        compare(line.color, Theme.muted)
        const title = part(aims[2], "t")
        compare(title.font.weight, Font.DemiBold)
        compare(title.color, Theme.text)
        // A file name with underscores is not taken for a formula.
        const file = rowsOf(sections(panel)[1])[0]
        compare(shownAs(part(file, "t")), "plain")
        compare(part(file, "t").text, "obzor_cikal_1.md")
        checkPanel(panel)
    }

    // Long rows at the window sizes a user meets: each row's pieces stay
    // inside it and the panel, its text keeps most of it, no number of the
    // table breaks, wide formulas and the table scroll sideways, and the
    // keys scroll the panel down to the last review.
    function test_longRowsStayInside_data() {
        return [[1024, 640], [1440, 900], [1920, 1080]].map(size => ({
            tag: size[0] + "×" + size[1], session: "long", width: size[0], height: size[1]}))
    }

    // Every row of the long method inside the panel, its text keeping
    // most of it; formulas legible, no sum of the table broken.
    function checkLongRows(panel) {
        const left = panel.mapToItem(null, 0, 0).x
        const right = panel.mapToItem(null, panel.width, 0).x
        const all = sections(panel).filter(s => s.visible)
        compare(all.map(s => s.heading), ["Specific Aims", "Литература", "Разходи по варианти", "Рецензии"])
        for (const section of all) {
            for (const [index, row] of rowsOf(section).entries()) {
                const what = section.heading + ", row " + index
                const r = box(row, panel)
                verify(r.x >= 0 && r.right <= panel.width + 0.5, what + " leaves the panel")
                // The row's content, 12 in from either side.
                const content = part(row, "textCol").parent
                compare(Inside.leaks(content, row.mapToItem(null, 12, 0).x,
                                     row.mapToItem(null, row.width - 12, 0).x), [], what)
                const title = part(row, "textCol")
                verify(title.width >= 0.5 * (content.width - title.x), what + ": its text is squeezed")
                for (const name of ["tag", "val", "linkMark"]) {
                    const piece = findChild(row, name)
                    if (shown(piece))
                        verify(box(piece, panel).x >= box(part(row, "textCol"), panel).right + 8 - 0.5,
                               what + ": " + name + " lies over its text")
                }
            }
        }
        const aims = rowsOf(all[0])
        for (const name of ["t", "sub"]) {
            const text = part(aims[3], name)
            for (const size of Inside.formulaSizes(text))
                verify(size >= 0.7 * text.size - 1e-9, name + ": a formula at " + size + " px")
        }
        const table = part(all[2], "table")
        compare(Inside.leaks(table, left, right), [])
        const bodyRows = part(table, "bodyRows")
        for (let i = 0; i < bodyRows.count; ++i) {
            const cells = kids(part(bodyRows.itemAt(i), "cells")).filter(c => c.hasOwnProperty("lineCount"))
            for (let c = 1; c < cells.length; ++c)
                compare(cells[c].lineCount, 1, cells[c].text)
        }

        return all
    }

    function test_longRowsStayInside(data) {
        openChat(data)
        const panel = openFromChip("обзор")
        const all = checkLongRows(panel)
        // From the header's controls Tab reaches the results; Page Down
        // brings the last review whole into view.
        const scroll = part(panel, "scroll")
        const last = rowsOf(all[3])[2]
        compare(part(last, "t").text, "Рецензент 3 · икономика")
        part(panel, "close").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 4 && !scroll.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(scroll.activeFocus, "Tab does not reach the results")
        const inView = () => {
            const b = last.mapToItem(scroll, 0, 0)
            return b.y >= 0 && b.y + last.height <= scroll.height
        }
        for (let i = 0; i < 20 && !inView(); ++i)
            keyClick(Qt.Key_PageDown)
        verify(inView(), "the last review is out of reach of the keys")
        waitForRendering(win.contentItem)
        if (data.width === 1024)
            verify(scroll.contentY > 0, "the window shows every review at once: the case shows nothing")

        // Closed and opened again from the chat: the same.
        mouseClick(part(panel, "close"))
        tryVerify(() => !panel.visible)
        mouseClick(part(win.contentItem, "view_chat"))
        checkLongRows(openFromChip("обзор"))
    }

    // The panel by keys alone at the sizes a user meets: from its header,
    // Tab reaches the results and Tab again their first row for the keys;
    // Down walks those rows (the wide formula, each paper's link, the table
    // wider than the panel), each shown whole with its ring. On the table
    // Right and End bring its last column into view; on a paper Enter opens
    // its link as a click does, and a tag cut short shows its whole text.
    function test_walkByKeys_data() {
        return [[1024, 640], [1440, 900], [1920, 1080]].map(size => ({
            tag: size[0] + "×" + size[1], session: "long", width: size[0], height: size[1]}))
    }

    function test_walkByKeys(data) {
        openChat(data)
        const panel = openFromChip("обзор")
        const scroll = part(panel, "scroll")
        part(panel, "close").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 4 && !scroll.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(scroll.activeFocus, "Tab does not reach the results")
        keyClick(Qt.Key_Tab)
        const walk = []
        for (let i = 0; i < 12; ++i) {
            const at = win.activeFocusItem
            if (walk.indexOf(at) >= 0)
                break
            verify(at && at.keyRow === true, "the keys left the rows: " + at)
            tryVerify(() => FocusRings.problem(win, at) === "", 2000,
                      "step " + walk.length + ": " + FocusRings.problem(win, at))
            // A tag cut short shows its whole text while its row has the keys.
            const tag = findChild(at, "tag")
            if (tag && tag.truncated)
                tryVerify(() => tag.tipShown && tag.tip === tag.text, 1000, "step " + walk.length + ": no whole tag")
            walk.push(at)
            keyClick(Qt.Key_Down)
        }
        const named = walk.map(at => at.objectName === "tableScroll" ? "table" : String(at.item.t).slice(0, 12))
        compare(named, ["Aim 1 · Ране", "Скорост: $r_", "Low-temperat", "Nitrificatio", "table"])

        // The table: its last column comes into view.
        const table = walk[4]
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Down)
        verify(table.activeFocus)
        const lastHead = part(table, "headRow").children[5]
        compare(lastHead.text, "ефект")
        const headInView = () => {
            const left = lastHead.mapToItem(table, 0, 0).x
            return left >= -0.5 && left + lastHead.width <= table.width + 0.5
        }
        verify(!headInView(), "the table fits: the case shows nothing")
        for (let i = 0; i < 30 && !headInView(); ++i)
            keyClick(Qt.Key_Right)
        verify(headInView(), "Right does not reach the last column")
        const cells = kids(part(part(table, "bodyRows").itemAt(2), "cells"))
        compare(cells[5].text.replace(/\u00a0/g, " "), "−0,3 T₀")
        keyClick(Qt.Key_Home)
        compare(table.contentX, 0)
        keyClick(Qt.Key_End)
        verify(headInView())
        tryVerify(() => FocusRings.problem(win, table) === "", 2000, FocusRings.problem(win, table))

        // Back up to the papers: Enter opens the DOI, Space the next one's;
        // the tag cut short shows its whole text while its row has the keys.
        openedUrls.clear()
        keyClick(Qt.Key_Up)
        const kinetics = walk[3]
        verify(kinetics.activeFocus)
        const tag = part(kinetics, "tag")
        verify(tag.truncated, "the tag shows whole: the case shows nothing")
        tryVerify(() => tag.tipShown, 1000, "the tag's whole text does not show")
        compare(tag.tip, "свободна версия от хранилището на университета в Делфт, достъпна след регистрация")
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Up)
        verify(walk[2].activeFocus)
        tryVerify(() => !tag.tipShown, 1000)
        keyClick(Qt.Key_Return)
        compare(openedUrls.urls, ["https://doi.org/10.2166/wst.2019.112", "https://doi.org/10.1016/j.watres.2021.117234"])
        // The wide formula moves across by the keys.
        keyClick(Qt.Key_Up)
        verify(walk[1].activeFocus)
        const formula = part(walk[1], "tScroll")
        keyClick(Qt.Key_End)
        fuzzyCompare(formula.contentX, formula.contentWidth - formula.width, 0.5)
        verify(formula.contentX > 0)
        keyClick(Qt.Key_Home)
        compare(formula.contentX, 0)
        // Tab leaves the rows; Escape then closes the panel from the window.
        keyClick(Qt.Key_Tab)
        verify(!walk.some(at => at.activeFocus))
    }
}
