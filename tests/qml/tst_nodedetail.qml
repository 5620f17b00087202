import QtQuick
import QtTest
import Velmora
import VelmoraTest
import "Inside.js" as Inside
import "FocusRings.js" as FocusRings

// The detail panel of a node with hand-made detail records and answers: the
// header, tabs and empty states, metric tiles, sections with tables and item
// rows, and which links open.
TestCase {
    id: testCase
    name: "NodeDetail"
    width: 420
    height: 800
    when: windowShown
    visible: true

    Component {
        id: panelComponent
        NodeDetail {
            width: 380
            height: 800
            nodeId: "rank"
            answers: answerRows
        }
    }

    AnswerRows {
        id: answerRows
    }

    SignalSpy {
        id: spy
    }

    function item(t, extra) {
        return Object.assign({t: t, sub: "", lvl: 0, bold: false, cut: false, tag: "", tone: "muted", val: "",
                              url: ""}, extra ?? {})
    }

    function make(detail, answers, properties) {
        openedUrls.clear()
        answerRows.fill(answers ?? [])
        const panel = createTemporaryObject(panelComponent, testCase, Object.assign({detail: detail}, properties ?? {}))
        tryVerify(() => panel.sectionsMade, 5000, "the sections are not made")
        return panel
    }

    function kids(item) {
        const list = []
        for (let i = 0; i < item.children.length; ++i)
            list.push(item.children[i])
        return list
    }

    function part(item, name) {
        return findChild(item, name)
    }

    // A part a row makes only when it shows it (a marker, a link's mark).
    function shownPart(item, name) {
        const found = findChild(item, name)
        return found !== null && found.visible
    }

    function sectionBlock(panel, index) {
        return part(panel, "sections").itemAt(index).item
    }

    function rowsOf(section) {
        return kids(part(section, "itemsCol")).filter(child => child.hasOwnProperty("linked"))
    }

    function test_nodeNotReachedShowsOnlyTheEmptyState() {
        const panel = make({icon: "leaderboard", title: "Класиране", state: "idle", status: "Не е изпълнен",
                            empty: true, metrics: [], sections: []})
        const empty = part(panel, "emptyResults")
        verify(empty.visible)
        compare(empty.title, "Агентът още не е стигнал до тази стъпка")
        compare(empty.subtitle, "Резултатите ще се появят тук, щом бъде изпълнена.")
        verify(!part(panel, "tiles").visible)
        compare(part(panel, "stateDot").color, Theme.dotGrey)
        compare(part(panel, "status").text, "Не е изпълнен")
    }

    function test_headerByState_data() {
        return [
            {tag: "active", state: "active", dot: Theme.primary},
            {tag: "done", state: "done", dot: Theme.dotGreen},
            {tag: "missing", state: undefined, dot: Theme.dotGrey}
        ]
    }

    function test_headerByState(data) {
        const panel = make({icon: "leaderboard", title: "Класиране", state: data.state})
        compare(part(panel, "stateDot").color, data.dot)
        compare(part(panel, "icon").name, "leaderboard")
        // A record without the flag is not the empty node.
        verify(!part(panel, "emptyResults").visible)
        const bare = make({})
        compare(part(bare, "title").text, "")
        compare(part(bare, "icon").name, "")
    }

    function test_longTitleIsElided() {
        const panel = make({title: "Турнир по Elo между кандидатите в кръга · с многоходови дебати по двойки",
                            status: "Изпълнен · 24 мача"})
        verify(part(panel, "title").truncated)
        const title = part(panel, "title")
        verify(title.mapToItem(panel, title.width, 0).x <= part(panel, "follow").mapToItem(panel, 0, 0).x)
    }

    function test_tilesTakeAThirdEach_data() {
        return [{tag: "one", count: 1, rows: 1}, {tag: "three", count: 3, rows: 1},
                {tag: "four", count: 4, rows: 2}, {tag: "six", count: 6, rows: 2}]
    }

    function test_tilesTakeAThirdEach(data) {
        const metrics = []
        for (let i = 0; i < data.count; ++i)
            metrics.push({k: "Мачове", v: String(40 + i)})
        const panel = make({metrics: metrics, sections: []})
        const tiles = part(panel, "tiles")
        const results = part(panel, "results")
        verify(tiles.visible)
        const first = tiles.children[0]
        fuzzyCompare(first.width, (results.width - 16) / 3, 1e-9)
        compare(first.x, 0)
        compare(tiles.height, data.rows * 54 + (data.rows - 1) * 8)
        compare(part(first, "v").text, "40")
    }

    function test_sectionsWithoutTilesStartAtTheTop() {
        const panel = make({metrics: [], sections: [{h: "Цел", note: "", items: [item("текст")]}]})
        verify(!part(panel, "tiles").visible)
        compare(sectionBlock(panel, 0).mapToItem(part(panel, "results"), 0, 0).y, 0)
    }

    function test_headingLine_data() {
        return [
            {tag: "none", h: "", note: "", shown: false},
            {tag: "note only", h: "", note: "след кръг 1", shown: true},
            {tag: "heading", h: "Elo класиране", note: "след кръг 1", shown: true}
        ]
    }

    function test_headingLine(data) {
        const panel = make({sections: [{h: data.h, note: data.note, items: [item("H9")]}]})
        const section = sectionBlock(panel, 0)
        const line = part(section, "headingLine")
        compare(line.visible, data.shown)
        compare(part(section, "heading").text, data.h.toUpperCase())
        const box = part(section, "itemsBox")
        compare(box.y, data.shown ? 16 + 8 : 0)
        const note = part(section, "note")
        compare(note.x + note.width, section.width - 2)
    }

    function test_emptySectionTakesNoRoom() {
        const panel = make({metrics: [{k: "Мачове", v: "40"}],
                            sections: [{h: "", note: "", items: []}, {h: "Цел", note: "", items: [item("т")]}]})
        verify(!sectionBlock(panel, 0).visible)
        compare(sectionBlock(panel, 1).mapToItem(part(panel, "results"), 0, 0).y, 54 + 18)
    }

    function test_tableColumnWidths_data() {
        return [
            {tag: "one", columns: ["Стойност"], first: 1, other: 0},
            {tag: "two", columns: ["Поле", "Стойност"], first: 0.5, other: 0.5},
            {tag: "three", columns: ["Кандидат", "Elo", "Победи"], first: 0.42, other: 0.29},
            {tag: "four", columns: ["Кандидат", "Elo", "Победи", "Загуби"], first: 0.42, other: 0.58 / 3},
            {tag: "numbers first", columns: ["остров", "клъстери", "програми", "най-добра оценка"], first: 0.25,
             other: 0.25, numbered: true}
        ]
    }

    function test_tableColumnWidths(data) {
        const row = data.columns.map((c, i) => i === 0 && !data.numbered ? "H1" : 1200 + i)
        const panel = make({sections: [{h: "Класиране", note: "", items: [],
                                        table: {columns: data.columns, rows: [row, row]}}]})
        const section = sectionBlock(panel, 0)
        const tableCol = part(section, "tableCol")
        const w = tableCol.width
        fuzzyCompare(tableCol.firstWidth, data.first * w, 1e-9)
        fuzzyCompare(tableCol.otherWidth, data.other * w, 1e-9)
        const head = part(section, "headRow")
        compare(head.children.length - 1, data.columns.length) // and its repeater
        fuzzyCompare(head.children[0].width, data.first * w, 1e-9)
        // A number is shown as its text, in tabular figures past the first column.
        const cells = part(section, "cells")
        if (data.columns.length > 1) {
            compare(cells.children[1].text, "1201")
            verify(cells.children[1].tabular)
        }
        verify(!cells.children[0].tabular)
        verify(!part(section, "itemsBox").visible)
        // Every header is whole: a long one takes a second line.
        for (let i = 0; i < data.columns.length; ++i)
            verify(!head.children[i].truncated, data.columns[i])
    }

    FontMetrics {
        id: cellMetrics
        font.family: Theme.fontTabular
        font.pointSize: 12.5 * Theme.pt
    }

    // What a table column cannot do without: the widest piece between
    // ordinary spaces, a number whole with its groups and unit however long,
    // a word no wider than the cap (a longer one breaks anywhere).
    function test_widestPieces_data() {
        const nbsp = "\u00a0"
        return [
            {tag: "sum with its unit", text: "1" + nbsp + "234" + nbsp + "567" + nbsp + "лв.", piece: "1" + nbsp + "234" + nbsp + "567" + nbsp + "лв.", cap: 20},
            {tag: "signed number", text: "−0,2" + nbsp + "T₀ за месец", piece: "−0,2" + nbsp + "T₀", cap: 200},
            {tag: "plus-minus", text: "±0,05 разлика", piece: "±0,05", cap: 10},
            {tag: "long word", text: "Hochleistungsbelebungsverfahren и пуск", piece: "Hochleistungsbelebungsverfahren", cap: 60, capped: true},
            {tag: "words apart", text: "засаждане с утайка", piece: "засаждане", cap: 500},
            {tag: "empty", text: "", piece: "", cap: 100}
        ]
    }

    function test_widestPieces(data) {
        const widths = TextPieces.widest([data.text], Theme.fontTabular, 12.5 * Theme.pt, Font.Normal, data.cap)
        compare(widths.length, 1)
        const width = cellMetrics.advanceWidth(data.piece)
        fuzzyCompare(widths[0], data.capped ? Math.min(width, data.cap) : width, 0.01)
        if (data.cap < 100)
            verify(width > data.cap, "the piece fits its cap: the case shows nothing")
    }

    function test_tableRowsLinesAndEmptyTable() {
        const panel = make({sections: [
            {h: "", note: "", items: [item("след таблицата")],
             table: {columns: ["Поле", "Стойност"], rows: [["а", "1"], ["б", "2"]]}},
            {h: "", note: "", items: [], table: {columns: ["Поле"], rows: []}}]})
        const full = sectionBlock(panel, 0)
        const lines = findChild(full, "bodyRows")
        compare(lines.count, 2)
        verify(part(lines.itemAt(0), "rowLine").visible)
        verify(!part(lines.itemAt(1), "rowLine").visible)
        // The table comes first, the items 8 below it.
        const table = part(full, "table")
        compare(part(full, "itemsBox").y, table.y + table.height + 8)
        const empty = sectionBlock(panel, 1)
        compare(findChild(empty, "bodyRows").count, 0)
        compare(part(empty, "table").height, part(empty, "headBand").height + 2)
    }

    function test_itemRowLayout() {
        const panel = make({sections: [{h: "", note: "", items: [
            item("Основен ред"), item("Вложен", {lvl: 2}), item("Отпаднал", {cut: true, bold: true, tag: "отрязан",
                                                                        tone: "cut", val: "1102"})]}]})
        const rows = rowsOf(sectionBlock(panel, 0))
        compare(rows.length, 3)
        verify(!shownPart(rows[0], "marker"))
        compare(part(rows[0], "t").mapToItem(rows[0], 0, 0).x, 12)
        verify(part(rows[1], "marker").visible)
        compare(part(rows[1], "marker").mapToItem(rows[1], 0, 0).x, 44)
        const cut = part(rows[2], "t")
        compare(cut.color, Theme.faint)
        verify(cut.font.strikeout)
        compare(cut.font.weight, Font.DemiBold)
        compare(part(rows[2], "tag").color, Theme.cutBg)
        compare(part(rows[2], "tag").fg, Theme.muted2)
        compare(part(rows[2], "val").text, "1102")
        verify(rows[0].height >= 37)
        verify(part(rows[0], "separator").visible)
        verify(!part(rows[2], "separator").visible)
    }

    function test_wrappedTextGrowsTheRowAndKeepsTheTagOnTop() {
        const longText = "Много дълъг ред с резултат, който със сигурност ще се пренесе на няколко реда в панела"
        const panel = make({sections: [{h: "", note: "", items: [item(longText, {tag: "PDF", tone: "ok"})]}]})
        const row = rowsOf(sectionBlock(panel, 0))[0]
        verify(part(row, "t").lineCount > 1)
        tryVerify(() => row.height > 37)
        compare(part(row, "tag").mapToItem(row, 0, 0).y, 9)
    }

    function test_linksOpenOnlyForAllowedSchemes_data() {
        return [
            {tag: "https", url: "https://openalex.org/W1", linked: true},
            {tag: "http", url: "http://example.org/a", linked: true},
            {tag: "attachment", url: "file:///tmp/статия.pdf", linked: true},
            {tag: "refused by the row", url: "file:///etc/passwd", canOpen: false, linked: false},
            {tag: "script", url: "javascript:alert(1)", linked: false},
            {tag: "data", url: "data:text/html,<b>x</b>", linked: false},
            {tag: "own scheme", url: "qx://run", linked: false},
            {tag: "none", url: "", linked: false}
        ]
    }

    function test_linksOpenOnlyForAllowedSchemes(data) {
        const extra = {url: data.url, tag: "PDF", tone: "ok", val: "12"}
        if (data.canOpen !== undefined)
            extra.canOpen = data.canOpen
        const panel = make({sections: [{h: "", note: "", items: [item("Труд", extra)]}]})
        const row = rowsOf(sectionBlock(panel, 0))[0]
        compare(row.linked, data.linked)
        compare(shownPart(row, "linkMark"), data.linked)
        // A click on the tag counts as a click on the row.
        const tag = part(row, "tag")
        mouseClick(tag)
        compare(openedUrls.urls, data.linked ? [data.url] : [])
    }

    function test_linkedRowHover() {
        const panel = make({sections: [{h: "", note: "", items: [
            item("Труд", {url: "https://openalex.org/W1", icon: "download"}),
            item("Отпаднал труд", {url: "https://openalex.org/W2", cut: true})]}]})
        const rows = rowsOf(sectionBlock(panel, 0))
        compare(part(rows[0], "linkMark").name, "download")
        compare(part(rows[1], "linkMark").name, "open_in_new")
        mouseMove(rows[0], 100, 15)
        tryVerify(() => rows[0].hovered)
        verify(part(rows[0], "hoverBg").visible)
        compare(part(rows[0], "t").color, Theme.primary)
        compare(part(rows[0], "linkMark").color, Theme.primary)
        mouseMove(rows[1], 100, 15)
        tryVerify(() => rows[1].hovered)
        compare(part(rows[1], "t").color, Theme.faint)
        verify(part(rows[1], "hoverBg").visible)
    }

    // A typeset row is still the row: struck out and faint when cut, and,
    // when linked, coloured under the pointer and opened by a click on its
    // text.
    function test_rowWithAFormula() {
        const panel = make({sections: [{h: "", note: "", items: [
            item("Труд за $\\alpha$-синуклеин", {url: "https://openalex.org/W1", tag: "PDF", tone: "ok"}),
            item("Отпаднала със $\\sigma^2 = 0.4$", {cut: true, bold: true})]}]})
        const rows = rowsOf(sectionBlock(panel, 0))
        const linked = part(rows[0], "t")
        compare(linked.textFormat, TextEdit.RichText)
        compare(linked.color, Theme.text)
        mouseMove(linked, 20, 8)
        tryVerify(() => rows[0].hovered)
        compare(linked.color, Theme.primary)
        mouseClick(linked, 20, 8)
        compare(openedUrls.urls, ["https://openalex.org/W1"])
        compare(linked.selectedText, "")
        const cut = part(rows[1], "t")
        compare(cut.textFormat, TextEdit.RichText)
        compare(cut.color, Theme.faint)
        verify(cut.font.strikeout)
        compare(cut.font.weight, Font.DemiBold)
    }

    // Rows as models fill them, each of which once ran out of the panel or
    // squeezed its text: they stay inside at the narrowest panel and the
    // default one, the text keeps most of the row, nothing breaks a number.
    readonly property string wideInline: "Скорост: $r_N = \\mu_{max} \\frac{S_{NH}}{K_{NH} + S_{NH}} \\cdot "
        + "\\frac{S_O}{K_O + S_O} \\cdot \\theta^{T-20} \\cdot X_A \\cdot \\left(1 - \\frac{S_{NO}}{K_I}\\right) "
        + "\\cdot \\left(1 - \\frac{S_{NO_2}}{K_{I,2}}\\right) \\cdot \\left(1 - \\frac{S_{NO_3}}{K_{I,3}}\\right) "
        + "\\cdot \\left(1 + \\frac{S_{PO_4}}{K_{P}}\\right)^{-1} \\cdot e^{-k_d (T - 20)}$ (H10)"
    readonly property string wideDisplay: "Очаквано: $$\\Delta T = \\sum_{i=1}^{n} \\left(t_i^{\\mathrm{start}} - "
        + "t_i^{\\mathrm{plan}}\\right) \\approx 0.2\\,T_0 + 0.05\\,T_1 + 0.01\\,T_2 + 0.003\\,T_3 + 0.001\\,T_4 + 0.0005\\,T_5 + 0.0001\\,T_6$$"

    function test_rowsStayInsideThePanel_data() {
        const rows = [
            {tag: "long tag", item: item("Aim 1 · Ранен пуск на едната линия на биостъпалото като пилотен модул (H9)",
                                         {tag: "изисква потвърждение от лабораторията на ПСОВ", tone: "warn"})},
            {tag: "tag and value", item: item("Нитрификацията се установява преди пълния пуск на станцията",
                                              {tag: "проверено в два независими опита", tone: "info",
                                               val: "0,82 ± 0,05", lvl: 1})},
            {tag: "unbroken word", item: item("Файл: obzor_cikal_1_rezultati_ot_pilotnata_liniya_na_biostapaloto.csv",
                                              {sub: "Hochleistungsbelebungsverfahrensoptimierungsparameterkonfiguration"})},
            {tag: "DOI link", item: item("https://doi.org/10.1016/j.watres.2021.117234",
                                         {url: "https://doi.org/10.1016/j.watres.2021.117234", tag: "свободна",
                                          tone: "ok", val: "128", sub: "10.1016/j.biortech.2020.123456789"})},
            {tag: "long tag on a link", item: item("Low-temperature nitrification start-up in activated sludge",
                                                   {url: "https://openalex.org/W1", tone: "ok",
                                                    tag: "свободна версия от хранилището на университета в Делфт"})},
            {tag: "file URL", item: item("file:///home/scientist/.local/share/QX/Velmora/output/pilotna-liniya/"
                                         + "obzor_cikal_1.md", {tag: "файл", tone: "info"})},
            {tag: "wide formula", item: item(wideInline, {sub: wideDisplay, bold: true}), formula: true}
        ]
        const out = []
        for (const width of [300, 380]) {
            for (const row of rows)
                out.push(Object.assign({}, row, {tag: row.tag + ", " + width, width: width}))
        }
        return out
    }

    function test_rowsStayInsideThePanel(data) {
        const panel = make({sections: [{h: "Specific Aims", note: "", items: [data.item]}]}, [], {width: data.width})
        waitForRendering(panel)
        const row = rowsOf(sectionBlock(panel, 0))[0]
        const left = row.mapToItem(null, 0, 0).x
        const right = row.mapToItem(null, row.width, 0).x
        verify(left >= panel.mapToItem(null, 0, 0).x && right <= panel.mapToItem(null, panel.width, 0).x)
        // The row's content, 12 in from either side.
        const content = part(row, "textCol").parent
        compare(Inside.leaks(content, left + 12, right - 12), [])

        // The text keeps most of the row; what stands right of it starts
        // right of it, inside the row, and at its top.
        const title = part(row, "textCol")
        const room = content.width - title.x
        verify(title.width >= 0.5 * room, title.width + " of " + room)
        const textRight = title.mapToItem(null, title.width, 0).x
        const pieces = ["tag", "val", "linkMark"].map(name => part(row, name)).filter(piece => piece && piece.visible)
        for (const piece of pieces) {
            verify(piece.mapToItem(null, 0, 0).x >= textRight + 8 - 0.5, piece.objectName + " lies over the text")
            for (const other of pieces)
                verify(other === piece || !Inside.overlap(piece, other), piece.objectName + " lies over " + other.objectName)
            verify(piece.mapToItem(row, 0, piece.height).y <= row.height - 9 + 0.5, piece.objectName + " leaves the row")
        }
        if (pieces.length > 0)
            compare(Math.min(...pieces.map(piece => piece.mapToItem(row, 0, 0).y)), 9)
        // A long tag keeps its whole text: on its lines, or as its tip.
        const tag = part(row, "tag")
        if (tag.visible) {
            compare(tag.Accessible.name, data.item.tag)
            verify(findChild(tag, "label").contentWidth > 0, "the tag shows no text")
            if (tag.truncated) {
                compare(tag.tip, data.item.tag)
                mouseMove(tag, 4, 4)
                tryVerify(() => tag.tipShown)
            }
        }
        const val = part(row, "val")
        if (val.visible)
            compare(val.lineCount, 1, "the value " + val.text + " is broken")

        if (data.formula) {
            // Typeset no smaller than 0.7 of the text; what is still wider
            // than the row scrolls sideways inside it.
            for (const [name, size] of [["t", 13], ["sub", 11.5]]) {
                const text = part(row, name)
                const sizes = Inside.formulaSizes(text)
                verify(sizes.length > 0, name)
                for (const s of sizes)
                    verify(s >= 0.7 * size - 1e-9, name + ": a formula at " + s + " px for text at " + size)
                const scroll = part(row, name + "Scroll")
                verify(scroll.contentWidth > scroll.width, name + " fits, the case shows nothing")
                verify(part(scroll, "sideBar").visible)
                verify(part(scroll, "sideBar").y >= text.height - 0.5, "the bar lies over the text")
                const before = scroll.contentX
                scroll.contentX = scroll.contentWidth - scroll.width
                verify(scroll.contentX > before)
            }
        }
    }

    // A six-column table of sums: no column breaks a number, and the table,
    // wider than the panel then, scrolls sideways inside its box.
    function test_wideTableOfSums_data() {
        return [{tag: "300", width: 300}, {tag: "380", width: 380}]
    }

    function test_wideTableOfSums(data) {
        const columns = ["Вариант", "Капитал", "Експлоатация", "Срок", "Риск", "Ефект"]
        const rows = [["Пилотна линия", "123 456 лв.", "12 300 лв.", "4 седм.", "нисък", "−0,2 T₀"],
                      ["Засаждане с утайка от действаща станция", "48 900 лв.", "7 450 лв.", "3 седм.", "среден",
                       "−0,1 T₀"],
                      ["Буфери пред монтажа", "1 234 567 лв.", "98 000 лв.", "10 седм.", "висок", "−0,3 T₀"]]
        const panel = make({sections: [{h: "Разходи", note: "6 колони", items: [],
                                        table: {columns: columns, rows: rows}}]}, [], {width: data.width})
        waitForRendering(panel)
        const section = sectionBlock(panel, 0)
        const table = part(section, "table")
        const left = table.mapToItem(null, 0, 0).x
        const right = table.mapToItem(null, table.width, 0).x
        verify(left >= panel.mapToItem(null, 0, 0).x && right <= panel.mapToItem(null, panel.width, 0).x)
        compare(Inside.leaks(table, left, right), [])
        const bodyRows = part(table, "bodyRows")
        for (let r = 0; r < bodyRows.count; ++r) {
            const cells = kids(part(bodyRows.itemAt(r), "cells")).filter(c => c.hasOwnProperty("lineCount"))
            compare(cells.length, 6)
            for (let c = 1; c < 6; ++c)
                compare(cells[c].lineCount, 1, "„" + rows[r][c] + "“ is broken")
            // The text shown is the cell's, spaces apart.
            compare(cells[1].text.replace(/\u00a0/g, " "), rows[r][1])
        }
        const scroll = part(table, "tableScroll")
        verify(scroll.contentWidth > scroll.width)
        verify(part(scroll, "sideBar").visible)
        scroll.contentX = scroll.contentWidth - scroll.width
        verify(scroll.contentX > 0)
    }

    // Over a formula or a table that scrolls sideways, a sideways turn of
    // the wheel moves it across, an up or down turn still scrolls the panel.
    function test_wheelOverWideContent() {
        const many = [item(wideInline, {sub: wideDisplay})]
        for (let i = 0; i < 20; ++i)
            many.push(item("Рецензент " + (i + 1), {sub: "Планът на опита е ясен."}))
        const panel = make({sections: [
            {h: "", note: "", items: [], table: {columns: ["Вариант", "Капитал", "Експлоатация", "Срок", "Риск",
                                                         "Ефект"],
                                                 rows: [["Пилотна линия", "123 456 лв.", "12 300 лв.", "4 седм.",
                                                         "нисък", "−0,2 T₀"]]}},
            {h: "", note: "", items: many}]}, [], {width: 300, height: 600})
        waitForRendering(panel)
        const scroll = part(panel, "scroll")
        const formula = part(rowsOf(sectionBlock(panel, 1))[0], "tScroll")
        const table = part(sectionBlock(panel, 0), "tableScroll")
        for (const wide of [formula, table]) {
            verify(wide.contentWidth > wide.width)
            scroll.contentY = 0
            wide.contentX = 0
            mouseWheel(wide, wide.width / 2, 5, -120, 0)
            verify(wide.contentX > 0, wide.objectName + " does not move across")
            compare(scroll.contentY, 0)
            mouseWheel(wide, wide.width / 2, 5, 0, -120)
            verify(scroll.contentY > 0, "the panel does not scroll over " + wide.objectName)
        }
    }

    // Tab reaches the scrolling area after the header's controls; there
    // the arrows, the page keys, Home and End scroll it.
    function test_panelScrollsByKeys() {
        const many = []
        for (let i = 0; i < 30; ++i)
            many.push(item("Рецензент " + (i + 1) + " · методология", {sub: "Планът на опита е ясен."}))
        const panel = make({sections: [{h: "Рецензии", note: "", items: many}]}, [], {height: 500})
        waitForRendering(panel)
        const scroll = part(panel, "scroll")
        verify(scroll.contentHeight > scroll.height)
        part(panel, "close").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 4 && !scroll.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(scroll.activeFocus, "Tab does not reach the results")
        verify(part(panel, "scrollRing").visible)
        compare(scroll.contentY, 0)
        keyClick(Qt.Key_Down)
        verify(scroll.contentY > 0)
        const line = scroll.contentY
        keyClick(Qt.Key_PageDown)
        verify(scroll.contentY > line + scroll.height / 2)
        keyClick(Qt.Key_End)
        fuzzyCompare(scroll.contentY, scroll.contentHeight - scroll.height, 0.5)
        keyClick(Qt.Key_PageUp)
        verify(scroll.contentY < scroll.contentHeight - scroll.height - scroll.height / 2)
        keyClick(Qt.Key_Home)
        compare(scroll.contentY, 0)
        keyClick(Qt.Key_Up)
        compare(scroll.contentY, 0)
        // Escape still closes the panel from there.
        spy.clear()
        spy.target = panel
        spy.signalName = "closeRequested"
        keyClick(Qt.Key_Escape)
        compare(spy.count, 1)
    }

    // From the header's controls to the scrolling area, by Tab.
    function tabToScroll(panel) {
        const scroll = part(panel, "scroll")
        part(panel, "close").forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 4 && !scroll.activeFocus; ++i)
            keyClick(Qt.Key_Tab)
        verify(scroll.activeFocus, "Tab does not reach the results")
        return scroll
    }

    function holds(ancestor, item) {
        for (let at = item; at; at = at.parent) {
            if (at === ancestor)
                return true
        }
        return false
    }

    // "" when the one ring shown is `item`'s, lies whole inside every clip
    // above it and is drawn on all four sides (unless a tip lies over it).
    function ringOf(panel, item, tipped) {
        const rings = FocusRings.shown(panel)
        if (rings.length !== 1)
            return rings.length + " rings show"
        const ring = rings[0]
        if (!holds(item, ring))
            return "the ring shown is not the focused item's"
        for (let p = ring.parent; p && p !== panel; p = p.parent) {
            const r = ring.mapToItem(p, 0, 0, ring.width, ring.height)
            if (p.clip && (r.x < -0.5 || r.y < -0.5 || r.x + r.width > p.width + 0.5 || r.y + r.height > p.height + 0.5))
                return "the ring is cut by " + (p.objectName || String(p))
        }
        if (tipped)
            return ""
        return FocusRings.drawnWhole(grabImage(panel), panel, ring)
    }

    // The rows a keyboard user needs, at the narrowest panel and the
    // default one: a row with a link, with a tag cut short or with a text
    // wider than the row is a row of the panel's walk (Tab from the
    // scrolling area reaches the first one); Enter and Space open its link
    // as a click does, Left, Right, Home and End move its wide text across,
    // a tag cut short shows its whole text. A row with nothing of these,
    // or with a link the row may not open, is passed by.
    readonly property string longTag: "свободна версия от хранилището на университета в Делфт, достъпна след регистрация"

    function test_rowsForTheKeys_data() {
        const doi = "https://doi.org/10.1016/j.watres.2021.117234"
        const rows = [
            {tag: "DOI link", item: item("Low-temperature nitrification start-up in activated sludge",
                                         {url: doi, sub: doi, tag: "свободна", tone: "ok", val: "128"}),
             stop: true, opens: doi},
            {tag: "attached file", item: item("obzor_cikal_1.md", {url: "file:///tmp/obzor_cikal_1.md", tag: "файл",
                                                                  tone: "info", sub: "4,2 KiB"}),
             stop: true, opens: "file:///tmp/obzor_cikal_1.md"},
            {tag: "link the row may not open", item: item("Файл извън сесията", {url: "file:///etc/passwd", canOpen: false}),
             stop: false},
            {tag: "script address", item: item("Връзка", {url: "javascript:alert(1)"}), stop: false},
            {tag: "tag cut short", item: item("Aim 1 · Ранен пуск на едната линия на биостъпалото (H9)",
                                              {tag: longTag, tone: "warn", bold: true}),
             stop: true, tip: longTag},
            {tag: "tag cut short on a link", item: item("Nitrification kinetics at 8 °C", {url: doi, tag: longTag,
                                                                                          tone: "ok"}),
             stop: true, tip: longTag, opens: doi},
            {tag: "wide formulas", item: item(wideInline, {sub: wideDisplay}), stop: true, wide: ["t", "sub"]},
            {tag: "wide formula on a link", item: item(wideInline, {url: "https://openalex.org/W1"}), stop: true,
             wide: ["t"], opens: "https://openalex.org/W1"},
            {tag: "nothing for the keys", item: item("Рецензент 1 · методология",
                                                     {sub: "Планът на опита е ясен.", tag: "ревизия", tone: "warn"}),
             stop: false}
        ]
        const out = []
        for (const width of [300, 380]) {
            for (const row of rows)
                out.push(Object.assign({}, row, {tag: row.tag + ", " + width, width: width}))
        }
        return out
    }

    function test_rowsForTheKeys(data) {
        const panel = make({sections: [{h: "Литература", note: "", items: [
            item("Обзор на литературата"), data.item, item("Последен ред")]}]}, [], {width: data.width})
        waitForRendering(panel)
        const results = part(panel, "results")
        const row = rowsOf(sectionBlock(panel, 0))[1]
        compare(row.keyRow, data.stop)
        const scroll = tabToScroll(panel)
        keyClick(Qt.Key_Tab)
        if (!data.stop) {
            verify(!holds(results, testCase.Window.activeFocusItem), "Tab stops inside the results")
            keyClick(Qt.Key_Backtab)
            verify(scroll.activeFocus)
            keyClick(Qt.Key_Return)
            compare(openedUrls.urls, [])
            return
        }
        verify(row.activeFocus, "Tab does not reach the row")
        compare(ringOf(panel, row, data.tip !== undefined), "")
        compare(row.Accessible.name, data.item.t)
        for (const key of [Qt.Key_Return, Qt.Key_Space])
            keyClick(key)
        compare(openedUrls.urls, data.opens ? [data.opens, data.opens] : [])
        if (data.opens) {
            compare(row.Accessible.role, Accessible.Link)
            compare(part(row, "t").color, Theme.primary)
            verify(part(row, "hoverBg").visible)
        }
        const tag = part(row, "tag")
        if (data.tip) {
            verify(tag.truncated, "the tag shows whole: the case shows nothing")
            tryVerify(() => tag.tipShown, 1000, "the tag's whole text does not show")
            compare(tag.tip, data.tip)
        }
        for (const name of data.wide ?? []) {
            const text = part(row, name + "Scroll")
            verify(text.overflows, name + " fits: the case shows nothing")
            const last = text.contentWidth - text.width
            keyClick(Qt.Key_End)
            fuzzyCompare(text.contentX, last, 0.5)
            keyClick(Qt.Key_Left)
            verify(text.contentX < last - 1, name + " does not move back")
            keyClick(Qt.Key_Home)
            compare(text.contentX, 0)
            keyClick(Qt.Key_Right)
            verify(text.contentX > 0, name + " does not move across")
            keyClick(Qt.Key_Home)
            // The row keeps the keys and its ring; the panel stays put.
            verify(row.activeFocus)
            compare(scroll.contentY, 0)
        }
        // Tab goes on out of the panel's results, Shift+Tab back to the area.
        keyClick(Qt.Key_Tab)
        verify(!holds(results, testCase.Window.activeFocusItem), "Tab stays among the rows")
        if (data.tip)
            tryVerify(() => !tag.tipShown, 1000, "the tag's text stays after the keys left")
        part(panel, "close").forceActiveFocus(Qt.TabFocusReason)
        tabToScroll(panel)
        keyClick(Qt.Key_Tab)
        verify(row.activeFocus)
        keyClick(Qt.Key_Backtab)
        verify(scroll.activeFocus, "Shift+Tab does not go back to the area")
    }

    // A table of sums wider than the panel, between two linked rows: Tab
    // reaches the first row, Down the table, which shows its ring; Right
    // brings its last column into view a step at a time, Home and End go
    // to its ends; Down goes on to the next row, Up back, Tab out.
    // Home and End on a row of the walk go to its first and last rows, and
    // the row with the keys stays in sight, its ring with it; a row with
    // wide text takes them for its text instead (test_rowsForTheKeys).
    function test_homeAndEndWalkTheLinkRows() {
        const rows = []
        for (let i = 0; i < 24; ++i) {
            const doi = "https://doi.org/10.1016/j.watres.2021." + (117200 + i)
            rows.push(item("Nitrification start-up at low temperature, study " + (i + 1), {url: doi, sub: doi}))
        }
        const panel = make({sections: [{h: "Литература", note: "", items: rows}]}, [], {height: 420})
        waitForRendering(panel)
        const scroll = tabToScroll(panel)
        verify(scroll.contentHeight > 2 * scroll.height, "the rows fit: the case shows nothing")
        keyClick(Qt.Key_Tab)
        const links = rowsOf(sectionBlock(panel, 0))
        verify(links[0].activeFocus, "Tab does not reach the first link row")
        const inSight = row => {
            const r = row.mapToItem(scroll, 0, 0, row.width, row.height)
            return r.y >= -0.5 && r.y + r.height <= scroll.height + 0.5
        }
        keyClick(Qt.Key_End)
        verify(links[links.length - 1].activeFocus, "End does not go to the last row")
        tryVerify(() => inSight(links[links.length - 1]), 1000, "the last row is out of sight")
        compare(ringOf(panel, links[links.length - 1], false), "")
        keyClick(Qt.Key_Up)
        verify(links[links.length - 2].activeFocus)
        keyClick(Qt.Key_Home)
        verify(links[0].activeFocus, "Home does not go to the first row")
        tryVerify(() => inSight(links[0]), 1000, "the first row is out of sight")
        keyClick(Qt.Key_Return)
        compare(openedUrls.urls, [rows[0].url])
    }

    function test_wideTableByKeys_data() {
        return [{tag: "300", width: 300}, {tag: "380", width: 380}]
    }

    function test_wideTableByKeys(data) {
        const columns = ["Вариант", "Капитал", "Експлоатация", "Срок", "Риск", "Ефект"]
        const rows = [["Пилотна линия", "123 456 лв.", "12 300 лв.", "4 седм.", "нисък", "−0,2 T₀"],
                      ["Буфери пред монтажа", "1 234 567 лв.", "98 000 лв.", "10 седм.", "висок", "−0,3 T₀"]]
        const panel = make({sections: [
            {h: "Литература", note: "", items: [item("Труд 1", {url: "https://openalex.org/W1"})]},
            {h: "Разходи", note: "6 колони", items: [], table: {columns: columns, rows: rows}},
            {h: "Още", note: "", items: [item("Труд 2", {url: "https://openalex.org/W2"})]}]}, [],
            {width: data.width, height: 400})
        waitForRendering(panel)
        const first = rowsOf(sectionBlock(panel, 0))[0]
        const after = rowsOf(sectionBlock(panel, 2))[0]
        const table = part(sectionBlock(panel, 1), "tableScroll")
        verify(table.overflows)
        verify(table.keyRow)
        tabToScroll(panel)
        keyClick(Qt.Key_Tab)
        verify(first.activeFocus)
        keyClick(Qt.Key_Down)
        verify(table.activeFocus, "Down does not reach the table")
        compare(ringOf(panel, table), "")
        // The header of the last column, whole in the table's view.
        const lastHead = part(table, "headRow").children[columns.length - 1]
        compare(lastHead.text, "Ефект")
        const inView = () => {
            const left = lastHead.mapToItem(table, 0, 0).x
            return left >= -0.5 && left + lastHead.width <= table.width + 0.5
        }
        verify(!inView(), "the last column shows already: the case shows nothing")
        let steps = 0
        for (; steps < 30 && !inView(); ++steps)
            keyClick(Qt.Key_Right)
        verify(inView(), "Right does not bring the last column into view")
        verify(steps > 1, "one step crosses the whole table")
        fuzzyCompare(table.contentX, table.contentWidth - table.width, 0.5)
        keyClick(Qt.Key_Right)
        fuzzyCompare(table.contentX, table.contentWidth - table.width, 0.5)
        keyClick(Qt.Key_Home)
        compare(table.contentX, 0)
        keyClick(Qt.Key_End)
        verify(inView())
        compare(ringOf(panel, table), "")
        keyClick(Qt.Key_Down)
        verify(after.activeFocus, "Down does not go on from the table")
        keyClick(Qt.Key_Up)
        verify(table.activeFocus)
        keyClick(Qt.Key_Up)
        verify(first.activeFocus)
        keyClick(Qt.Key_Up)
        verify(first.activeFocus, "Up goes past the first row")
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Tab)
        verify(!holds(part(panel, "results"), testCase.Window.activeFocusItem), "Tab stays among the rows")
    }

    // An answer whose formula is wider than its card: Tab reaches the
    // formula after the card's button, with its ring whole; Right, End and
    // Home move it across. One that fits is passed by.
    function test_answerFormulaByKeys() {
        const panel = make({}, [{label: "Отговор 1", time: "10:28", text: "Кратко: $E = mc^2$."},
                                {label: "Отговор 2", time: "10:30", text: "Очаквано:\n\n" + wideDisplay.slice(10)}],
                           {width: 300})
        panel.tab = "ans"
        waitForRendering(panel)
        const cards = kids(part(panel, "answersCol")).filter(child => child.hasOwnProperty("answer"))
        compare(cards.length, 2)
        const narrow = part(cards[0], "textScroll")
        const wide = part(cards[1], "textScroll")
        verify(!narrow.overflows)
        verify(wide.overflows, "the formula fits: the case shows nothing")
        tabToScroll(panel)
        const order = []
        for (let i = 0; i < 4; ++i) {
            keyClick(Qt.Key_Tab)
            order.push(testCase.Window.activeFocusItem)
        }
        compare(order.slice(0, 3), [part(cards[0], "inChat"), part(cards[1], "inChat"), wide])
        keyClick(Qt.Key_Backtab)
        verify(wide.activeFocus)
        compare(ringOf(panel, wide), "")
        keyClick(Qt.Key_Right)
        verify(wide.contentX > 0)
        keyClick(Qt.Key_End)
        fuzzyCompare(wide.contentX, wide.contentWidth - wide.width, 0.5)
        keyClick(Qt.Key_Home)
        compare(wide.contentX, 0)
    }

    function test_answersTab() {
        const panel = make({}, [])
        const tabs = part(panel, "tabs")
        compare(tabs.options[1].label, "Отговори · 0")
        panel.tab = "ans"
        const empty = part(panel, "emptyAnswers")
        verify(empty.visible)
        compare(empty.title, "Още няма отговори от тази стъпка")
        compare(empty.subtitle, "")
        verify(!part(panel, "results").visible)

        answerRows.fill([{label: "Отговор 1", time: "10:28", text: "Elo турнир: **24 мача**."},
                         {label: "Отговор 2", time: "10:30", text: "$E = 1/(1 + 10^{d/400})$"}])
        compare(tabs.options[1].label, "Отговори · 2")
        verify(!empty.visible)
        spy.clear()
        spy.target = panel
        spy.signalName = "openInChat"
        const cards = kids(part(panel, "answersCol")).filter(child => child.hasOwnProperty("answer"))
        compare(cards.length, 2)
        mouseClick(part(cards[0], "inChat"))
        mouseClick(part(cards[1], "inChat"))
        compare(spy.count, 2)
        compare(spy.signalArguments[0][0], "rank")
        compare(spy.signalArguments[1][0], "rank")

        // The next answer adds its card; the others keep theirs, formulas and all.
        answerRows.fill([{label: "Отговор 1", time: "10:28", text: "Elo турнир: **24 мача**."},
                         {label: "Отговор 2", time: "10:30", text: "$E = 1/(1 + 10^{d/400})$"},
                         {label: "Отговор 3", time: "10:41", text: "Нов лидер."}])
        compare(tabs.options[1].label, "Отговори · 3")
        const after = kids(part(panel, "answersCol")).filter(child => child.hasOwnProperty("answer"))
        compare(after.length, 3)
        verify(after.indexOf(cards[0]) >= 0 && after.indexOf(cards[1]) >= 0, "the first cards were made anew")
        verify(after.some(card => part(card, "label").text === "Отговор 3"))
    }

    function test_tabIsKeptWhenTheNodeChanges() {
        const panel = make({title: "Класиране", metrics: [{k: "Мачове", v: "40"}]})
        mouseClick(part(panel, "tabs"), part(panel, "tabs").width * 0.75, 17)
        compare(panel.tab, "ans")
        panel.detail = {title: "Еволюция", empty: true}
        compare(panel.tab, "ans")
        const scroll = part(panel, "scroll")
        compare(scroll.contentHeight, part(panel, "answersCol").height + 40)
        mouseClick(part(panel, "tabs"), part(panel, "tabs").width * 0.25, 17)
        compare(panel.tab, "res")
        compare(scroll.contentHeight, part(panel, "results").height + 40)
    }

    function test_followAndCloseButtons_data() {
        return [
            {tag: "following", following: true, bg: Theme.selected, border: Theme.primaryBorder,
             icon: Theme.primary, tip: "Следва агента — натиснете, за да задържите тази стъпка"},
            {tag: "pinned", following: false, bg: Theme.surface, border: Theme.border, icon: Theme.text3,
             tip: "Задържано — натиснете, за да следвате агента"}
        ]
    }

    function test_followAndCloseButtons(data) {
        const panel = make({}, [], {following: data.following})
        const follow = part(panel, "follow")
        compare(follow.bg, data.bg)
        compare(follow.hoverBg, data.bg)
        compare(follow.borderColor, data.border)
        compare(follow.iconColor, data.icon)
        compare(follow.tip, data.tip)
        spy.clear()
        spy.target = panel
        spy.signalName = "followClicked"
        mouseClick(follow)
        compare(spy.count, 1)
        const close = part(panel, "close")
        compare(close.tip, "Затвори")
        verify(close.hoverBg !== close.bg)
        spy.clear()
        spy.signalName = "closeRequested"
        mouseClick(close)
        compare(spy.count, 1)
    }
}
