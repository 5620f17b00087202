import QtQuick
import QtTest
import Velmora
import "FocusRings.js" as FocusRings

// The title bar and the status bar on their own: what they show for the
// properties bound into them and the current session, and what they report.
TestCase {
    id: testCase
    name: "ShellBars"
    width: 1200
    height: 200
    when: windowShown
    visible: true

    Component {
        id: titleBarComponent
        TitleBar {
            width: 1200
        }
    }

    Component {
        id: statusBarComponent
        StatusBar {}
    }

    SignalSpy {
        id: requested
        signalName: "viewRequested"
    }

    SignalSpy {
        id: toggled
        signalName: "leftToggled"
    }

    SignalSpy {
        id: settings
        signalName: "settingsRequested"
    }

    function part(root, name) {
        const found = findChild(root, name)
        verify(found, name)
        return found
    }

    function makeBar(properties) {
        const bar = createTemporaryObject(titleBarComponent, testCase, properties)
        for (const spy of [requested, toggled, settings]) {
            spy.clear()
            spy.target = bar
        }
        waitForRendering(bar)
        return bar
    }

    function test_viewButtons() {
        const bar = makeBar({ view: "chat" })
        verify(part(bar, "view_chat").on)
        compare(part(bar, "view_chat").bg, Theme.surface)
        compare(part(bar, "view_chat").fg, Theme.primary)
        compare(part(bar, "view_diagram").fg, "#ffffff")
        // A click on the button that is on still asks for its view.
        mouseClick(part(bar, "view_chat"))
        mouseClick(part(bar, "view_script"))
        compare(requested.signalArguments.map(a => a[0]), ["chat", "script"])
        compare(part(bar, "view_script").width, 92)
        compare(part(bar, "viewSwitch").width, 286)
        mouseClick(part(bar, "sessionsToggle"))
        compare(toggled.count, 1)
        mouseClick(part(bar, "settingsButton"))
        compare(settings.count, 1)
    }

    function test_attentionMark_data() {
        return [
            { tag: "diagram shown", view: "diagram", attention: true, shown: true },
            { tag: "script shown", view: "script", attention: true, shown: true },
            { tag: "chat shown", view: "chat", attention: true, shown: false },
            { tag: "nothing waits", view: "diagram", attention: false, shown: false }
        ]
    }

    function test_attentionMark(data) {
        const bar = makeBar({ view: data.view, chatAttention: data.attention })
        const mark = part(part(bar, "view_chat"), "attention")
        compare(mark.visible, data.shown)
        compare(mark.x, 92 - 8 - 8)
        compare(mark.y, 5)
    }

    function test_longTitleElides() {
        const bar = makeBar({ title: "Дълго заглавие на изследване ".repeat(12), view: "chat" })
        const title = part(bar, "title")
        verify(title.truncated)
        // It ends before the buttons begin.
        verify(title.mapToItem(bar, title.width, 0).x <= part(bar, "settingsButton").mapToItem(bar, 0, 0).x - 12)
        const empty = makeBar({ title: "" })
        compare(part(empty, "title").width, 0)
    }

    // The focus ring of every control of the bar reads against the bar
    // around it: its top line drawn, compared with the bar just above it.
    function test_focusRingsStandOut_data() {
        return ["settingsButton", "sessionsToggle", "view_chat", "view_diagram", "minimizeButton",
                "maximizeButton", "closeButton"].map(name => ({ tag: name, name: name }))
    }

    function test_focusRingsStandOut(data) {
        const bar = makeBar({ view: "chat" })
        const control = part(bar, data.name)
        control.forceActiveFocus(Qt.TabFocusReason)
        const ring = part(control, "focusRing")
        verify(ring.visible)
        waitForRendering(bar)
        const at = ring.mapToItem(bar, ring.width / 2, 0)
        const image = grabImage(bar)
        const line = image.pixel(Math.floor(at.x), Math.floor(at.y) + 1)
        const around = image.pixel(Math.floor(at.x), Math.floor(at.y) - 2)
        verify(FocusRings.contrast(line, around) >= 3, data.name + ": " + line + " on " + around)
    }

    function test_closeCorner_data() {
        return [
            { tag: "normal", radius: 12, corner: 9 },
            { tag: "maximised", radius: 0, corner: 6 }
        ]
    }

    function test_closeCorner(data) {
        const bar = makeBar({ cornerRadius: data.radius })
        compare(part(bar, "closeButton").topRightRadius, data.corner)
    }

    function test_statusBarFollowsController() {
        const bar = createTemporaryObject(statusBarComponent, testCase, { width: 1200 })
        waitForRendering(bar)
        compare(bar.height, 30)
        compare(part(bar, "stateLabel").text, RunController.runLabel)
        compare(part(bar, "statusText").text, "· " + RunController.statusText)
        // The demo has no model: the usage ends with the search tree's summary.
        compare(part(bar, "usageText").text, RunController.usageText + " · " + RunController.totSummary)
    }

    function test_statusBarStates_data() {
        return [
            { tag: "running", state: RunState.Running, dot: Theme.dotGreen },
            { tag: "paused", state: RunState.Paused, dot: Theme.dotGrey },
            { tag: "queued", state: RunState.Queued, dot: Theme.dotGrey },
            { tag: "error", state: RunState.Error, dot: Theme.danger },
            { tag: "review", state: RunState.Review, dot: Theme.dotAmber },
            { tag: "waiting", state: RunState.Waiting, dot: Theme.dotAmber }
        ]
    }

    function test_statusBarStates(data) {
        const bar = createTemporaryObject(statusBarComponent, testCase, { width: 1200, runState: data.state })
        compare(part(bar, "stateDot").color, data.dot)
        compare(part(bar, "stateDot").width, 8)
    }

    // A long error is cut with "…" at least 24 px before the usage; with no
    // room left the status line gives way; the label and the usage stay whole.
    function test_statusTextGivesWay() {
        const bar = createTemporaryObject(statusBarComponent, testCase, {
            width: 1200, runState: RunState.Error, runLabel: "Грешка",
            statusText: "Доставчикът отказа заявката: " + "невалиден ключ за достъп до модела, ".repeat(10),
            usage: "37 заявки към модела · 9 търсения в OpenAlex · k=3 b=2 d=3 · claude · claude-sonnet-4-5"
        })
        waitForRendering(bar)
        const status = part(bar, "statusText")
        const usage = part(bar, "usageText")
        verify(status.truncated)
        verify(status.mapToItem(bar, status.width, 0).x <= usage.x - 24 + 0.5)
        verify(status.mapToItem(bar, status.width, 0).x >= usage.x - 24 - 0.5)
        verify(!usage.truncated)
        bar.width = usage.implicitWidth + 60
        waitForRendering(bar)
        compare(status.width, 0)
        verify(!status.visible)
        verify(!part(bar, "stateLabel").truncated)
        compare(usage.width, usage.implicitWidth)
    }
}
