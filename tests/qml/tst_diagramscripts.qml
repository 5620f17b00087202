import QtQuick
import QtTest
import Velmora
import "SchemaRows.js" as SchemaRows

// Every built-in method's real schema in the diagram pane, as a session in
// the middle of its run shows it, at the pane's size in a 1440×900 window
// (sessions panel open, detail panel closed) and in a 1000×640 one (both
// closed). In the large window every method opens whole with its cards'
// text at 11 px or more; in the small one a method that does not fit opens
// at that size from its first card, top left, with scroll bars. Every
// arrow's label reads clear of the cards and no badge covers a card's text.
// When asked (VELMORA_DIAGRAM_IMAGES), each view is also written to a picture.
TestCase {
    id: testCase
    name: "DiagramScripts"
    width: 1208
    height: 824
    when: windowShown
    visible: true

    LibraryContent {
        id: library
    }

    RowsModel {
        id: nodeRows
    }

    RowsModel {
        id: edgeRows
    }

    DiagramPane {
        id: pane
        nodes: nodeRows
        edges: edgeRows
        scripted: true
        canPlay: true
        playing: false
    }

    function test_methodDiagram_data() {
        const rows = []
        for (const method of library.methods) {
            if (!ScriptStore.schema(method.id).present)
                continue
            rows.push({tag: method.name + " 1440", id: method.id, name: method.name, w: 1208, h: 824, size: "1440",
                       whole: true})
            rows.push({tag: method.name + " 1000", id: method.id, name: method.name, w: 1000, h: 564, size: "1000",
                       whole: false})
        }
        return rows
    }

    function rectOf(item) {
        return item.mapToItem(findChild(pane.stage, "content"), 0, 0, item.width, item.height)
    }

    function textRect(text) {
        const r = text.mapToItem(findChild(pane.stage, "content"), 0, 0, Math.min(text.width, text.contentWidth),
                                 text.contentHeight)
        return r
    }

    function meets(a, b) {
        return a.x < b.x + b.width - 0.5 && b.x < a.x + a.width - 0.5 && a.y < b.y + b.height - 0.5
                && b.y < a.y + a.height - 0.5
    }

    function shoot(name) {
        waitForRendering(pane)
        if (diagramImageDir === "")
            return
        let saved = false
        verify(pane.grabToImage(result => saved = result.saveToFile(diagramImageDir + "/" + name + ".png")))
        tryVerify(() => saved)
    }

    function test_methodDiagram(data) {
        testCase.width = data.w
        testCase.height = data.h
        pane.width = data.w
        pane.height = data.h
        const schema = ScriptStore.schema(data.id)
        // The working card in the middle of the schema.
        const rows = SchemaRows.at(schema, Math.floor(schema.nodes.length / 2), data.name)
        pane.methodName = data.name
        pane.contentW = rows.width
        pane.contentH = rows.height
        pane.stages = rows.stages
        nodeRows.fill(rows.nodes)
        edgeRows.fill(rows.edges)
        pane.activeNode = ""
        const stage = pane.stage
        stage.resetView()

        // Readable: the cards' smallest text (11.5) at 11 px or more.
        verify(stage.sc * 11.5 >= 11 - 1e-9, "scale " + stage.sc)
        const content = findChild(stage, "content")
        const wider = rows.width * stage.sc > stage.width - 40 + 1e-6
        const taller = rows.height * stage.sc > stage.height - 40 + 1e-6
        // The whole method in the large window.
        if (data.whole)
            verify(!wider && !taller, rows.width + "×" + rows.height + " at " + stage.sc)
        // Where the schema is larger than the stage, it shows from its start
        // with a scroll bar along each way it goes on.
        if (wider)
            fuzzyCompare(content.x, 20, 1e-6)
        if (taller)
            fuzzyCompare(content.y, 20, 1e-6)
        compare(findChild(stage, "hbar").visible, wider)
        compare(findChild(stage, "vbar").visible, taller)

        const cards = findChild(stage, "cards")
        const cardRects = []
        for (let i = 0; i < cards.count; ++i)
            cardRects.push(rectOf(cards.itemAt(i)))
        for (let i = 0; i < cards.count; ++i) {
            const card = cards.itemAt(i)
            // Each title reads whole.
            verify(!findChild(card, "title").truncated, card.title)
            // No badge over a text of its card.
            const badge = findChild(card, "badge")
            if (!badge.visible)
                continue
            const badgeBox = rectOf(badge)
            for (const name of ["title", "lines"]) {
                const text = findChild(card, name)
                if (text.visible && text.text !== "")
                    verify(!meets(badgeBox, textRect(text)), "badge „" + card.badge + "“ over " + name + " of " + card.title)
            }
        }
        // Every label reads clear of every card.
        const labels = findChild(stage, "labels")
        for (let i = 0; i < labels.count; ++i) {
            const label = labels.itemAt(i)
            if (label.label === "")
                continue
            const box = textRect(label)
            for (let k = 0; k < cardRects.length; ++k)
                verify(!meets(box, cardRects[k]), "„" + label.label + "“ under „" + cards.itemAt(k).title + "“")
        }
        const file = "script-" + data.id.replace(/[^a-z0-9-]/g, "-") + "-" + data.size
        shoot(file)

        // Following the working node, the stage brings it into view.
        pane.activeNode = rows.activeNode
        stage.shownActive = ""
        stage.reveal(rows.activeNode)
        const working = cards.itemAt(Math.floor(schema.nodes.length / 2))
        const box = working.mapToItem(stage, 0, 0, working.width, working.height)
        verify(box.x >= 0 && box.x + box.width <= stage.width || stage.zoom <= 1, data.name)
        shoot(file + "-working")
    }
}
