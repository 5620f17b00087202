import QtQuick
import QtQuick.Shapes
import QtTest
import Velmora

TestCase {
    id: testCase
    name: "Placeholders"
    width: 400
    height: 300
    when: windowShown
    visible: true

    Rectangle {
        id: backdrop
        width: 200
        height: 120
        color: "#ffffff"
    }

    Component {
        id: emptyComponent
        EmptyState {
            width: 300
        }
    }

    Component {
        id: dashedComponent
        DashedRect {}
    }

    Component {
        id: pulseComponent
        PulseRing {}
    }

    Component {
        id: boxComponent
        RoundedBox {}
    }

    function same(a, b) {
        return String(a) === String(b)
    }

    function test_emptyState() {
        const empty = createTemporaryObject(emptyComponent, testCase,
                                            { icon: "science", title: "Още няма класиране",
                                              subtitle: "Ще се появи след първия кръг." })
        const icon = findChild(empty, "icon")
        const title = findChild(empty, "title")
        const subtitle = findChild(empty, "subtitle")
        compare(icon.size, 26)
        compare(icon.color, Theme.faint)
        compare(title.width, 264)
        compare(title.font.weight, Font.Medium)
        compare(title.color, Theme.text2)
        compare(subtitle.color, Theme.muted)
        compare(empty.implicitHeight, 56 + 26 + 8 + title.implicitHeight + 8 + subtitle.implicitHeight)
        const withSubtitle = empty.implicitHeight
        empty.subtitle = ""
        waitForItemPolished(title.parent)
        compare(empty.implicitHeight, withSubtitle - 8 - subtitle.implicitHeight)
        // An empty icon still holds its room.
        empty.icon = ""
        waitForItemPolished(title.parent)
        compare(empty.implicitHeight, 56 + 26 + 8 + title.implicitHeight)
    }

    function test_longTitleWraps() {
        const empty = createTemporaryObject(emptyComponent, testCase,
                                            { icon: "hub", title: "Изследване с вградените агенти: то няма скрипт и затова няма и схема за показване" })
        const title = findChild(empty, "title")
        verify(title.lineCount >= 2)
        verify(!title.truncated)
        compare(empty.implicitHeight, 56 + 26 + 8 + title.implicitHeight)
    }

    function test_dashedOutlineInset() {
        const rect = createTemporaryObject(dashedComponent, testCase, { width: 100, height: 40 })
        const path = findChild(rect, "outline")
        compare(path.startX, 0.75 + 10)
        compare(path.startY, 0.75)
        compare(rect.x1 - rect.x0, 98.5)
        compare(rect.y1 - rect.y0, 38.5)
        compare(path.strokeStyle, ShapePath.DashLine)
        compare(path.dashPattern, [4, 3])
        compare(path.strokeColor, Theme.dashed)
        rect.dash = [3, 2.5]
        compare(path.dashPattern, [3, 2.5])
    }

    function test_dashedOutlineIsDrawnInDashes() {
        const rect = createTemporaryObject(dashedComponent, backdrop,
                                           { width: 200, height: 120, strokeColor: "#000000", strokeWidth: 2 })
        waitForRendering(rect)
        const image = grabImage(backdrop)
        // Dashes of 8 px and gaps of 6 px along the top edge: about eleven
        // runs of ink over 160 px.
        let runs = 0
        let inInk = false
        for (let x = 20; x < 180; ++x) {
            const ink = image.red(x, 1) < 128
            if (ink && !inInk)
                ++runs
            inInk = ink
        }
        verify(runs >= 10 && runs <= 13, runs)
        // Nothing outside the item, the stroke within it.
        verify(image.red(100, 0) < 200)
        verify(image.red(100, 60) > 250)
    }

    function test_pulse() {
        const ring = createTemporaryObject(pulseComponent, backdrop, { running: false })
        compare(ring.visible, false)
        compare(ring.spread, 0)
        compare(ring.border.width, 0)
        ring.running = true
        verify(ring.visible)
        tryVerify(() => ring.spread > 2)
        compare(ring.anchors.margins, -ring.spread)
        compare(ring.radius, 10 + ring.spread)
        compare(ring.border.width, ring.spread)
        verify(ring.alpha < 0.45)
        ring.running = false
        compare(ring.visible, false)
        ring.running = true
        compare(ring.spread, 0)
        fuzzyCompare(ring.alpha, 0.45, 1e-9)
    }

    function test_boxCorners_data() {
        return [
            { tag: "top rounded", radii: { topLeftRadius: 12, topRightRadius: 12, bottomLeftRadius: 0, bottomRightRadius: 0 },
              round: [true, true, false, false] },
            { tag: "left rounded", radii: { radius: 12, topRightRadius: 0, bottomRightRadius: 0 },
              round: [true, false, true, false] },
            { tag: "one corner", radii: { bottomRightRadius: 12 }, round: [false, false, false, true] },
            { tag: "uniform", radii: { radius: 12 }, round: [true, true, true, true] }
        ]
    }

    function test_boxCorners(data) {
        const box = createTemporaryObject(boxComponent, backdrop,
                                          Object.assign({ width: 81, height: 41, color: "#2b5797" }, data.radii))
        waitForRendering(box)
        const image = grabImage(backdrop)
        const corners = [[0, 0], [80, 0], [0, 40], [80, 40]]
        for (let i = 0; i < 4; ++i) {
            const pixel = image.pixel(corners[i][0], corners[i][1])
            compare(same(pixel, "#2b5797"), !data.round[i], data.tag + " corner " + i)
        }
    }

    // Quadrants meet without a seam or an overlap, also in translucent fills
    // and along the border.
    function test_boxHasNoSeams() {
        const box = createTemporaryObject(boxComponent, backdrop,
                                          { width: 81, height: 41, radius: 10, topRightRadius: 0,
                                            color: Qt.rgba(0, 0, 0, 0.5), borderColor: "#ff0000", borderWidth: 1 })
        waitForRendering(box)
        const image = grabImage(backdrop)
        const fill = image.pixel(20, 20)
        for (let x = 5; x < 76; ++x)
            verify(same(image.pixel(x, 20), fill), "fill at " + x)
        for (let y = 5; y < 36; ++y)
            verify(same(image.pixel(40, y), fill), "fill at y " + y)
        for (let x = 12; x < 69; ++x) {
            verify(same(image.pixel(x, 0), "#ff0000"), "top border at " + x)
            verify(same(image.pixel(x, 40), "#ff0000"), "bottom border at " + x)
        }
        for (let y = 12; y < 29; ++y) {
            verify(same(image.pixel(0, y), "#ff0000"), "left border at " + y)
            verify(same(image.pixel(80, y), "#ff0000"), "right border at " + y)
        }
        verify(same(image.pixel(80, 0), "#ff0000"))
    }

    // A 1 px rule laid on a rounded box at a fractional height (as in a
    // centred dialog) stays whole when something behind the box moves: the
    // software renderer repaints the box there, and must repaint the rule.
    Component {
        id: layeredComponent

        Item {
            id: layered

            property real behindY: 96
            property var radii: ({})

            width: 300
            height: 200

            Rectangle {
                x: 60
                y: layered.behindY
                width: 120
                height: 10
                color: "#33aa66"
            }

            RoundedBox {
                x: 20
                y: 20
                width: 260
                height: 160
                color: "#ffffff"
                radius: layered.radii.radius ?? 0
                topLeftRadius: layered.radii.topLeftRadius ?? radius
                topRightRadius: layered.radii.topRightRadius ?? radius
                bottomLeftRadius: layered.radii.bottomLeftRadius ?? radius
                bottomRightRadius: layered.radii.bottomRightRadius ?? radius
                borderColor: layered.radii.border ?? "transparent"
                borderWidth: layered.radii.border ? 1 : 0
            }

            Rectangle {
                objectName: "rule"
                x: 20
                y: 100.5
                width: 260
                height: 1
                color: "#ff0000"
            }
        }
    }

    function test_ruleOnABoxSurvivesChangesBehind_data() {
        return [
            { tag: "uniform", radii: { radius: 14 } },
            { tag: "dialog footer", radii: { topLeftRadius: 0, topRightRadius: 0, bottomLeftRadius: 14,
                                             bottomRightRadius: 14 } },
            { tag: "bordered", radii: { radius: 10, border: "#d0d7e2" } }
        ]
    }

    function test_ruleOnABoxSurvivesChangesBehind(data) {
        const scene = createTemporaryObject(layeredComponent, testCase, { radii: data.radii })
        waitForRendering(scene)
        for (const behindY of [140, 30]) {
            scene.behindY = behindY
            const image = grabImage(scene)
            let row = -1
            for (const y of [100, 101])
                if (image.red(150, y) > 200 && image.green(150, y) < 60)
                    row = y
            verify(row >= 0, "the rule is gone after a move behind the box to " + behindY)
            for (let x = 20; x < 280; ++x)
                verify(image.red(x, row) > 200 && image.green(x, row) < 60, "the rule breaks at " + x)
        }
    }
}
