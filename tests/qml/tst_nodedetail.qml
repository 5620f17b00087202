import QtQuick
import QtTest
import Velmora
import VelmoraTest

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
        return createTemporaryObject(panelComponent, testCase, Object.assign({detail: detail}, properties ?? {}))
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

    function sectionBlock(panel, index) {
        return part(panel, "sections").itemAt(index)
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
        compare(sectionBlock(panel, 0).y, 0)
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
        compare(sectionBlock(panel, 1).y, 54 + 18)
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
        verify(!part(rows[0], "marker").visible)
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
        compare(part(row, "linkMark").visible, data.linked)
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
