import QtQuick
import QtTest
import Velmora

TestCase {
    id: testCase
    name: "DotsTagsChips"
    width: 400
    height: 200
    when: windowShown
    visible: true

    Component {
        id: dotComponent
        Dot {}
    }

    Component {
        id: tagComponent
        Tag {}
    }

    Component {
        id: chipComponent
        Chip {}
    }

    Component {
        id: avatarComponent
        Avatar {}
    }

    Component {
        id: hiddenComponent

        Item {
            visible: false
            property alias ring: ring
            property alias icon: icon

            PulseRing {
                id: ring
                running: true
            }

            Icon {
                id: icon
                name: "progress_activity"
                spinning: true
            }
        }
    }

    // A pulse or a turning icon out of sight waits, so the window draws no
    // frames for it; shown again, it goes on.
    function test_hiddenAnimationsWait() {
        const pane = createTemporaryObject(hiddenComponent, testCase)
        const pulse = findChild(pane.ring, "pulse")
        const spin = findChild(pane.icon, "spin")
        verify(pulse.running && pulse.paused)
        verify(spin.running && spin.paused)
        const spread = pane.ring.spread
        wait(150)
        compare(pane.ring.spread, spread)
        pane.visible = true
        verify(!pulse.paused && !spin.paused)
        tryVerify(() => pane.ring.spread !== spread)
    }

    function test_dot() {
        const dot = createTemporaryObject(dotComponent, testCase, { color: Theme.runDot(RunState.Running) })
        compare(dot.width, 7)
        compare(dot.radius, 3.5)
        compare(dot.color, Theme.dotGreen)
        dot.width = 8
        dot.height = 8
        compare(dot.radius, 4)
    }

    function test_tagSizes_data() {
        return [
            { tag: "defaults", props: {}, dx: 16, dy: 4 },
            { tag: "larger", props: { fontSize: 11.5, padX: 9, padY: 3 }, dx: 18, dy: 6 }
        ]
    }

    function test_tagSizes(data) {
        const props = Object.assign({ text: "потвърдена" }, data.props)
        const tag = createTemporaryObject(tagComponent, testCase, props)
        const label = findChild(tag, "label")
        compare(tag.implicitWidth, Math.ceil(label.implicitWidth) + data.dx)
        compare(tag.implicitHeight, Math.ceil(label.implicitHeight) + data.dy)
        compare(tag.radius, tag.height / 2)
        compare(label.font.weight, Font.DemiBold)
        tag.height = 40
        compare(tag.radius, 20)
    }

    function test_tagDefaultsAreTheDefaultTone() {
        const tag = createTemporaryObject(tagComponent, testCase, { text: "нов" })
        const pair = Theme.tone("anything else")
        compare(tag.color, pair[0])
        compare(findChild(tag, "label").color, pair[1])
        const ok = Theme.tone("ok")
        tag.color = ok[0]
        tag.fg = ok[1]
        compare(findChild(tag, "label").color, Theme.okFg)
    }

    function test_emptyTagKeepsItsMargins() {
        const tag = createTemporaryObject(tagComponent, testCase, {})
        compare(tag.implicitWidth, 16)
        verify(tag.implicitHeight > 4)
    }

    function test_chipOrder_data() {
        return [
            { tag: "key first", valueFirst: false },
            { tag: "value first", valueFirst: true }
        ]
    }

    function test_chipOrder(data) {
        const chip = createTemporaryObject(chipComponent, testCase,
                                           { k: "токена", v: "1 204", valueFirst: data.valueFirst })
        const key = findChild(chip, "key")
        const value = findChild(chip, "value")
        waitForItemPolished(key.parent)
        const first = data.valueFirst ? value : key
        const second = data.valueFirst ? key : value
        compare(second.x - (first.x + first.width), 5)
        // One baseline whatever the sizes.
        compare(key.mapToItem(chip, 0, key.baselineOffset).y, value.mapToItem(chip, 0, value.baselineOffset).y)
        compare(chip.implicitWidth, Math.ceil(key.parent.implicitWidth) + 18)
        compare(chip.implicitHeight, Math.ceil(key.parent.implicitHeight) + 8)
        compare(chip.radius, 7)
        compare(chip.color, Theme.chip)
        compare(chip.border.color, Theme.border2)
        compare(key.size, 11.5)
        compare(key.color, Theme.muted)
        compare(value.font.weight, Font.DemiBold)
    }

    function test_chipValuesOfEqualDigitsHaveEqualWidths_data() {
        return [ { tag: "interface font", mono: false }, { tag: "monospaced", mono: true } ]
    }

    function test_chipValuesOfEqualDigitsHaveEqualWidths(data) {
        const narrow = createTemporaryObject(chipComponent, testCase, { k: "с", v: "11,1", monoValue: data.mono })
        const wide = createTemporaryObject(chipComponent, testCase, { k: "с", v: "80,8", monoValue: data.mono })
        compare(narrow.implicitWidth, wide.implicitWidth)
        compare(findChild(narrow, "value").fontInfo.family, data.mono ? "JetBrains Mono" : "Onest Tabular")
    }

    function test_avatar() {
        const avatar = createTemporaryObject(avatarComponent, testCase)
        compare(avatar.width, 26)
        compare(avatar.height, 26)
        compare(avatar.radius, 7)
        compare(avatar.border.color, Theme.border2)
        compare(avatar.children[0].text, "QX")
        compare(avatar.children[0].color, Theme.primary)
        compare(avatar.children[0].font.weight, Font.Bold)
    }
}
