import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Velmora

// The results column and the reader in the states a user meets, on a
// stand-in window of 1440 × 900: in each, every text shown is whole and
// inside its frame; when asked (VELMORA_RESULTS_IMAGES), each is also
// written to a picture.
TestCase {
    id: testCase
    name: "ResultsShots"
    width: host.width
    height: host.height
    when: windowShown
    visible: true

    ResultsHost {
        id: host
    }

    ResultsFixtures {
        id: fixtures
    }

    LibraryContent {
        id: library
    }

    function items(root, found) {
        found.push(root)
        for (let i = 0; i < root.children.length; ++i)
            items(root.children[i], found)
        return found
    }

    function shown(item) {
        for (let it = item; it; it = it.parent)
            if (!it.visible || it.opacity === 0)
                return false
        return true
    }

    function isText(item) {
        return item.hasOwnProperty("truncated") && item.hasOwnProperty("textFormat")
    }

    // Every plain text shown in `frame` is whole, or elided only where the
    // design lets it elide, and lies inside the frame; texts in a scrolled
    // area count only where the area shows them.
    function checkTextsFit(frame, elidable) {
        const texts = items(frame, []).filter(t => isText(t) && t.font.family !== Theme.icons && shown(t)
                                              && t.text !== "")
        verify(texts.length > 3)
        for (const text of texts) {
            if (elidable.indexOf(text.objectName) < 0)
                verify(!text.truncated, "\"" + text.text + "\" is cut")
            const box = text.mapToItem(frame, 0, 0, Math.min(text.width, text.contentWidth), text.contentHeight)
            verify(box.x >= -0.5 && box.x + box.width <= frame.width + 0.5,
                   "\"" + text.text + "\" leaves its frame at " + (box.x + box.width))
        }
    }

    // The grab renders at the next frame, after every pending layout.
    function shoot(name) {
        if (resultsImageDir === "")
            return
        const root = testCase.Window.contentItem
        const ratio = Screen.devicePixelRatio
        let saved = false
        verify(root.grabToImage(result => saved = result.saveToFile(resultsImageDir + "/" + name + ".png"),
                                Qt.size(root.width * ratio, root.height * ratio)))
        tryVerify(() => saved)
    }

    function part(name) {
        return findChild(host.reader.contentItem, name)
    }

    function settle() {
        waitForItemPolished(part("page"))
        wait(50)
    }

    function useSession(results, entries, overview, method) {
        host.reader.close()
        tryCompare(host.reader, "visible", false)
        host.session.entries = entries
        host.session.overviewText = overview
        host.session.methodName = method
        host.session.results = results
    }

    function test_1_builtin() {
        useSession(fixtures.builtinResults, fixtures.builtinEntries, fixtures.builtinOverview, "")
        host.pane.showDropped = true
        waitForItemPolished(host.pane)
        checkTextsFit(host.pane, ["title", "meta", "tileKey", "tileValue", "overviewTitle", "overviewSub", "unit",
                                  "rankingLabel"])
        shoot("results-builtin")

        host.reader.openHypothesis("H9")
        tryCompare(host.reader, "opened", true)
        settle()
        checkTextsFit(host.reader.contentItem, ["statKey", "statValue", "opponent"])
        shoot("reader-builtin")

        const page = part("scroll")
        page.contentY = 820
        settle()
        shoot("reader-builtin-middle")
        page.contentY = page.contentHeight - page.height
        settle()
        shoot("reader-builtin-end")

        host.reader.openOverview()
        settle()
        shoot("reader-overview")
        page.contentY = page.contentHeight - page.height
        settle()
        shoot("reader-overview-end")
    }

    function test_2_demo() {
        useSession(fixtures.demoResults, fixtures.demoEntries, "", "")
        waitForItemPolished(host.pane)
        checkTextsFit(host.pane, ["title", "meta"])
        shoot("results-demo")
        host.reader.openHypothesis("H9")
        tryCompare(host.reader, "opened", true)
        settle()
        shoot("reader-demo")
    }

    function test_3_scripted() {
        useSession(fixtures.scriptedResults, fixtures.scriptedEntries, fixtures.scriptedOverview, "FunSearch")
        waitForItemPolished(host.pane)
        checkTextsFit(host.pane, ["title", "meta", "tileKey", "tileValue", "overviewTitle", "unit", "rankingLabel"])
        shoot("results-scripted")
        host.reader.openHypothesis("К7")
        tryCompare(host.reader, "opened", true)
        host.reader.saveCode()
        settle()
        compare(part("savedMessage").text, "Записано в „Общи функции“ като „К7 от FunSearch“.")
        checkTextsFit(host.reader.contentItem, ["statKey", "statValue"])
        shoot("reader-scripted")
        host.reader.openOverview()
        settle()
        shoot("reader-scripted-overview")
    }

    // The results of four library methods with their own units and
    // candidates, in the full window and in the smallest one (where the
    // column has its least width).
    function test_5_libraryMethods_data() {
        const data = []
        for (const method of [["CodeScientist", "codescientist"], ["DeLLMa", "dellma"], ["HypoGeniC", "hypogenic"],
                              ["Проба: код от модела", "code-trial"]])
            for (const size of [[1440, 900, 340], [900, 640, 280]])
                data.push({ tag: method[1] + " " + size[0] + "x" + size[1], method: method[0], slug: method[1],
                            width: size[0], height: size[1], column: size[2] })
        return data
    }

    function test_5_libraryMethods(data) {
        host.width = data.width
        host.height = data.height
        host.resultsWidth = data.column
        useSession(library.methodResults(data.method), {}, "", data.method)
        waitForItemPolished(host.pane)
        checkTextsFit(host.pane, ["title", "meta", "tileKey", "overviewTitle", "unit", "rankingLabel"])
        for (const text of items(host.pane, []).filter(t => isText(t) && shown(t)))
            verify(text.text.indexOf("\\") < 0 && text.text.indexOf("$") < 0, "TeX on screen: " + text.text)
        if (resultsImageDir !== "") {
            waitForRendering(host)
            let saved = false
            verify(host.grabToImage(result => saved = result.saveToFile(
                                        resultsImageDir + "/results-" + data.slug + "-" + data.width + "x" + data.height + ".png")))
            tryVerify(() => saved)
        }
    }

    function cleanupTestCase() {
        host.width = 1440
        host.height = 900
        host.resultsWidth = 340
    }

    function test_4_empty() {
        useSession({ rows: [], dropped: [], reviewed: 0, cycle: 0, matches: 0, hasOverview: false, demo: false },
                   {}, "", "")
        waitForItemPolished(host.pane)
        shoot("results-empty")
    }
}
