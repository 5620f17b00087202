import QtQuick
import QtQuick.Shapes
import QtTest
import Velmora

// One arrow of the diagram: its line by state, the flow of a hot arrow and
// the head at the end of the route.
TestCase {
    id: testCase
    name: "EdgeItem"
    width: 600
    height: 400
    when: windowShown
    visible: true

    Component {
        id: edgeComponent
        EdgeItem {
            width: 600
            height: 400
            path: "M170.0 65.0 L200.0 65.0"
            hot: false
            dashed: false
            endX: 200
            endY: 65
            endAngle: 0
        }
    }

    function make(properties) {
        return createTemporaryObject(edgeComponent, testCase, properties)
    }

    function part(edge, name) {
        return findChild(edge, name)
    }

    function test_lineByState_data() {
        return [
            {tag: "plain", hot: false, dashed: false, width: 1.4, colour: Theme.edge, style: ShapePath.SolidLine,
             flows: false},
            {tag: "dashed", hot: false, dashed: true, width: 1.4, colour: Theme.edge, style: ShapePath.DashLine,
             pattern: [5 / 1.4, 4 / 1.4], flows: false},
            {tag: "hot", hot: true, dashed: false, width: 2.2, colour: Theme.primary, style: ShapePath.DashLine,
             pattern: [6 / 2.2, 4 / 2.2], flows: true},
            {tag: "hot dashed", hot: true, dashed: true, width: 2.2, colour: Theme.primary,
             style: ShapePath.DashLine, pattern: [6 / 2.2, 4 / 2.2], flows: true}
        ]
    }

    function test_lineByState(data) {
        const edge = make({hot: data.hot, dashed: data.dashed})
        const line = part(edge, "line")
        compare(line.strokeWidth, data.width)
        compare(line.strokeColor, data.colour)
        compare(line.strokeStyle, data.style)
        compare(line.capStyle, ShapePath.FlatCap)
        compare(line.joinStyle, ShapePath.MiterJoin)
        if (data.pattern) {
            compare(line.dashPattern.length, 2)
            fuzzyCompare(line.dashPattern[0], data.pattern[0], 1e-9)
            fuzzyCompare(line.dashPattern[1], data.pattern[1], 1e-9)
        }
        compare(part(edge, "flow").running, data.flows)
        compare(part(edge, "arrow").data[0].fillColor, data.colour)
    }

    function test_coolingKeepsTheDashPhaseOrTurnsSolid() {
        const dashed = make({hot: true, dashed: true})
        const line = part(dashed, "line")
        tryVerify(() => line.dashOffset > 0 && line.dashOffset < 20 / 2.2)
        dashed.hot = false
        const phase = line.dashOffset
        verify(!part(dashed, "flow").running)
        compare(line.strokeStyle, ShapePath.DashLine)
        wait(30)
        compare(line.dashOffset, phase)

        const plain = make({hot: true})
        plain.hot = false
        compare(part(plain, "line").strokeStyle, ShapePath.SolidLine)
        compare(part(plain, "line").strokeWidth, 1.4)
    }

    function test_headSitsOnTheEndAndPointsAlong_data() {
        return [
            {tag: "right", angle: 0, dx: -1, dy: 0},
            {tag: "down", angle: 90, dx: 0, dy: -1},
            {tag: "left", angle: 180, dx: 1, dy: 0},
            {tag: "left negative", angle: -180, dx: 1, dy: 0},
            {tag: "up", angle: -90, dx: 0, dy: 1}
        ]
    }

    function test_headSitsOnTheEndAndPointsAlong(data) {
        const edge = make({endX: 300, endY: 200, endAngle: data.angle, hot: false})
        const head = part(edge, "head")
        // The tip is the head's origin; its base lies behind the tip.
        const tip = head.mapToItem(edge, 0, 0)
        fuzzyCompare(tip.x, 300, 1e-6)
        fuzzyCompare(tip.y, 200, 1e-6)
        const k = 0.7 * 1.4
        const base = head.mapToItem(edge, -9 * k, 0)
        fuzzyCompare(base.x - 300, data.dx * 9 * k, 1e-6)
        fuzzyCompare(base.y - 200, data.dy * 9 * k, 1e-6)
    }

    function test_hotHeadIsLarger() {
        const edge = make({hot: true})
        const path = part(edge, "arrow").data[0]
        fuzzyCompare(path.startX, -9 * 0.7 * 2.2, 1e-9)
        fuzzyCompare(path.startY, -4 * 0.7 * 2.2, 1e-9)
        edge.hot = false
        fuzzyCompare(path.startX, -9 * 0.7 * 1.4, 1e-9)
    }

    // Drawn, not only described: the head is filled on screen with either
    // renderer (the OpenGL run of this file is tst_edgeitem_opengl).
    function test_headIsDrawn() {
        // A hot head reaches 6 px either side of its line; row 202 lies clear
        // of the 2.2 px line, so only the head can colour it there.
        const edge = make({path: "M100.0 200.0 L300.0 200.0", endX: 300, endY: 200, hot: true})
        waitForRendering(edge)
        const image = grabImage(edge)
        const inside = image.pixel(290, 202)
        compare(Qt.colorEqual(inside, Theme.primary), true, "inside the head: " + inside)
        const beside = image.pixel(290, 209)
        compare(Qt.colorEqual(beside, Theme.primary), false, "outside the head: " + beside)
    }
}
