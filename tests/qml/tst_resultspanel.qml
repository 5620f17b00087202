import QtQuick
import QtTest
import Velmora
import VelmoraTest
import "FocusRings.js" as FocusRings

// The results column over hand-made results maps: header, tiles, overview
// card, ranking rows with their tags, meta lines, values and bars, the
// dropped list and the signals a click raises.
TestCase {
    id: testCase
    name: "ResultsPanel"
    width: 360
    height: 900
    when: windowShown
    visible: true

    ResultsFixtures {
        id: fixtures
    }

    LibraryContent {
        id: library
    }

    Component {
        id: paneComponent

        ResultsPane {
            width: 340
            height: 880
        }
    }

    SignalSpy {
        id: hypSpy
        signalName: "openHypothesis"
    }

    SignalSpy {
        id: overviewSpy
        signalName: "openOverview"
    }

    Component {
        id: rowsComponent

        ResultRows {}
    }

    function modelOf(rows) {
        const model = createTemporaryObject(rowsComponent, testCase)
        model.fill(rows || [])
        return model
    }

    // The map's "rows" and "dropped" go to the pane's two models.
    function makePane(results, finished, width) {
        const pane = createTemporaryObject(paneComponent, testCase,
                                           { r: results, ranking: modelOf(results.rows), dropped: modelOf(results.dropped),
                                             finished: finished === true, width: width || 340 })
        verify(pane)
        hypSpy.clear()
        hypSpy.target = pane
        overviewSpy.clear()
        overviewSpy.target = pane
        waitForItemPolished(pane)
        return pane
    }

    // New results for a pane: its models take the new rows.
    function show(pane, results) {
        pane.r = results
        pane.ranking.fill(results.rows || [])
        pane.dropped.fill(results.dropped || [])
    }

    function part(pane, name) {
        return findChild(pane, name)
    }

    // The rows made of a list, in order: of the ranking (a list view, which
    // makes the rows near its view) or of the dropped list (a repeater).
    function rowsOf(pane, name) {
        const list = []
        if (name === "rankedRows") {
            const view = part(pane, "scroll")
            for (let i = 0; i < view.count; ++i) {
                const made = view.itemAtIndex(i)
                if (made)
                    list.push(KeyRows.rowOf(made))
            }
            return list
        }
        const rep = findChild(pane, name)
        for (let i = 0; i < rep.count; ++i)
            list.push(rep.itemAt(i))
        return list
    }

    function texts(pane, name) {
        const out = []
        const walk = item => {
            if (item.objectName === name && item.visible)
                out.push(item.text)
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(pane)
        return out
    }

    // Scrolls the column so that `item` is in view, for a click on it.
    function reveal(pane, item) {
        const scroll = part(pane, "scroll")
        waitForRendering(pane) // the columns lay out what was just shown
        const y = item.mapToItem(scroll.contentItem, 0, 0).y
        scroll.contentY = Math.max(scroll.originY,
                                   Math.min(y - 20, scroll.originY + scroll.contentHeight - scroll.height))
        waitForItemPolished(pane)
        return item
    }

    function row(id, extra) {
        return fixtures.row(id, "Заглавие " + id, 0, 1200, extra)
    }

    function test_emptyMap() {
        const pane = makePane({})
        verify(!part(pane, "cycleTag").visible)
        verify(!part(pane, "tiles").visible)
        verify(!part(pane, "overviewCard").visible)
        verify(!part(pane, "rankingLabel").visible)
        verify(!part(pane, "rankingCard").visible)
        verify(!part(pane, "droppedBlock").visible)
        const empty = part(pane, "emptyRanking")
        verify(empty.visible)
        compare(empty.title, "Още няма хипотези")
        compare(empty.subtitle, "Класацията се появява след Генерирането и се подрежда в турнира.")
        compare(pane.eloMin, 0)
        compare(pane.eloMax, 0)
    }

    function test_emptyState_data() {
        return [
            { tag: "scripted, finished with a document", map: { scripted: true, hasOverview: true, rows: [] },
              finished: true, title: "Методът няма класация",
              subtitle: "Резултатът му е в документа по-горе и във възлите на схемата." },
            { tag: "scripted, finished without a document", map: { scripted: true, rows: [] }, finished: true,
              title: "Методът няма класация",
              subtitle: "Не остави и документ: резултатите му са в чата и във възлите на схемата." },
            { tag: "scripted, running", map: { scripted: true, rows: [] }, finished: false,
              title: "Още няма класация", subtitle: "Появява се, щом методът стигне до КЛАСАЦИЯ." },
            { tag: "demo", map: { demo: true, rows: [] }, finished: true, title: "Още няма хипотези",
              subtitle: "В примерното изследване класацията се появява след Турнира." },
            { tag: "built-in", map: { demo: false, rows: [] }, finished: true, title: "Още няма хипотези",
              subtitle: "Класацията се появява след Генерирането и се подрежда в турнира." }
        ]
    }

    function test_emptyState(data) {
        const pane = makePane(data.map, data.finished)
        const empty = part(pane, "emptyRanking")
        compare(empty.title, data.title)
        compare(empty.subtitle, data.subtitle)
        verify(part(pane, "tiles").visible === false)
    }

    function test_cycleTag_data() {
        return [
            { tag: "no cycle", map: { cycle: 0 }, shown: false, text: "" },
            { tag: "built-in", map: { cycle: 3 }, shown: true, text: "Цикъл 3" },
            { tag: "empty label", map: { cycle: 3, cycleLabel: "" }, shown: true, text: "Цикъл 3" },
            { tag: "scripted", map: { cycle: 2, cycleLabel: "Кръг 2", scripted: true }, shown: true, text: "Кръг 2" }
        ]
    }

    function test_cycleTag(data) {
        const pane = makePane(data.map)
        const tag = part(pane, "cycleTag")
        compare(tag.visible, data.shown)
        if (data.shown)
            compare(tag.text, data.text)
    }

    function test_builtinTilesAndLabel() {
        const pane = makePane(fixtures.builtinResults)
        compare(texts(pane, "tileKey"), ["Хипотези", "Рецензирани", "Мачове"])
        compare(texts(pane, "tileValue"), ["7", "6", "21"])
        compare(part(pane, "rankingLabel").text, "по Elo")
        compare(rowsOf(pane, "rankedRows").length, 7)
        // The dropped rows (1208 and 1150) never widen the range.
        compare(pane.eloMin, 1172)
        compare(pane.eloMax, 1284)
        verify(part(pane, "overviewCard").visible)
        compare(part(pane, "overviewTitle").text, "Изследователски обзор")
        compare(part(pane, "overviewSub").text, "Целите, планът и литературата")
    }

    function test_missingCountsFallBack() {
        const pane = makePane({ rows: [row("H1", { rank: 1 })], reviewed: 0 })
        compare(texts(pane, "tileValue"), ["1", "0", "0"])
        verify(!part(pane, "overviewCard").visible)
        const truthy = makePane({ rows: [row("H1", { rank: 1 })], hasOverview: "true" })
        verify(!part(truthy, "overviewCard").visible, "only the boolean true shows the card")
    }

    // The tiles of the grid (not the hidden measures of their names), in order.
    function tilesOf(pane) {
        const grid = part(pane, "tiles")
        const tiles = []
        for (let i = 0; i < grid.children.length; ++i)
            if (grid.children[i].hasOwnProperty("place"))
                tiles.push(grid.children[i])
        return tiles
    }

    function keyOf(tile) {
        return findChild(tile, "tileKey")
    }

    // New figures for as many tiles change the texts of the tiles standing;
    // another number of tiles makes the grid anew.
    function test_tilesStayWhileFiguresChange() {
        const pane = makePane(fixtures.builtinResults)
        const before = tilesOf(pane)
        compare(before.length, 3)
        show(pane, Object.assign({}, fixtures.builtinResults, { reviewed: 7, matches: 24 }))
        waitForItemPolished(pane)
        compare(texts(pane, "tileValue"), ["7", "7", "24"])
        const after = tilesOf(pane)
        for (let i = 0; i < 3; ++i)
            verify(after[i] === before[i], "tile " + i + " stays")
        show(pane, Object.assign({}, fixtures.scriptedResults, { tiles: [{ k: "Кандидати", v: 6 }] }))
        waitForItemPolished(pane)
        compare(texts(pane, "tileKey"), ["Кандидати"])
        compare(texts(pane, "tileValue"), ["6"])
    }

    function test_scriptedTiles() {
        const map = Object.assign({}, fixtures.scriptedResults, {
            tiles: [{ k: "Кандидати", v: 6 }, { k: "Водещ · оценка", v: 0.88 }, { k: "Кръг", v: "3 / 5" },
                    { k: "Четвърта плочка с много дълго име, което не се побира", v: 12 }] })
        const pane = makePane(map)
        compare(texts(pane, "tileKey").length, 4)
        compare(texts(pane, "tileValue"), ["6", "0,88", "3 / 5", "12"])
        const tiles = tilesOf(pane)
        const fourth = tiles[3]
        verify(fourth.y > 0, "the fourth tile starts a second line")
        compare(fourth.x, 0)
        verify(fourth.width > tiles[0].width, "a long name takes more than one column")
        verify(!keyOf(fourth).truncated, "the name of a figure is read, not cut")
        compare(keyOf(fourth).lineCount, 2)
        compare(part(pane, "overviewTitle").text, "Отчет след кръг 3")
        compare(part(pane, "overviewSub").text, "Документ на метода")
    }

    // Names of figures as the built-in methods make them: each is read whole,
    // in at most two lines, and no two tiles overlap or leave the panel.
    function test_tileNamesAreRead_data() {
        return [
            { tag: "sum of three criteria", width: 340, keys: ["Кандидати", "Водещ · сбор от 30", "Кръг"] },
            { tag: "training score", width: 340, keys: ["Кандидати", "Водещ · оценка", "Кръг"] },
            { tag: "a range", width: 340, keys: ["Кандидати", "Водещ · принос 1–10", "Кръг"] },
            { tag: "a difference, narrow panel", width: 280, keys: ["Кандидати", "Водещ · 1 − сходство"] },
            { tag: "short names stay in thirds", width: 340, keys: ["Кандидати", "Водещ · Elo", "Кръг"] }
        ]
    }

    function test_tileNamesAreRead(data) {
        const tiles = data.keys.map((k, i) => ({ k: k, v: i === 2 ? "3 / 5" : 12.5 }))
        const pane = makePane(Object.assign({}, fixtures.scriptedResults, { tiles: tiles }), false, data.width)
        const shown = tilesOf(pane)
        const grid = part(pane, "tiles")
        compare(shown.length, data.keys.length)
        for (let i = 0; i < shown.length; ++i) {
            const key = keyOf(shown[i])
            // Written to wrap well: no break inside a range or before a number.
            compare(key.text.replace(/\u00a0/g, " ").replace(/\u2060/g, ""), data.keys[i])
            verify(!key.truncated, "cut: " + key.text)
            verify(key.lineCount <= 2, key.text)
            verify(shown[i].x >= 0 && shown[i].x + shown[i].width <= grid.width + 0.5, key.text)
            verify(key.y + key.height <= shown[i].height, "the name stays inside its tile: " + key.text)
            for (let j = 0; j < i; ++j) {
                const a = shown[i], b = shown[j]
                const apart = a.x >= b.x + b.width || b.x >= a.x + a.width
                           || a.y >= b.y + b.height || b.y >= a.y + a.height
                verify(apart, "tiles " + j + " and " + i + " overlap")
            }
        }
        if (data.tag === "a range")
            verify(keyOf(shown[1]).text.indexOf("1–\u206010") >= 0, "a range does not break")
        if (data.tag === "short names stay in thirds") {
            compare(shown[2].y, 0)
            compare(shown[0].height, 50)
        }
        compare(grid.height, Math.max(...shown.map(t => t.y + t.height)))
    }

    function test_presentEmptyTilesShowNone() {
        const pane = makePane({ scripted: true, tiles: [], rows: [row("К1", { rank: 1 })] })
        compare(texts(pane, "tileKey").length, 0)
    }

    function test_rankingLabel_data() {
        return [
            { tag: "unit", map: { scripted: true, unit: "сек", measure: "време" }, label: "по сек", unit: "сек" },
            { tag: "measure", map: { scripted: true, unit: "", measure: "оценка" }, label: "по оценка",
              unit: "оценка" },
            { tag: "neither", map: { scripted: true }, label: "по мярката", unit: "" },
            { tag: "built-in", map: { unit: "сек" }, label: "по Elo", unit: "Elo" },
            { tag: "demo", map: { demo: true }, label: "по Elo", unit: "Elo" }
        ]
    }

    function test_rankingLabel(data) {
        const pane = makePane(Object.assign({ rows: [row("A", { rank: 1 }), row("B", { rank: 2 })] }, data.map))
        compare(part(pane, "rankingLabel").text, data.label)
        compare(findChild(rowsOf(pane, "rankedRows")[0], "unit").text, data.unit)
    }

    function test_tone_data() {
        return [
            { tag: "merged over verdict", status: "merged", verdict: "accept", tone: [Theme.cutBg, Theme.muted2] },
            { tag: "rejected but accepted", status: "rejected", verdict: "accept", tone: [Theme.okBg, Theme.okFg] },
            { tag: "revise", status: "reviewed", verdict: "revise", tone: [Theme.warnBg, Theme.warnFg] },
            { tag: "rejected", status: "rejected", verdict: "", tone: [Theme.errBg, Theme.errFg] },
            { tag: "reject", status: "reviewed", verdict: "reject", tone: [Theme.errBg, Theme.errFg] },
            { tag: "demo or scripted", status: "reviewed", verdict: "", tone: [Theme.cutBg, Theme.muted] }
        ]
    }

    function test_tone(data) {
        const pane = makePane({})
        const tone = pane.tone({ status: data.status, verdict: data.verdict })
        compare(tone.length, 2)
        verify(Qt.colorEqual(tone[0], data.tone[0]))
        verify(Qt.colorEqual(tone[1], data.tone[1]))
    }

    function test_rowTags_data() {
        return [
            { tag: "merged", extra: { status: "merged", statusLabel: "слята", verdict: "accept", verdictLabel: "приета" },
              text: "слята" },
            { tag: "rejected", extra: { status: "rejected", statusLabel: "отхвърлена", verdict: "revise",
                                        verdictLabel: "за доработка" }, text: "отхвърлена" },
            { tag: "accepted", extra: { status: "reviewed", statusLabel: "рецензирана", verdict: "accept",
                                        verdictLabel: "приета" }, text: "приета" },
            { tag: "waiting", extra: { status: "new", statusLabel: "чака рецензия" }, text: "чака рецензия" },
            { tag: "demo", extra: { status: "reviewed", statusLabel: "" }, text: "" }
        ]
    }

    function test_rowTags(data) {
        const pane = makePane({ rows: [row("H1", Object.assign({ rank: 1 }, data.extra))] })
        const item = rowsOf(pane, "rankedRows")[0]
        compare(item.tagText, data.text)
        compare(findChild(item, "statusTag").visible, data.text !== "")
        if (data.text !== "")
            verify(Qt.colorEqual(findChild(item, "statusTag").color, pane.tone(item.model)[0]))
    }

    function test_rowMeta_data() {
        return [
            { tag: "all three", extra: { score: "7.4", wins: 3, matches: 5, scientist: true },
              meta: "оценка 7,4 · 3/5 победи · от учения" },
            { tag: "no matches", extra: { score: "6.0", wins: 0, matches: 0 }, meta: "оценка 6,0" },
            { tag: "no score", extra: { score: "", wins: 1, matches: 2 }, meta: "1/2 победи" },
            { tag: "nothing", extra: {}, meta: "" }
        ]
    }

    function test_rowMeta(data) {
        const pane = makePane({ rows: [row("H1", Object.assign({ rank: 1 }, data.extra))] })
        compare(rowsOf(pane, "rankedRows")[0].meta, data.meta)
    }

    function test_rowLooksByRank() {
        const pane = makePane(fixtures.builtinResults)
        const rows = rowsOf(pane, "rankedRows")
        for (let i = 0; i < rows.length; ++i) {
            const leading = i < 3
            const badge = findChild(rows[i], "badge")
            verify(badge.visible)
            verify(Qt.colorEqual(badge.color, leading ? Theme.primary : Theme.track), "badge " + i)
            verify(Qt.colorEqual(findChild(rows[i], "barFill").color, leading ? Theme.primarySoft : Theme.dashed))
            compare(findChild(rows[i], "divider").visible, i < rows.length - 1)
            compare(findChild(rows[i], "textColumn").x, 46)
        }
        // The highest row fills the track, the lowest 6 % of it.
        const track = findChild(rows[0], "bar")
        fuzzyCompare(findChild(rows[0], "barFill").width, track.width, 0.01)
        fuzzyCompare(findChild(rows[6], "barFill").width, track.width * 0.06, 0.01)
        compare(findChild(rows[2], "freshTag").visible, true)
        compare(findChild(rows[0], "freshTag").visible, false)
    }

    function test_barOfOneRowAndOfEqualValues() {
        const one = makePane({ rows: [row("H1", { rank: 1, elo: 1200 })] })
        compare(one.eloMin, one.eloMax)
        verify(!findChild(rowsOf(one, "rankedRows")[0], "bar").visible)
        const equal = makePane({ rows: [row("H1", { rank: 1 }), row("H2", { rank: 2 })] })
        const rows = rowsOf(equal, "rankedRows")
        const track = findChild(rows[1], "bar")
        verify(track.visible)
        fuzzyCompare(findChild(rows[1], "barFill").width, track.width / 2, 0.01)
    }

    // A negative value carries the typographic minus, in the row and in the
    // tile, as the methods' own badges and reports write it.
    function test_negativeValues() {
        const pane = makePane(Object.assign({}, fixtures.scriptedResults, {
            tiles: [{ k: "Кандидати", v: 2 }, { k: "Водещ · оценка", v: "-57,02" }],
            rows: [fixtures.row("A0", "Начална програма", 1, -57.02, {}),
                   fixtures.row("A1", "Промяна", 2, -101, {})] }))
        const rows = rowsOf(pane, "rankedRows")
        compare(findChild(rows[0], "elo").text, "\u221257,02")
        compare(findChild(rows[1], "elo").text, "\u2212101")
        compare(texts(pane, "tileValue"), ["2", "\u221257,02"])
    }

    // A candidate the method left without a measure (an untested hypothesis)
    // shows „—“, not 0, has no bar, and does not stretch the others' scale.
    function test_rowWithoutMeasure() {
        const pane = makePane(Object.assign({}, fixtures.scriptedResults, {
            rows: [fixtures.row("H1", "Изпитана", 1, 62.5, {}), fixtures.row("H2", "Изпитана по-слабо", 2, 50, {}),
                   fixtures.row("H3", "Неизпитана", 3, null, {})] }))
        const rows = rowsOf(pane, "rankedRows")
        compare(findChild(rows[2], "elo").text, "\u2014")
        verify(!findChild(rows[2], "bar").visible)
        verify(findChild(rows[1], "bar").visible)
        compare(pane.eloMin, 50)
        compare(pane.eloMax, 62.5)
    }

    function test_rowValueAndTitle() {
        const pane = makePane({ scripted: true, measure: "оценка", rows: [
            fixtures.row("К1", "Правило с $\\alpha_1$ и **удебелена** дума", 1, 0.88, {}),
            fixtures.row("К2", "Дълго заглавие ".repeat(30), 2, 1235, {})] })
        const rows = rowsOf(pane, "rankedRows")
        compare(findChild(rows[0], "elo").text, "0,88")
        compare(findChild(rows[1], "elo").text, "1235")
        compare(findChild(rows[0], "title").text, "Правило с α₁ и удебелена дума")
        const longTitle = findChild(rows[1], "title")
        compare(longTitle.lineCount, 2)
        verify(longTitle.truncated)
    }

    // Formulas in titles read as the chat shows them, never as TeX source.
    function test_formulaTitles_data() {
        return [
            { tag: "power and root", title: "Ефект на $\\alpha^2$ върху $\\sqrt 2$", shown: "Ефект на α² върху √2" },
            { tag: "subscript word", title: "$\\mu_{\\max}$ се достига за 3–4 седмици",
              shown: "μₘₐₓ се достига за 3–4 седмици" },
            { tag: "fraction", title: "Скорост $\\frac{S}{K_S + S}$ при $T < 12\\,^{\\circ}\\mathrm{C}$",
              shown: "Скорост S/(K_S + S) при T < 12 °C" }
        ]
    }

    function test_formulaTitles(data) {
        const pane = makePane({ rows: [row("H1", { rank: 1, title: data.title })],
                                dropped: [row("H2", { title: data.title, status: "merged", statusLabel: "слята" })] })
        compare(findChild(rowsOf(pane, "rankedRows")[0], "title").text, data.shown)
        mouseClick(reveal(pane, part(pane, "droppedToggle")))
        compare(findChild(rowsOf(pane, "droppedRows")[0], "title").text, data.shown)
    }

    function test_libraryReadsTheScripts() {
        verify(library.units.indexOf("полезност") >= 0)
        verify(library.units.indexOf("сбор от 30") >= 0)
        compare(library.method("Проба: код от модела").unit, "оценка")
        compare(library.method("DeLLMa").field, "очаквана_полезност")
    }

    // Every unit a built-in method ranks by, in the narrowest and the default
    // column, with long titles and a negative value: the title keeps two
    // thirds of the row's text area, the value is whole, the unit and the
    // ranking label end where their room ends and show all of it on hover.
    function test_libraryUnits_data() {
        const data = []
        for (const unit of library.units)
            for (const width of [280, 340])
                data.push({ tag: unit + " in " + width, unit: unit, width: width })
        return data
    }

    function test_libraryUnits(data) {
        const titles = library.candidates["CodeScientist"]
        const pane = makePane(library.results("оценка", data.unit,
                                              [titles[0], titles[3], [titles[4][0], titles[4][1], -12.35]], 2),
                              false, data.width)
        for (const item of rowsOf(pane, "rankedRows")) {
            const textColumn = findChild(item, "textColumn")
            const value = findChild(item, "elo")
            const unit = findChild(item, "unit")
            const textArea = item.width - 46 - 12
            verify(value.width >= value.implicitWidth - 0.5, "the value is whole")
            if (value.implicitWidth <= textArea / 3 - 10)
                verify(textColumn.width >= Math.ceil(textArea * 2 / 3) - 0.5,
                       "title column " + textColumn.width + " of " + textArea)
            const unitLeft = unit.mapToItem(item, 0, 0).x
            verify(unitLeft >= textColumn.x + textColumn.width + 9.5, "the unit stays right of the title")
            verify(unitLeft + unit.width <= item.width - 11.5)
            compare(unit.tip, unit.truncated ? data.unit : "")
            // The methods' units are short and whole in the default column.
            if (data.width >= 340)
                verify(!unit.truncated, data.unit)
            const title = findChild(item, "title")
            verify(title.lineCount <= 2)
        }
        const label = part(pane, "rankingLabel")
        const heading = findChild(label.parent, "rankingHeading")
        verify(label.mapToItem(label.parent, 0, 0).x >= heading.x + heading.width + 11.5,
               "the ranking label ends before „КЛАСАЦИЯ“")
        compare(label.tip, label.truncated ? "по " + data.unit : "")
    }

    function test_cutTextsShowAllOnHover() {
        const unit = "очаквана полезност (Брадли-Тери, логаритмична скала)"
        const pane = makePane(library.results("очаквана_полезност", unit, library.candidates["DeLLMa"], 0), false, 280)
        const label = part(pane, "rankingLabel")
        verify(label.truncated)
        const shown = findChild(rowsOf(pane, "rankedRows")[0], "unit")
        verify(shown.truncated)
        for (const item of [label, shown]) {
            verify(!item.tipShown)
            mouseMove(item, item.width / 2, item.height / 2)
            mouseMove(item, item.width / 2 + 1, item.height / 2)
            tryCompare(item, "tipShown", true)
            mouseMove(pane, 10, 10)
            tryCompare(item, "tipShown", false)
        }
        // The unit lies over the row's click area and lets clicks through.
        mouseClick(shown)
        compare(hypSpy.count, 1)
        compare(hypSpy.signalArguments[0][0], "Д2")
    }

    function test_droppedList() {
        const pane = makePane(fixtures.builtinResults)
        verify(part(pane, "droppedBlock").visible)
        compare(part(pane, "droppedLabel").text, "ОТПАДНАЛИ · 2")
        compare(part(pane, "droppedIcon").name, "expand_more")
        verify(!part(pane, "droppedCard").visible)
        compare(findChild(pane, "droppedRows").count, 0)

        mouseClick(reveal(pane, part(pane, "droppedToggle")))
        verify(pane.showDropped)
        compare(part(pane, "droppedIcon").name, "expand_less")
        const dropped = rowsOf(pane, "droppedRows")
        compare(dropped.length, 2)
        for (const item of dropped) {
            verify(item.droppedRow)
            verify(!findChild(item, "badge").visible)
            verify(!findChild(item, "eloColumn").visible)
            verify(!findChild(item, "bar").visible)
            verify(!findChild(item, "freshTag").visible)
            compare(findChild(item, "textColumn").x, 14)
            verify(Qt.colorEqual(findChild(item, "id").color, Theme.muted))
            verify(Qt.colorEqual(findChild(item, "title").color, Theme.muted))
        }
        // The text column leaves room for the value column also where it is hidden.
        const ranked = rowsOf(pane, "rankedRows")[0]
        compare(findChild(dropped[0], "textColumn").width,
                findChild(ranked, "textColumn").width + 32)
        compare(findChild(dropped[0], "divider").visible, true)
        compare(findChild(dropped[1], "divider").visible, false)

        mouseClick(reveal(pane, dropped[1]))
        compare(hypSpy.count, 1)
        compare(hypSpy.signalArguments[0][0], "H6")

        mouseClick(reveal(pane, part(pane, "droppedToggle")))
        compare(findChild(pane, "droppedRows").count, 0)

        // The toggle outlives a new map and an emptied list.
        mouseClick(reveal(pane, part(pane, "droppedToggle")))
        show(pane, fixtures.demoResults)
        verify(!part(pane, "droppedBlock").visible)
        show(pane, fixtures.builtinResults)
        verify(pane.showDropped)
        compare(findChild(pane, "droppedRows").count, 2)
    }

    function test_clicks() {
        const pane = makePane(fixtures.builtinResults)
        mouseClick(part(pane, "overviewCard"))
        compare(overviewSpy.count, 1)
        compare(hypSpy.count, 0)
        mouseClick(rowsOf(pane, "rankedRows")[2])
        compare(hypSpy.count, 1)
        compare(hypSpy.signalArguments[0][0], "H10")
    }

    // The ranking by keys: a row takes the focus and shows it, the arrows
    // move between the rows (each kept in sight) and stop at the ends,
    // Enter opens the row, Tab leaves the list.
    Component {
        id: afterComponent

        Btn {
            text: "След списъка"
        }
    }

    function test_rowsByKeys() {
        const pane = makePane(fixtures.builtinResults)
        const after = createTemporaryObject(afterComponent, testCase, { y: 880 })
        pane.height = 320
        waitForItemPolished(pane)
        const scroll = part(pane, "scroll")
        const count = fixtures.builtinResults.rows.length
        verify(count >= 3)
        // The list makes a row as it comes near the view.
        const rowAt = i => KeyRows.rowOf(scroll.itemAtIndex(i))
        rowAt(0).forceActiveFocus(Qt.TabFocusReason)
        verify(findChild(rowAt(0), "focusRing").visible)
        for (let i = 1; i < count + 1; ++i) {
            keyClick(Qt.Key_Down)
            const row = rowAt(Math.min(i, count - 1))
            verify(row && row.activeFocus, "row " + i)
            const at = row.mapToItem(scroll, 0, 0)
            verify(at.y >= -0.5 && at.y + row.height <= scroll.height + 0.5, "row " + i + " in sight")
        }
        keyClick(Qt.Key_Up)
        verify(rowAt(count - 2).activeFocus)
        keyClick(Qt.Key_Return)
        compare(hypSpy.signalArguments.map(a => a[0]), [String(rowAt(count - 2).model.id)])
        keyClick(Qt.Key_Tab)
        verify(after.activeFocus, "Tab leaves the ranking")
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(rowAt(count - 1).activeFocus, "Shift+Tab comes back to its end")
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(rowsOf(pane, "rankedRows").every(r => !r.activeFocus), "and leaves it from there")
    }

    FakeSession {
        id: readerSession
    }

    Component {
        id: readerComponent

        HypothesisReader {
            source: readerSession
        }
    }

    // The overview card is a stop of the Tab order before the ranking: it
    // shows its ring whole, Enter and Space open the overview as a click
    // does, and Escape in the reader brings the keys back to it.
    function test_overviewCardByKeys() {
        readerSession.results = fixtures.builtinResults
        readerSession.overviewText = "## Обзор\n\nЦелите и литературата."
        const pane = makePane(fixtures.builtinResults)
        const reader = createTemporaryObject(readerComponent, testCase)
        pane.openOverview.connect(reader.openOverview)
        const card = part(pane, "overviewCard")
        const rows = rowsOf(pane, "rankedRows")
        rows[0].forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(card.activeFocus, "Shift+Tab from the first row reaches the card")
        compare(FocusRings.problem(testCase.Window, card), "")
        verify(findChild(card, "focusRing").visible)
        compare(card.color, Theme.selected)
        keyClick(Qt.Key_Tab)
        verify(rows[0].activeFocus, "Tab goes on to the first row")
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)

        for (const key of [Qt.Key_Return, Qt.Key_Space]) {
            keyClick(key)
            tryCompare(reader, "opened", true)
            verify(reader.overviewMode)
            keyClick(Qt.Key_Escape)
            tryCompare(reader, "visible", false)
            tryVerify(() => card.activeFocus, 2000, "the keys come back to the card")
        }
        compare(overviewSpy.count, 2)
        compare(hypSpy.count, 0)
    }

    // A long ranking makes only the rows near the view, each in its place on
    // the card; scrolling makes the rows it brings into sight and lets go of
    // those it leaves. The arrows walk the whole ranking (each row made and
    // kept in sight), Enter opens the row in the reader, and the row keeps the
    // keys after the reader and after scrolling far away.
    function test_longRankingMakesRowsNearTheView() {
        const rows = []
        for (let i = 1; i <= 250; ++i)
            rows.push(fixtures.row("H" + i, "Хипотеза номер " + i + " с по-дълго заглавие за два реда", i, 1500 - i))
        const results = Object.assign({}, fixtures.builtinResults, { rows: rows, dropped: [] })
        const pane = makePane(results)
        pane.height = 600
        waitForItemPolished(pane)
        const scroll = part(pane, "scroll")
        // Every row of the ranking that exists, wherever it is in the tree.
        const made = () => {
            const out = []
            const walk = item => {
                if (item.keyRow === true && !item.droppedRow)
                    out.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    walk(item.children[i])
            }
            walk(pane)
            return out
        }
        const inSight = item => {
            const at = item.mapToItem(scroll, 0, 0)
            return at.y + item.height > 0 && at.y < scroll.height
        }
        const card = part(pane, "rankingCard")
        const check = where => {
            const items = rowsOf(pane, "rankedRows")
            verify(made().length < 40, where + ": " + made().length + " rows made of 250")
            const bottom = Math.max(...items.map(item => item.mapToItem(scroll, 0, item.height).y))
            verify(bottom >= scroll.height || items[items.length - 1].index === 249,
                   where + ": rows fill the view to its end")
            for (let i = 1; i < items.length; ++i) {
                if (items[i].index === items[i - 1].index + 1)
                    fuzzyCompare(items[i].mapToItem(scroll.contentItem, 0, 0).y,
                                 items[i - 1].mapToItem(scroll.contentItem, 0, 0).y + items[i - 1].height, 0.5)
            }
            for (const item of items.filter(inSight)) {
                const at = item.mapToItem(card, 0, 0)
                verify(at.x === 1 && at.y >= 0.5 && at.y + item.height <= card.height - 0.5,
                       where + ": row " + item.index + " lies on the card")
                compare(item.width, card.width - 2)
            }
            return items
        }
        let items = check("top")
        compare(items[0].index, 0)
        verify(!scroll.itemAtIndex(249))
        scroll.positionViewAtEnd()
        waitForItemPolished(pane)
        items = check("end")
        verify(inSight(KeyRows.rowOf(scroll.itemAtIndex(249))))
        verify(!scroll.itemAtIndex(0))
        compare(findChild(KeyRows.rowOf(scroll.itemAtIndex(249)), "divider").visible, false)

        // The keys, from the top.
        scroll.positionViewAtBeginning()
        waitForItemPolished(pane)
        readerSession.results = results
        const reader = createTemporaryObject(readerComponent, testCase)
        pane.openHypothesis.connect(reader.openHypothesis)
        KeyRows.rowOf(scroll.itemAtIndex(0)).forceActiveFocus(Qt.TabFocusReason)
        for (let i = 1; i <= 40; ++i) {
            keyClick(Qt.Key_Down)
            const row = KeyRows.rowOf(scroll.itemAtIndex(i))
            verify(row && row.activeFocus, "row " + i + " has the keys")
            verify(inSight(row), "row " + i + " in sight")
        }
        verify(made().length < 40, "walking makes no more rows than scrolling")
        keyClick(Qt.Key_Up)
        const focused = KeyRows.rowOf(scroll.itemAtIndex(39))
        verify(focused.activeFocus)
        keyClick(Qt.Key_Return)
        tryCompare(reader, "opened", true)
        compare(reader.hypId, "H40")
        keyClick(Qt.Key_Escape)
        tryCompare(reader, "visible", false)
        tryVerify(() => focused.activeFocus, 2000, "the keys come back to the row")
        // Scrolled far away, the focused row stays, and the arrows go on from it.
        scroll.positionViewAtEnd()
        waitForItemPolished(pane)
        verify(focused.activeFocus)
        keyClick(Qt.Key_Down)
        const next = KeyRows.rowOf(scroll.itemAtIndex(40))
        verify(next && next.activeFocus)
        verify(inSight(next))
    }

    // The ranking moves a row while it has the keys (a match changes its
    // place): near or far, the row keeps them and the view stays where it is.
    function test_movedRowKeepsTheKeys_data() {
        return [{ tag: "within the view", to: 4 }, { tag: "far below", to: 200 }, { tag: "to the top", to: 0 }]
    }

    function test_movedRowKeepsTheKeys(data) {
        const rows = []
        for (let i = 1; i <= 250; ++i)
            rows.push(fixtures.row("H" + i, "Хипотеза номер " + i, i, 1500 - i))
        const pane = makePane(Object.assign({}, fixtures.builtinResults, { rows: rows, dropped: [] }))
        pane.height = 600
        waitForItemPolished(pane)
        const scroll = part(pane, "scroll")
        const row = KeyRows.rowOf(scroll.itemAtIndex(2))
        row.forceActiveFocus(Qt.TabFocusReason)
        waitForItemPolished(pane)
        const at = scroll.contentY
        const moved = rows.slice()
        moved.splice(data.to, 0, moved.splice(2, 1)[0])
        pane.ranking.fill(moved)
        waitForRendering(pane) // the list lays out its current row again
        verify(row.activeFocus, "the row keeps the keys")
        compare(row.index, data.to)
        compare(scroll.contentY, at)
        keyClick(Qt.Key_Down)
        verify(KeyRows.rowOf(scroll.itemAtIndex(data.to + 1)).activeFocus, "the arrows go on from its new place")
    }

    // The view the main window places reads the session controller itself.
    Component {
        id: panelComponent

        ResultsPanel {
            width: 340
            height: 600
        }
    }

    function test_panelFollowsTheController() {
        RunController.selectSession("demo")
        const panel = createTemporaryObject(panelComponent, testCase)
        verify(panel)
        compare(panel.r.sessionId, RunController.results.sessionId)
        compare(panel.finished, RunController.finished)
        compare(panel.ranking, RunController.ranking)
        compare(panel.dropped, RunController.dropped)
        compare(panel.rankedCount, RunController.ranking.count)
        if (panel.rankedCount === 0 && RunController.results.demo === true)
            compare(findChild(panel, "emptyRanking").subtitle,
                    "В примерното изследване класацията се появява след Турнира.")
    }
}
