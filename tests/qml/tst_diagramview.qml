import QtQuick
import QtTest
import Velmora

// The diagram pane's toolbar and legend with given run states, and the
// diagram view and detail panel bound to the session controller.
TestCase {
    id: testCase
    name: "DiagramView"
    width: 1200
    height: 700
    when: windowShown
    visible: true

    Component {
        id: paneComponent
        DiagramPane {
            width: 1000
            height: 600
        }
    }

    Component {
        id: viewComponent
        DiagramView {
            width: 1000
            height: 600
        }
    }

    Component {
        id: panelComponent
        DetailPanel {
            width: 380
            height: 600
        }
    }

    SignalSpy {
        id: clicks
    }

    RowsModel {
        id: pickRows
    }

    function make(properties) {
        return createTemporaryObject(paneComponent, testCase, properties)
    }

    function part(item, name) {
        return findChild(item, name)
    }

    function test_restartAndNextOnlyInTheExample_data() {
        return [{tag: "example", demo: true}, {tag: "other", demo: false}]
    }

    function test_restartAndNextOnlyInTheExample(data) {
        const pane = make({demo: data.demo})
        for (const name of ["restart", "next"]) {
            const button = part(pane, name)
            compare(button.enabled, data.demo)
            compare(button.opacity, data.demo ? 1 : 0.4)
            clicks.clear()
            clicks.target = pane
            clicks.signalName = name + "Clicked"
            mouseClick(button)
            compare(clicks.count, data.demo ? 1 : 0)
        }
    }

    function test_playButtonFollowsTheRun_data() {
        return [
            {tag: "playing", canPlay: true, playing: true, icon: "pause", tip: "Пауза"},
            {tag: "paused", canPlay: true, playing: false, icon: "play_arrow", tip: "Пусни"},
            {tag: "cannot play", canPlay: false, playing: false, icon: "play_arrow", tip: "Пусни"}
        ]
    }

    function test_playButtonFollowsTheRun(data) {
        const pane = make({canPlay: data.canPlay, playing: data.playing})
        const play = part(pane, "play")
        compare(play.icon, data.icon)
        compare(play.tip, data.tip)
        compare(play.enabled, data.canPlay)
        compare(play.opacity, data.canPlay ? 1 : 0.4)
        clicks.clear()
        clicks.target = pane
        clicks.signalName = "playClicked"
        mouseClick(play)
        compare(clicks.count, data.canPlay ? 1 : 0)
    }

    function test_captionAndProgress_data() {
        return [{tag: "start", progress: 0, text: "0%"}, {tag: "finished", progress: 100, text: "100%"},
                {tag: "middle", progress: 56, text: "56%"}]
    }

    function test_captionAndProgress(data) {
        const pane = make({stepLabel: "Стъпка 9 / 16 · Класиране", progress: data.progress})
        compare(part(pane, "stepLabel").text, "Стъпка 9 / 16 · Класиране")
        compare(part(pane, "progress").text, data.text)
        const controls = part(pane, "controls")
        compare(controls.width, 106)
        compare(part(pane, "caption").x, controls.x + controls.width + 12)
    }

    function test_legendOnlyWiderThan900_data() {
        return [{tag: "900", width: 900, shown: false}, {tag: "901", width: 901, shown: true}]
    }

    function test_legendOnlyWiderThan900(data) {
        const pane = make({width: data.width})
        compare(part(pane, "legend").visible, data.shown)
    }

    function test_legendBySession() {
        const pane = make({scripted: true, methodName: ""})
        const legend = part(pane, "legend")
        verify(part(legend, "method").visible)
        compare(part(legend, "methodName").text, "")
        verify(!part(legend, "newStep").visible)
        verify(!part(legend, "ordering").visible)
        verify(part(legend, "feedback").visible)
        pane.scripted = false
        verify(!part(legend, "method").visible)
        verify(part(legend, "newStep").visible)
        verify(part(legend, "ordering").visible)
        verify(part(legend, "feedback").visible)
        // The legend ends 14 from the right edge.
        compare(legend.x + legend.width, pane.width - 14)
    }

    function test_longMethodNameNeverRunsIntoTheCaption() {
        const pane = make({width: 960, scripted: true, stepLabel: "Работи · Турнир по Elo между кандидатите",
                           methodName: "Турнир на идеи с многоходови дебати и оценка по Elo между кандидатите"})
        const legend = part(pane, "legend")
        const caption = part(pane, "caption")
        verify(legend.visible)
        verify(part(legend, "methodName").truncated)
        waitForItemPolished(legend)
        verify(legend.x >= caption.x + caption.width + 12, legend.x + " " + (caption.x + caption.width))
    }

    function test_pickedCardIsReported() {
        const pane = make({})
        pickRows.fill([{nodeId: "rank", nx: 100, ny: 100, w: 280, h: 110, icon: "leaderboard", title: "Класиране",
                    sub: "", lines: "", kind: "agent", tot: "", totOutline: false, phase: "idle",
                    selected: false, badge: ""}])
        pane.nodes = pickRows
        clicks.clear()
        clicks.target = pane
        clicks.signalName = "nodePicked"
        const card = findChild(pane, "cards").itemAt(0)
        mouseClick(card)
        compare(clicks.count, 1)
        compare(clicks.signalArguments[0][0], "rank")
    }

    // The view reads the controller's current session, the example session
    // in the test's home.
    function test_viewShowsTheControllersSession() {
        const view = createTemporaryObject(viewComponent, testCase)
        compare(part(view, "stepLabel").text, RunController.stepLabel)
        compare(part(view, "progress").text, RunController.progress + "%")
        compare(part(view, "restart").enabled, RunController.demo)
        compare(part(view, "play").enabled, RunController.canPlay)
        compare(view.contentW, RunController.schemaWidth)
        compare(view.contentH, RunController.schemaHeight)
        compare(findChild(view, "cards").count, RunController.nodes.count)
        compare(findChild(view, "edges").count, RunController.edges.count)
        compare(part(view, "legend").scripted, RunController.scripted)
        verify(isFinite(view.stage.sc))
    }

    function test_panelShowsTheControllersDetail() {
        const panel = createTemporaryObject(panelComponent, testCase)
        compare(panel.d, RunController.detail)
        compare(part(panel, "title").text, String(RunController.detail.title ?? ""))
        compare(panel.nodeId, RunController.detailNode)
        compare(panel.following, RunController.following)
        compare(findChild(panel, "tabs").options[1].label, "Отговори · " + RunController.answers.count)
    }
}
