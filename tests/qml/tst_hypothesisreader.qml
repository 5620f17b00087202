import QtQuick
import QtTest
import Velmora
import "TextLines.js" as TextLines

// The reader over a hand-made session: its frame and header, stepping
// through the ranking, the Markdown it copies, following new results, the
// summary and code with the save of code as a script, and the lower
// sections (text, literature, tournament, origin).
TestCase {
    id: testCase
    name: "HypothesisReader"
    width: 1440
    height: 900
    when: windowShown
    visible: true

    ResultsFixtures {
        id: fixtures
    }

    FakeSession {
        id: session
    }

    FakeScripts {
        id: scripts
    }

    Component {
        id: readerComponent

        HypothesisReader {
            source: session
            store: scripts
        }
    }

    SignalSpy {
        id: openScriptSpy
        signalName: "openScript"
    }

    property var reader: null

    function init() {
        session.results = fixtures.builtinResults
        session.entries = fixtures.builtinEntries
        session.overviewText = fixtures.builtinOverview
        session.methodName = ""
        scripts.saved = []
        openedUrls.clear()
        reader = createTemporaryObject(readerComponent, testCase)
        verify(reader)
        openScriptSpy.clear()
        openScriptSpy.target = reader
    }

    function part(name) {
        return findChild(reader.contentItem, name)
    }

    function openAndSettle(id) {
        reader.openHypothesis(id)
        tryCompare(reader, "opened", true)
        waitForItemPolished(part("page"))
    }

    function entry(id, extra) {
        return Object.assign(fixtures.row(id, "Заглавие " + id, 0, 1200, { statusLabel: "", origin: "" }),
                             { demo: false }, extra || {})
    }

    function useEntries(map) {
        session.entries = map
    }

    function test_frameAt1440() {
        openAndSettle("H9")
        compare(reader.width, 920)
        compare(reader.height, 844)
        compare(reader.x, (1440 - 920) / 2)
        compare(part("bar").height, 56)
        const page = part("page")
        compare(page.width, 760)
        compare(page.x, 80)
        compare(page.y, 26)
        compare(part("scroll").y, 56)
        compare(part("scroll").height, 844 - 56 - 8)
    }

    function test_frameAtSmallerWindows_data() {
        return [
            { tag: "minimum window", w: 1000, h: 640, popupW: 920, popupH: 584, pageW: 760, pageX: 80 },
            { tag: "overlay 900", w: 900, h: 640, popupW: 836, popupH: 584, pageW: 760, pageX: 38 },
            { tag: "overlay 800", w: 800, h: 600, popupW: 736, popupH: 544, pageW: 680, pageX: 28 }
        ]
    }

    function test_frameAtSmallerWindows(data) {
        const window = testCase.Window.window
        const oldW = window.width
        const oldH = window.height
        window.width = data.w
        window.height = data.h
        openAndSettle("H9")
        compare(reader.width, data.popupW)
        compare(reader.height, data.popupH)
        compare(part("page").width, data.pageW)
        compare(part("page").x, data.pageX)
        window.width = oldW
        window.height = oldH
    }

    function test_headerOfRankedEntry() {
        openAndSettle("H10")
        const badge = part("rankBadge")
        verify(badge.visible)
        verify(Qt.colorEqual(badge.color, Theme.primary))
        compare(part("idLine").text, "H10  ·  3 от 7")
        const tag = part("verdictTag")
        compare(tag.text, "за доработка")
        verify(Qt.colorEqual(tag.color, Theme.warnBg))
        verify(Qt.colorEqual(tag.fg, Theme.warnFg))
        verify(!part("overviewTitle").visible)
        verify(part("previous").visible)
    }

    function test_badgeAndTag_data() {
        return [
            { tag: "rank 3", extra: { rank: 3 }, badge: Theme.primary, badgeText: "white", tagText: "" },
            { tag: "rank 4", extra: { rank: 4 }, badge: Theme.track, badgeText: Theme.text3, tagText: "" },
            { tag: "merged accepted", extra: { rank: 0, status: "merged", statusLabel: "слята", verdict: "accept",
                                               verdictLabel: "приета" }, tagText: "слята", tagBg: Theme.okBg,
              tagFg: Theme.okFg },
            { tag: "rejected", extra: { rank: 0, status: "rejected", statusLabel: "отхвърлена" },
              tagText: "отхвърлена", tagBg: Theme.errBg, tagFg: Theme.errFg },
            { tag: "waiting", extra: { rank: 5, status: "new", statusLabel: "чака рецензия" },
              badge: Theme.track, badgeText: Theme.text3, tagText: "чака рецензия", tagBg: Theme.cutBg,
              tagFg: Theme.muted }
        ]
    }

    function test_badgeAndTag(data) {
        useEntries({ X: entry("X", data.extra) })
        openAndSettle("X")
        const badge = part("rankBadge")
        compare(badge.visible, data.badge !== undefined)
        if (data.badge !== undefined) {
            verify(Qt.colorEqual(badge.color, data.badge))
            verify(Qt.colorEqual(badge.children[0].color, data.badgeText))
        }
        const tag = part("verdictTag")
        compare(tag.visible, data.tagText !== "")
        compare(tag.text, data.tagText)
        if (data.tagText !== "") {
            verify(Qt.colorEqual(tag.color, data.tagBg))
            verify(Qt.colorEqual(tag.fg, data.tagFg))
        }
        compare(part("idLine").text, data.extra.rank > 0 ? "X  ·  " + data.extra.rank + " от 7" : "X")
    }

    function test_stepping() {
        compare(reader.order, ["H9", "H1", "H10", "H5", "H12", "H4", "H2", "H7", "H6"])
        openAndSettle("H9")
        compare(reader.pos, 0)
        verify(Qt.colorEqual(part("previous").iconColor, Theme.disabledLine))
        verify(Qt.colorEqual(part("next").iconColor, Theme.text3))
        keyClick(Qt.Key_Left)
        compare(reader.hypId, "H9")
        keyClick(Qt.Key_Right)
        compare(reader.hypId, "H1")
        verify(Qt.colorEqual(part("previous").iconColor, Theme.text3))
        mouseClick(part("previous"))
        compare(reader.hypId, "H9")

        // The last ranked entry leads on to the dropped ones, which have no rank.
        reader.show("H2")
        keyClick(Qt.Key_Right)
        compare(reader.hypId, "H7")
        reader.go(1)
        compare(reader.hypId, "H6")
        verify(Qt.colorEqual(part("next").iconColor, Theme.disabledLine))
        reader.go(1)
        compare(reader.hypId, "H6")
    }

    function test_stepFromOutsideTheOrder() {
        // In overview mode, and on an id the ranking lacks, → opens the first entry.
        reader.openOverview()
        tryCompare(reader, "opened", true)
        compare(reader.pos, -1)
        reader.go(-1)
        verify(reader.overviewMode)
        keyClick(Qt.Key_Right)
        verify(!reader.overviewMode)
        compare(reader.hypId, "H9")

        reader.show("H99")
        compare(reader.pos, -1)
        verify(Qt.colorEqual(part("next").iconColor, Theme.disabledLine))
        reader.go(-1)
        compare(reader.hypId, "H99")
        mouseClick(part("next"))
        compare(reader.hypId, "H9")

        session.results = { rows: [], dropped: [fixtures.builtinDropped[0]] }
        reader.openOverview()
        reader.go(1)
        compare(reader.hypId, "H7")
        session.results = {}
        reader.openOverview()
        reader.go(1)
        verify(reader.overviewMode)
    }

    function test_overviewMode() {
        session.results = Object.assign({}, fixtures.scriptedResults)
        session.overviewText = fixtures.scriptedOverview
        reader.openOverview()
        tryCompare(reader, "opened", true)
        compare(reader.hypId, "")
        compare(part("overviewTitle").text, "Отчет след кръг 3")
        verify(part("overviewTitle").visible)
        compare(part("overviewText").source, fixtures.scriptedOverview)
        for (const name of ["rankBadge", "idLine", "verdictTag", "previous", "next", "summary", "details"])
            verify(!part(name).visible, name)
        compare(reader.markdown(), fixtures.scriptedOverview)
        session.results = fixtures.builtinResults
        compare(part("overviewTitle").text, "Изследователски обзор")
    }

    // A document with a table of ten columns with sums and units: the table
    // keeps the width its words need, with no word and no sum broken, and
    // the document scrolls sideways in the page; Tab reaches it, End shows
    // its last column.
    function test_wideTableInADocument() {
        session.overviewText = "Бюджетът по обекти към края на месеца:\n\n"
            + "| Обект | Бюджет | Изразходвано | Остатък | Срок | Закъснение | Изпълнител | Температура | Натоварване | Бележка |\n"
            + "|---|---|---|---|---|---|---|---|---|---|\n"
            + "| ПСОВ Кубратово | 123 456 лв. | 98 200 лв. | 25 256 лв. | 12 седм. | 3 седм. | Хидрострой АД | −4 °C | 5 kN/m² | бюджетът е преразгледан |\n"
            + "| Биологично стъпало | 1 234 567 лв. | 640 000 лв. | 594 567 лв. | 20 седм. | 5 седм. | Хидрострой АД | −2 °C | 12 т/м³ | чака доставка на помпите |\n\n"
            + "Остатъкът покрива закъсненията."
        reader.openOverview()
        tryCompare(reader, "opened", true)
        waitForRendering(reader.contentItem)
        const scroll = part("overviewScroll")
        const body = part("overviewText")
        verify(body.text.indexOf("<table") >= 0, "the table is not drawn as one")
        verify(scroll.overflows, "the table is squeezed into the page")
        compare(TextLines.brokenWords(body), [])
        const plain = TextLines.positionsText(body)
        for (const sum of ["123 456 лв.", "1 234 567 лв.", "12 седм.", "5 kN/m²"]) {
            const from = plain.indexOf(sum)
            verify(from >= 0, sum)
            compare(body.positionToRectangle(from + sum.length - 1).y, body.positionToRectangle(from).y, sum)
        }
        scroll.forceActiveFocus(Qt.TabFocusReason)
        verify(scroll.activeFocus)
        keyClick(Qt.Key_End)
        fuzzyCompare(scroll.contentX, scroll.contentWidth - scroll.width, 0.5)
        const last = body.positionToRectangle(plain.indexOf("помпите"))
        const x = body.mapToItem(scroll, last.x, 0).x
        verify(x >= 0 && x + 40 <= scroll.width, "End does not show the last column")
        keyClick(Qt.Key_Home)
        compare(scroll.contentX, 0)
    }

    function test_markdownOfBuiltinEntry() {
        useEntries({ H7: entry("H7", {
            title: "Заглавие", direction: "Посока А", elo: 1208, score: "7.0", wins: 2, matches: 3,
            origin: "генериране", statement: "Твърдение $x$", rationale: "Защо", test: "", effect: "Ефект",
            assumptions: ["A", "B"], review: "Добре", evidence: [
                { title: "Труд", authors: "И. Иванов", year: 2020, url: "https://example.org/a" },
                { title: "Без автори", authors: "", year: 0, url: "https://example.org/b" }] }) })
        reader.show("H7")
        compare(reader.markdown(),
                "## H7 · Заглавие\n\n**Посока:** Посока А\n\n"
                + "**Elo** 1208 · **Оценка** 7,0/10 · **Победи** 2/3 · **Произход** генериране\n\n"
                + "### Твърдение\n\nТвърдение $x$\n\n### Обосновка\n\nЗащо\n\n### Очакван ефект\n\nЕфект\n\n"
                + "### Верига от допускания\n\n1. A\n2. B\n\n### Рецензия (оценка 7,0 от 10)\n\nДобре\n\n"
                + "### Литература\n\n- Труд — И. Иванов, 2020. https://example.org/a\n"
                + "- Без автори — . https://example.org/b")
    }

    function test_markdownOfOtherEntries_data() {
        return [
            { tag: "unknown id", id: "H404", entries: {},
              markdown: "## \n\n**Elo** 0" },
            { tag: "demo", id: "H9", entries: fixtures.demoEntries,
              markdown: "## H9 · Ранен пуск на биостъпалото като пилотен модул\n\n### Твърдение\n\n"
                        + "Примерното изследване е симулация: пълните текстове на хипотезите се появяват при "
                        + "истинско изследване." },
            { tag: "scripted", id: "К1", entries: { "К1": {
                id: "К1", title: "Правило", scripted: true, measure: "", elo: 0.88, statementLabel: "",
                statement: "Идея", code: "А = 1\n", facts: [{ k: "Остров", v: "2" }, { k: "Дял", v: "0.5" }],
                sections: [{ heading: "Оценки", text: "- 0,9" }, { heading: "Празна", text: "" }] } },
              markdown: "## К1 · Правило\n\n**Мярка** 0,88 · **Остров** 2 · **Дял** 0,5\n\n### Описание\n\nИдея\n\n"
                        + "### Код\n\n```\nА = 1\n\n```\n\n### Оценки\n\n- 0,9" },
            { tag: "no matches, zero score", id: "H1", entries: { H1: { id: "H1", title: "Т", elo: 1200, score: "0.0",
                                                                       matches: 0, wins: 0 } },
              markdown: "## H1 · Т\n\n**Elo** 1200 · **Оценка** 0,0/10" }
        ]
    }

    function test_markdownOfOtherEntries(data) {
        useEntries(data.entries)
        reader.show(data.id)
        compare(reader.markdown(), data.markdown)
    }

    function test_copy() {
        openAndSettle("H9")
        verify(!reader.copied)
        compare(part("copy").text, "Копирай")
        compare(part("copy").tip, "Копирай цялата хипотеза — с формулите в LaTeX")
        mouseClick(part("copy"))
        verify(reader.copied)
        compare(part("copy").text, "Копирано")
        compare(part("copy").icon, "check")
        verify(Qt.colorEqual(part("copy").fg, Theme.okFg))
        // Showing another entry leaves the confirmation; it goes when the timer ends.
        reader.show("H10")
        verify(reader.copied)
        tryCompare(reader, "copied", false, 5000)
        compare(part("copy").text, "Копирай")
        reader.openOverview()
        compare(part("copy").tip, "Копирай целия обзор")
    }

    function test_followsTheSession() {
        openAndSettle("H9")
        const scroll = part("scroll")
        scroll.contentY = 400
        reader.allGames = true
        reader.saveCode() // no code: nothing saved
        session.entries = { H9: Object.assign({}, fixtures.h9, { title: "Ново заглавие" }) }
        const before = session.fetches
        // The same id, new results: the entry is fetched again.
        session.results = Object.assign({}, fixtures.builtinResults, { cycle: 3 })
        verify(session.fetches > before)
        compare(reader.h.title, "Ново заглавие")
        compare(scroll.contentY, 400)
        verify(reader.allGames)

        session.sessionSwitched()
        tryCompare(reader, "visible", false)
        compare(reader.hypId, "H9", "a closed reader keeps its state")
    }

    function test_closeButtonAndEscape() {
        openAndSettle("H9")
        mouseClick(part("close"))
        tryCompare(reader, "visible", false)
        openAndSettle("H9")
        keyClick(Qt.Key_Escape)
        tryCompare(reader, "visible", false)
    }

    // --- summary and code

    function valuesOf(name) {
        const out = []
        const walk = item => {
            if (item.objectName === name && item.visible)
                out.push(item)
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(part("stats"))
        return out
    }

    function test_builtinTiles() {
        openAndSettle("H9")
        compare(valuesOf("statKey").map(t => t.text), ["Elo", "Оценка", "Победи", "Сходни трудове", "Цикъл", "Произход"])
        compare(valuesOf("statValue").map(t => t.text), ["1284", "8,2/10", "5/6", "23", "1", "от учения"])
        compare(part("stats").columns, 6)
        compare(part("direction").text, "Посока: Пускане на биологичното стъпало")
        compare(part("statementLabel").text, "ТВЪРДЕНИЕ")
        verify(!part("codeSection").visible)
    }

    function test_tileFallbacks_data() {
        return [
            { tag: "empty map", extra: null, values: ["0", "—", "0/0", "—", "—", ""] },
            { tag: "zero works", extra: { similarWorks: 0, score: "0.0", cycleBorn: 0 },
              values: ["1200", "0,0/10", "0/0", "0", "—", ""] },
            { tag: "no search", extra: { similarWorks: -1, cycleBorn: 2, origin: "генериране" },
              values: ["1200", "—", "0/0", "—", "2", "генериране"] }
        ]
    }

    function test_tileFallbacks(data) {
        useEntries(data.extra ? { X: entry("X", data.extra) } : {})
        openAndSettle("X")
        compare(valuesOf("statValue").map(t => t.text), data.values)
        if (!data.extra) {
            compare(part("title").source, "")
            verify(!part("direction").visible)
            verify(!part("statementBox").visible)
            verify(!part("codeSection").visible)
            verify(!part("details").visible)
        }
    }

    function test_scriptedSummary() {
        session.results = fixtures.scriptedResults
        useEntries(fixtures.scriptedEntries)
        session.methodName = "FunSearch"
        openAndSettle("К7")
        compare(valuesOf("statKey").map(t => t.text), ["Място", "Оценка", "Остров", "Кръг", "Редове", "Родители"])
        compare(valuesOf("statValue").map(t => t.text), ["1", "0,88", "2", "3", "10", "К3, К5"])
        compare(part("statementLabel").text, "ИДЕЯ")
        verify(part("codeSection").visible)
        compare(findChild(part("codeSection"), "note").text, "10 реда")
        compare(findChild(part("codeSection"), "code").text, fixtures.k7Code)
        verify(!part("openScript").visible)
        verify(!part("savedMessage").visible)
        verify(!part("tournament").visible)
        verify(!part("origin").visible)
        // The candidate's own sections come before its literature.
        const sections = findChild(part("details"), "candidateSections")
        compare(sections.count, 2)
        verify(sections.itemAt(1).y < part("literature").y)
    }

    // An untested candidate has no measure: the reader says „—“, not 0.
    function test_candidateWithoutMeasure() {
        useEntries({ X: entry("X", { scripted: true, measure: "Точност, %", elo: null }) })
        openAndSettle("X")
        compare(valuesOf("statKey").map(t => t.text).slice(0, 2), ["Място", "Точност, %"])
        compare(valuesOf("statValue")[1].text, "\u2014")
    }

    function test_valueSizeAndColumns() {
        useEntries({ X: entry("X", { scripted: true, measure: "м", elo: 0.12345678,
            facts: [{ k: "a", v: "123456789" }, { k: "b", v: "1234567890" }, { k: "c", v: "0.1234567" },
                    { k: "d", v: "x" }, { k: "e", v: "y" }, { k: "f", v: "z" }] }) })
        openAndSettle("X")
        const values = valuesOf("statValue")
        compare(values.length, 8)
        compare(values[1].size, 12.5, "0,12345678 has ten characters")
        compare(values[2].size, 17)
        compare(values[3].size, 12.5)
        compare(values[4].size, 17)
        const stats = part("stats")
        stats.width = 600
        compare(stats.columns, 3)
        stats.width = 601
        compare(stats.columns, 6)
    }

    function test_codeLinesAndBox_data() {
        return [
            { tag: "one line", code: "А = 1", lines: 1 },
            { tag: "ending in a line feed", code: "А = 1\nБ = 2\n", lines: 3 },
            { tag: "long", code: "ред\n".repeat(200), lines: 201 }
        ]
    }

    function test_codeLinesAndBox(data) {
        useEntries({ X: entry("X", { scripted: true, code: data.code }) })
        openAndSettle("X")
        compare(findChild(part("codeSection"), "note").text, data.lines + " реда")
        const box = part("codeView")
        const natural = box.codeHeight
        compare(box.height, Math.min(natural, 520) + 24)
        if (data.lines > 100) {
            compare(box.height, 544)
            verify(findChild(box, "codeArea").contentHeight > findChild(box, "codeArea").height)
        }
    }

    // The code reads as in the script editor: keywords in the primary
    // colour, texts in green, against plain text in Theme.text.
    function test_codeIsColouredAsInTheEditor() {
        useEntries({ X: entry("X", { scripted: true,
                                     code: "АКО брой > 1 ТОГАВА\n  ПИШИ „дълъг текст тук“\nКРАЙ АКО" }) })
        openAndSettle("X")
        const box = part("codeView")
        waitForRendering(box)
        // The box lies in the popup's layer: grab the window and read the box's part.
        const image = grabImage(testCase)
        const at = box.mapToItem(testCase, 0, 0)
        const near = (pixel, r, g, b) => Math.abs(pixel.r * 255 - r) < 24 && Math.abs(pixel.g * 255 - g) < 24
                                         && Math.abs(pixel.b * 255 - b) < 24
        let keyword = 0, text = 0
        for (let y = Math.round(at.y); y < at.y + box.height; ++y) {
            for (let x = Math.round(at.x); x < at.x + Math.min(box.width, 400); ++x) {
                const pixel = image.pixel(x, y)
                keyword += near(pixel, 43, 87, 151) ? 1 : 0
                text += near(pixel, 30, 123, 75) ? 1 : 0
            }
        }
        verify(keyword > 20, "keyword pixels: " + keyword)
        verify(text > 20, "text pixels: " + text)
    }

    function test_saveCode() {
        session.results = fixtures.scriptedResults
        useEntries(Object.assign({ Z: entry("", { code: "А = 1" }), Y: entry("Y", { code: "   \n" }) },
                                 fixtures.scriptedEntries))
        session.methodName = "FunSearch"
        openAndSettle("К7")
        mouseClick(part("saveCode"))
        compare(scripts.saved.length, 1)
        compare(scripts.saved[0].name, "К7 от FunSearch")
        compare(scripts.saved[0].description, fixtures.k7.title)
        compare(scripts.saved[0].code, fixtures.k7Code)
        compare(reader.savedId, "f1")
        verify(part("openScript").visible)
        compare(part("savedMessage").text, "Записано в „Общи функции“ като „К7 от FunSearch“.")

        // A second save files another script under a unique name.
        reader.saveCode()
        compare(part("savedMessage").text, "Записано в „Общи функции“ като „К7 от FunSearch 2“.")

        // New results keep the message; another entry drops it.
        session.results = Object.assign({}, fixtures.scriptedResults, { cycle: 4 })
        compare(reader.savedName, "К7 от FunSearch 2")
        reader.show("Y")
        verify(!part("openScript").visible)
        reader.savedId = "old"
        reader.savedName = "old"
        reader.saveCode()
        compare(reader.savedId, "")
        compare(reader.savedName, "")
        compare(scripts.saved.length, 2, "white space alone is not saved")

        reader.show("Z")
        reader.saveCode()
        compare(scripts.saved[2].name, "Програма от FunSearch")
    }

    function test_openSavedScript() {
        useEntries(fixtures.scriptedEntries)
        openAndSettle("К7")
        reader.saveCode()
        mouseClick(part("openScript"))
        tryCompare(reader, "visible", false)
        compare(openScriptSpy.count, 1)
        compare(openScriptSpy.signalArguments[0][0], "f1")
    }

    // --- sections, literature, tournament, origin

    function test_textSections() {
        openAndSettle("H9")
        for (const name of ["rationale", "test", "effect", "assumptions", "review", "literature", "tournament"])
            verify(part(name).visible, name)
        verify(!part("origin").visible)
        compare(findChild(part("review"), "note").text, "оценка 8,2 от 10")
        compare(findChild(part("assumptions"), "note").text, "пътят в дървото на ToT")
        compare(findChild(part("assumptions"), "heading").text, "ВЕРИГА ОТ ДОПУСКАНИЯ")
        const steps = fixtures.h9.assumptions
        compare(part("assumptions").content[0].source,
                "1. " + steps[0] + "\n2. " + steps[1] + "\n3. " + steps[2])
    }

    function test_sectionsHideAndReviewNote() {
        useEntries({ X: entry("X", { review: "Текст", score: "", assumptions: [], rationale: "Р" }) })
        openAndSettle("X")
        verify(part("review").visible)
        compare(findChild(part("review"), "note").text, "")
        verify(!part("assumptions").visible)
        verify(part("rationale").visible)
        verify(!part("test").visible)
        reader.openOverview()
        verify(!part("rationale").visible)
        verify(!part("review").visible)
    }

    function works() {
        const list = []
        const walk = item => {
            if (item.hasOwnProperty("meta") && item.hasOwnProperty("count"))
                list.push(item)
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(part("literature"))
        return list
    }

    function test_literature() {
        openAndSettle("H9")
        compare(findChild(part("literature"), "note").text, "4 труда от OpenAlex")
        const rows = works()
        compare(rows.length, 4)
        compare(rows[0].meta, "M. Henze, P. Harremoës, J. la Cour Jansen и др. · 2019 · 214 цитирания · W2914753119")
        compare(rows[3].meta, "8 цитирания · W1998002210")
        const expect = [["PDF · свободен достъп", "download"], [null, "open_in_new"],
                        ["свободен достъп", "open_in_new"], [null, "open_in_new"]]
        for (let i = 0; i < 4; ++i) {
            const tag = findChild(rows[i], "openAccess")
            compare(tag.visible, expect[i][0] !== null)
            if (expect[i][0] !== null)
                compare(tag.text, expect[i][0])
            compare(findChild(rows[i], "linkIcon").name, expect[i][1])
            compare(findChild(rows[i], "divider").visible, i < 3)
        }
        part("scroll").contentY = rows[0].mapToItem(part("page"), 0, 0).y
        waitForRendering(part("scroll"))
        mouseClick(rows[0])
        compare(openedUrls.urls, ["https://doi.org/10.2166/wst.2019.112"])
        mouseClick(rows[3]) // no link: nothing opens
        compare(openedUrls.urls.length, 1)
    }

    function test_workLinks_data() {
        return [
            { tag: "web", url: "https://openalex.org/W1", opened: "https://openalex.org/W1" },
            { tag: "bare doi", url: "10.1007/978-1-4615-5533-9_7", opened: "https://doi.org/10.1007/978-1-4615-5533-9_7" },
            { tag: "doi prefix", url: "doi: 10.2166/wst.2019.112", opened: "https://doi.org/10.2166/wst.2019.112" },
            { tag: "web scheme without a host", url: "https:///etc/passwd", opened: "" },
            { tag: "local file", url: "file:///etc/passwd", opened: "" },
            { tag: "script", url: "javascript:alert(1)", opened: "" }
        ]
    }

    function test_workLinks(data) {
        useEntries({ X: entry("X", { evidence: [{ id: "W1", title: "Т", authors: "", year: 0, cited: 1,
                                                  url: data.url, oa: false, pdf: false }] }) })
        openAndSettle("X")
        const row = works()[0]
        compare(findChild(row, "divider").visible, false)
        compare(row.link(data.url), data.opened)
    }

    function gameCards() {
        const list = []
        const walk = item => {
            if (item.hasOwnProperty("modelData") && findChild(item, "opponent") && item.hasOwnProperty("radius"))
                list.push(item)
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(part("tournament"))
        return list
    }

    function test_tournament() {
        openAndSettle("H9")
        compare(findChild(part("tournament"), "note").text, "5 победи, 1 загуби")
        let cards = gameCards()
        compare(cards.length, 4)
        const toggle = part("gamesToggle")
        verify(toggle.visible)
        compare(toggle.text, "Всички 6 мача")
        compare(toggle.icon, "expand_more")
        const first = cards[0]
        compare(findChild(first, "result").text, "победа")
        verify(Qt.colorEqual(findChild(first, "result").color, Theme.okBg))
        compare(findChild(first, "cycle").text, "дебат · цикъл 2")
        compare(findChild(first, "opponent").text,
                "срещу H1 · Буфер по срокове на доставка на оборудването с дълъг срок")
        compare(findChild(cards[2], "result").text, "загуба")
        verify(Qt.colorEqual(findChild(cards[2], "result").color, Theme.errBg))
        compare(findChild(cards[2], "cycle").text, "цикъл 2")
        compare(findChild(cards[2], "opponent").text, "срещу H5 · Сглобяеми елементи за утаителите")
        verify(!findChild(cards[3], "rationale").visible)

        reader.allGames = true
        compare(gameCards().length, 6)
        compare(toggle.text, "По-малко")
        compare(toggle.icon, "expand_less")

        // An opponent opens in the same reader, its games collapsed.
        cards = gameCards()
        const opponent = findChild(cards[1], "opponent")
        part("scroll").contentY = opponent.mapToItem(part("page"), 0, 0).y - 100
        waitForRendering(part("scroll"))
        mouseClick(opponent, opponent.width - 4, opponent.height / 2) // the whole line's box, not only the glyphs
        compare(reader.hypId, "H10")
        verify(!reader.allGames)
        compare(part("scroll").contentY, 0)
    }

    function test_gamesToggleOnlyAboveFour() {
        useEntries({ X: entry("X", { wins: 3, losses: 1, games: fixtures.h9.games.slice(0, 4) }) })
        openAndSettle("X")
        compare(gameCards().length, 4)
        verify(!part("gamesToggle").visible)
    }

    function test_origin() {
        openAndSettle("H10")
        verify(part("origin").visible)
        compare(findChild(part("origin"), "note").text, "еволюция · combination")
        const content = part("origin").content
        const lines = []
        for (let i = 0; i < content.length; ++i)
            if (content[i].hasOwnProperty("text"))
                lines.push(content[i])
        compare(lines.map(line => line.text), ["H9 · Ранен пуск на биостъпалото като пилотен модул", "H3 · "])
        reader.allGames = true
        mouseClick(lines[0], lines[0].width - 4, lines[0].height / 2)
        compare(reader.hypId, "H9")
        verify(!reader.allGames)
    }

    // The reader the main window holds reads the session controller itself.
    Component {
        id: viewComponent

        HypothesisView {}
    }

    function test_viewReadsTheController() {
        RunController.selectSession("demo")
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view)
        compare(view.results.sessionId, RunController.results.sessionId)
        view.openOverview()
        tryCompare(view, "opened", true)
        compare(view.overviewText, RunController.overview())
        view.openHypothesis("H404")
        compare(Object.keys(view.h).length, 0)
        compare(view.markdown(), "## \n\n**Elo** 0")
        view.close()
    }
}
