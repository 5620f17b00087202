import QtQuick
import QtTest
import Velmora
import "DemoRows.js" as DemoRows

// The script view's schema preview with hand-made laid-out schemas: the
// automatic scale, the zoom box, the notice of a schema-only method, the
// empty state and the still, finished look of its cards and arrows.
TestCase {
    id: testCase
    name: "SchemaPreview"
    width: 900
    height: 640
    when: windowShown
    visible: true

    Component {
        id: previewComponent
        SchemaPreview {
            width: 900
            height: 640
        }
    }

    // A laid-out schema of the given size with two cards and an arrow.
    function schemaOf(width, height) {
        const method = DemoRows.scripted()
        return {width: width, height: height, present: true,
                nodes: method.nodes.slice(0, 2).map(n => ({nodeId: n.nodeId, nx: n.nx, ny: n.ny, w: n.w, h: n.h,
                                                            icon: n.icon, title: n.title, sub: "",
                                                            lines: n.lines, kind: n.kind})),
                edges: [method.edges[0], Object.assign({}, method.edges[1], {label: ""})],
                stages: method.stages.slice(0, 1)}
    }

    function make(schema, info) {
        return createTemporaryObject(previewComponent, testCase, {schema: schema, info: info ?? {}})
    }

    function part(item, name) {
        return findChild(item, name)
    }

    function percent(preview) {
        return part(preview, "percent").text
    }

    function test_automaticScale_data() {
        return [
            {tag: "fits at 0.98", w: 860 / 0.98, h: 300, sc: 0.98},
            {tag: "fits at 1.6", w: 860 / 1.6, h: 300, sc: 1.25},
            {tag: "fits only at 0.9: scrolls at the readable scale", w: 860 / 0.9, h: 300, sc: 11 / 11.5},
            {tag: "long, as wide as the pane", w: 860, h: 600 / 0.4, sc: 1},
            {tag: "long and wide", w: 860 / 0.8, h: 600 / 0.4, sc: 11 / 11.5},
            {tag: "very wide", w: 860 / 0.3, h: 100, sc: 11 / 11.5},
            {tag: "narrow and long", w: 300, h: 6000, sc: 1}
        ]
    }

    function test_automaticScale(data) {
        const preview = make(schemaOf(data.w, data.h))
        fuzzyCompare(preview.sc, data.sc, 1e-9)
        const drawing = part(preview, "drawing")
        const flick = preview.flick
        if (data.w * data.sc <= 860) {
            fuzzyCompare(drawing.x * 2 + data.w * data.sc, flick.contentWidth, 1e-6)
        } else {
            fuzzyCompare(drawing.x, 20, 1e-6)
            verify(flick.contentWidth > flick.width)
        }
        if (data.h * data.sc > 600) {
            fuzzyCompare(drawing.y, 20, 1e-6)
            verify(flick.contentHeight > flick.height)
        }
    }

    function test_zoomSteps() {
        const preview = make(schemaOf(860, 600 / 0.4))
        compare(percent(preview), "100%")
        const up = []
        for (let i = 0; i < 4; ++i) {
            mouseClick(part(preview, "zoomIn"))
            up.push(percent(preview))
        }
        compare(up, ["125%", "156%", "195%", "200%"])
        preview.userScale = 1
        const down = []
        for (let i = 0; i < 6; ++i) {
            mouseClick(part(preview, "zoomOut"))
            down.push(percent(preview))
        }
        compare(down, ["80%", "64%", "51%", "41%", "33%", "30%"])
        mouseClick(part(preview, "fit"))
        compare(preview.userScale, 0)
        compare(percent(preview), "100%")
    }

    function test_reopeningStartsAutomaticAtTheTopLeft() {
        const preview = make(schemaOf(860 / 0.8, 600 / 0.4))
        preview.zoom(1.25)
        preview.flick.contentY = 200
        preview.reset()
        compare(preview.userScale, 0)
        compare(preview.flick.contentY, 0)
        compare(preview.flick.contentX, 0)
    }

    function test_schemaOnlyNotice() {
        const preview = make(schemaOf(860 / 0.9, 400),
                             {schemaOnly: true, schemaReason: "тялото му още не е написано"})
        const notice = part(preview, "notice")
        verify(notice.visible)
        compare(part(preview, "noticeText").text, "Само схема: тялото му още не е написано, затова методът не "
                + "се пуска. Схемата следва фигурите на статията.")
        compare(notice.height, part(preview, "noticeText").height + 16)
        compare(preview.flick.y, notice.height)
        // The fit leaves the notice's height out.
        fuzzyCompare(preview.fitBoth, Math.min(860 / (860 / 0.9), (640 - notice.height - 40) / 400), 1e-9)
        const plain = make(schemaOf(860 / 0.9, 400), {schemaOnly: false})
        compare(part(plain, "notice").height, 0)
    }

    function test_scriptWithoutASchema() {
        const preview = make({nodes: [], edges: [], stages: [], width: 0, height: 0, present: false})
        const empty = part(preview, "empty")
        verify(empty.visible)
        compare(empty.title, "Скриптът няма схема")
        verify(!part(preview, "zoomBox").visible)
        verify(isFinite(preview.sc))
    }

    function test_cardsAndArrowsAreStill() {
        const preview = make(schemaOf(720, 400))
        const cards = part(preview, "cards")
        compare(cards.count, 2)
        for (let i = 0; i < cards.count; ++i) {
            const card = cards.itemAt(i)
            verify(!card.enabled)
            compare(card.phase, "done")
            verify(!card.selected)
            compare(card.badge, "")
            compare(card.tot, "")
            compare(findChild(card, "status").name, "check_circle")
        }
        compare(cards.itemAt(0).title, "Учен")
        mouseClick(cards.itemAt(0))
        verify(!cards.itemAt(0).hovered)
        const edges = part(preview, "edges")
        compare(edges.count, 2)
        verify(!edges.itemAt(0).hot)
        verify(!findChild(edges.itemAt(0), "flow").running)
        const labels = part(preview, "labels")
        verify(labels.itemAt(0).visible)
        verify(!labels.itemAt(1).visible)
        compare(findChild(part(preview, "frames").itemAt(0), "frameTitle").text, "ПОДГОТОВКА")
    }
}
