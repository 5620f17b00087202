import QtQuick
import QtTest
import Velmora

TestCase {
    id: testCase
    name: "Theme"
    width: 200
    height: 100
    when: windowShown
    visible: true

    Component {
        id: textComponent
        UiText {}
    }

    function test_runDot_data() {
        return [
            { tag: "running", state: RunState.Running, color: "#3cc48a" },
            { tag: "queued", state: RunState.Queued, color: "#aeb9c9" },
            { tag: "paused", state: RunState.Paused, color: "#aeb9c9" },
            { tag: "error", state: RunState.Error, color: "#c42b1c" },
            { tag: "waiting", state: RunState.Waiting, color: "#e0a33a" },
            { tag: "review", state: RunState.Review, color: "#e0a33a" },
            { tag: "undefined", state: undefined, color: "#e0a33a" },
            // The words the states were once told by are no states.
            { tag: "word", state: "running", color: "#e0a33a" }
        ]
    }

    function test_runDot(data) {
        compare(String(Theme.runDot(data.state)), data.color)
    }

    function test_tone_data() {
        return [
            { tag: "ok", name: "ok", bg: "#e3f3ea", fg: "#1e7a4f" },
            { tag: "warn", name: "warn", bg: "#fbf0dc", fg: "#9a5e0a" },
            { tag: "tot is the warn pair", name: "tot", bg: "#fbf0dc", fg: "#9a5e0a" },
            { tag: "cut", name: "cut", bg: "#eef1f5", fg: "#6b7586" },
            { tag: "info", name: "info", bg: "#e1e9f4", fg: "#2b5797" },
            { tag: "other", name: "other", bg: "#eef1f5", fg: "#56627a" },
            { tag: "empty", name: "", bg: "#eef1f5", fg: "#56627a" },
            { tag: "undefined", name: undefined, bg: "#eef1f5", fg: "#56627a" }
        ]
    }

    function test_tone(data) {
        const pair = Theme.tone(data.name)
        compare(pair.length, 2)
        compare(String(pair[0]), data.bg)
        compare(String(pair[1]), data.fg)
    }

    function test_toneIsANewArrayEachTime() {
        const first = Theme.tone("ok")
        first[0] = "red"
        compare(String(Theme.tone("ok")[0]), "#e3f3ea")
    }

    function test_translucentTokens() {
        fuzzyCompare(Theme.hover.a, 0.14, 0.005)
        fuzzyCompare(Theme.hoverStrong.a, 0.18, 0.005)
        compare(Math.round(Theme.hover.r * 255), 127)
        compare(Math.round(Theme.hover.g * 255), 140)
        compare(Math.round(Theme.hover.b * 255), 160)
        compare(Theme.primary.a, 1)
    }

    function test_ptFollowsTheFirstScreen() {
        const screens = Qt.application.screens
        verify(screens.length > 0)
        fuzzyCompare(Theme.pt * screens[0].logicalPixelDensity * 25.4, 72, 1e-9)
    }

    // Sizes are mock-up pixels: whatever the screen, the text is that many
    // pixels high.
    function test_textSizeIsInPixels_data() {
        return [ { tag: "13.5", size: 13.5 }, { tag: "20", size: 20 }, { tag: "11", size: 11 } ]
    }

    function test_textSizeIsInPixels(data) {
        const text = createTemporaryObject(textComponent, testCase, { text: "Ж", size: data.size })
        fuzzyCompare(text.font.pointSize, data.size * Theme.pt, 1e-9)
        verify(Math.abs(text.fontInfo.pixelSize - data.size) <= 0.5, text.fontInfo.pixelSize)
    }
}
