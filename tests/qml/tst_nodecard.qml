import QtQuick
import QtTest
import Velmora

// A node card drawn from hand-made node rows: its look by state and kind,
// the pointer, the title and tag room, and the step bar.
TestCase {
    id: testCase
    name: "NodeCard"
    width: 600
    height: 400
    when: windowShown
    visible: true

    Component {
        id: cardComponent
        NodeCard {
            nodeId: "rank"
            nx: 40
            ny: 40
            w: 280
            h: 110
            icon: "leaderboard"
            title: "Класиране"
            sub: ""
            lines: "Elo турнир с многоходови дебати"
            kind: "agent"
            tot: ""
            totOutline: false
            phase: "idle"
            selected: false
            badge: ""
        }
    }

    SignalSpy {
        id: picks
        signalName: "picked"
    }

    function make(properties) {
        const card = createTemporaryObject(cardComponent, testCase, properties)
        picks.clear()
        picks.target = card
        return card
    }

    function part(card, name) {
        return findChild(card, name)
    }

    // The halo, the bar and the dashed outline are made only while shown.
    function shown(card, name) {
        const item = part(card, name)
        return item !== null && item.visible
    }

    function runs(card, name) {
        const item = part(card, name)
        return item !== null && item.running
    }

    function test_lookByPhaseAndKind_data() {
        return [
            {tag: "idle agent", phase: "idle", kind: "agent", bg: Theme.surface, border: 1, line: Theme.border,
             status: "radio_button_unchecked", statusColor: Theme.dotIdle, title: Theme.muted, icon: Theme.faint},
            {tag: "unknown phase as idle", phase: "waiting", kind: "agent", bg: Theme.surface, border: 1,
             line: Theme.border, status: "radio_button_unchecked", statusColor: Theme.dotIdle, title: Theme.muted,
             icon: Theme.faint},
            {tag: "idle store dashed", phase: "idle", kind: "store", bg: Theme.surface, border: 0, line: Theme.border,
             status: "radio_button_unchecked", statusColor: Theme.dotIdle, title: Theme.muted, icon: Theme.faint},
            {tag: "done ext dashed", phase: "done", kind: "ext", bg: Theme.surface, border: 0, line: Theme.dotIdle,
             status: "check_circle", statusColor: Theme.check, title: Theme.text, icon: Theme.text3},
            {tag: "done human", phase: "done", kind: "human", bg: Theme.selectedSoft, border: 1, line: Theme.dotIdle,
             status: "check_circle", statusColor: Theme.check, title: Theme.text, icon: Theme.text3},
            {tag: "idle out", phase: "idle", kind: "out", bg: "#f1f8f4", border: 1, line: Theme.border,
             status: "radio_button_unchecked", statusColor: Theme.dotIdle, title: Theme.muted, icon: Theme.faint},
            {tag: "active human", phase: "active", kind: "human", bg: Theme.surface, border: 2, line: Theme.primary,
             status: "progress_activity", statusColor: Theme.primary, title: Theme.text, icon: Theme.primary},
            {tag: "active store", phase: "active", kind: "store", bg: Theme.surface, border: 2, line: Theme.primary,
             status: "progress_activity", statusColor: Theme.primary, title: Theme.text, icon: Theme.primary},
            {tag: "unknown kind as agent", phase: "idle", kind: "robot", bg: Theme.surface, border: 1,
             line: Theme.border, status: "radio_button_unchecked", statusColor: Theme.dotIdle, title: Theme.muted,
             icon: Theme.faint}
        ]
    }

    function test_lookByPhaseAndKind(data) {
        const card = make({phase: data.phase, kind: data.kind})
        const body = part(card, "card")
        compare(body.color, data.bg)
        compare(body.border.width, data.border)
        if (data.border > 0)
            compare(body.border.color, data.line)
        compare(shown(card, "dashedOutline"), data.border === 0)
        compare(part(card, "status").name, data.status)
        compare(part(card, "status").color, data.statusColor)
        compare(part(card, "status").spinning, data.phase === "active")
        compare(part(card, "title").color, data.title)
        compare(part(card, "ic").color, data.icon)
        const active = data.phase === "active"
        compare(runs(card, "halo"), active)
        compare(shown(card, "bar"), active)
        compare(runs(card, "fillAnim"), active)
    }

    function test_hoverSwapsTheDashedOutlineForABorder() {
        const card = make({kind: "store"})
        verify(shown(card, "dashedOutline"))
        mouseMove(card, 140, 55)
        tryVerify(() => card.hovered)
        compare(part(card, "card").border.width, 1)
        compare(part(card, "card").border.color, Theme.primarySoft)
        verify(!shown(card, "dashedOutline"))
        mouseMove(testCase, 5, 5)
        tryVerify(() => !card.hovered)
        verify(shown(card, "dashedOutline"))
    }

    function test_hoveredActiveCardKeepsItsWideBorder() {
        const card = make({phase: "active"})
        mouseMove(card, 140, 55)
        tryVerify(() => card.hovered)
        compare(part(card, "card").border.width, 2)
        compare(part(card, "card").border.color, Theme.primarySoft)
    }

    function test_clickPicksTheNode() {
        const card = make({})
        mouseClick(card, 100, 60)
        compare(picks.count, 1)
        compare(picks.signalArguments[0][0], "rank")
        mouseClick(card, 100, 60, Qt.RightButton)
        compare(picks.count, 1)
    }

    function test_disabledCardNeitherHoversNorPicks() {
        const card = make({kind: "ext", phase: "done", enabled: false})
        mouseMove(card, 140, 55)
        mouseClick(card, 140, 55)
        wait(0)
        verify(!card.hovered)
        verify(shown(card, "dashedOutline"))
        compare(picks.count, 0)
    }

    function test_ringAndHaloBySelection_data() {
        return [
            {tag: "selected active", phase: "active", ring: true, halo: true},
            {tag: "selected idle", phase: "idle", ring: true, halo: false}
        ]
    }

    function test_ringAndHaloBySelection(data) {
        const card = make({phase: data.phase, selected: true})
        const ring = part(card, "ring")
        compare(ring.visible, data.ring)
        compare(ring.x, -5)
        compare(ring.width, card.width + 10)
        compare(runs(card, "halo"), data.halo)
    }

    function test_emptyTextsTakeNoRoom() {
        const card = make({sub: "", lines: ""})
        verify(!part(card, "sub").visible)
        verify(!part(card, "lines").visible)
        const both = make({sub: "Research goal", lines: "текст"})
        verify(part(both, "sub").visible)
        tryVerify(() => part(both, "lines").y > part(both, "sub").y)
        const noSub = make({sub: "", lines: "текст"})
        tryCompare(part(noSub, "lines"), "y", part(both, "sub").y)
    }

    function test_longTextsEndInAnEllipsis() {
        const card = make({title: "Много дълго заглавие на възел, което не се побира в два реда на картата",
                           lines: "Описание от много думи, което продължава и продължава и не спира, "
                                  + "докато не стане по-дълго от три реда в тясната карта на схемата, "
                                  + "и още малко, за да няма никакво съмнение, че не се побира"})
        const title = part(card, "title")
        compare(title.lineCount, 2)
        verify(title.truncated)
        const lines = part(card, "lines")
        compare(lines.lineCount, 3)
        verify(lines.truncated)
    }

    function test_tagTakesRoomFromTheTitle() {
        const plain = make({title: "Рефлексия на хипотезите на кръга"})
        const tagged = make({title: "Рефлексия на хипотезите на кръга", tot: "ToT 3"})
        const tag = part(tagged, "totTag")
        verify(tag.visible)
        verify(part(tagged, "title").width < part(plain, "title").width)
        // The title and the tag stay 12 clear of the status icon.
        const status = part(tagged, "status")
        const tagRight = tag.mapToItem(tagged, tag.width, 0).x
        verify(tagRight <= status.mapToItem(tagged, 0, 0).x - 12, tagRight)
        const longTag = make({title: "Рефлексия на хипотезите на кръга", tot: "ToT 3 · дълбочина 4"})
        verify(part(longTag, "title").width < part(tagged, "title").width)
    }

    function test_tagFilledOrOutlined_data() {
        return [
            {tag: "filled", outline: false, fill: Theme.tot, text: "#ffffff"},
            {tag: "outlined", outline: true, fill: Theme.surface, text: Theme.totText}
        ]
    }

    function test_tagFilledOrOutlined(data) {
        const card = make({tot: "ToT 3", totOutline: data.outline})
        compare(part(card, "totTag").color, data.fill)
        compare(part(card, "totTag").border.color, Theme.tot)
        compare(part(card, "totText").color, data.text)
    }

    function test_badgeColours_data() {
        return [
            {tag: "none", phase: "done", badge: "", shown: false},
            {tag: "active", phase: "active", badge: "работи…", shown: true, fill: Theme.primary, fg: "#ffffff"},
            {tag: "done", phase: "done", badge: "24 мача", shown: true, fill: Theme.okBg, fg: Theme.okFg}
        ]
    }

    function test_badgeColours(data) {
        const card = make({phase: data.phase, badge: data.badge})
        const badge = part(card, "badge")
        compare(badge.visible, data.shown)
        if (!data.shown)
            return
        compare(badge.color, data.fill)
        compare(badge.fg, data.fg)
        const corner = badge.mapToItem(card, badge.width, badge.height)
        compare(corner.x, card.width - 8)
        compare(corner.y, card.height - 7)
    }

    function test_barRunsOnceInTheDemoAndRepeatsOtherwise() {
        const demo = make({phase: "active", demo: true})
        compare(part(demo, "fillAnim").loops, 1)
        const live = make({phase: "active", demo: false})
        verify(part(live, "fillAnim").loops < 0, "repeats without end")
        compare(part(live, "fillAnim").to, part(live, "card").width)
        compare(part(live, "fillAnim").duration, 2600)
    }

    function test_barPausesWhileNotPlayingAndResumes() {
        const card = make({phase: "active", playing: true, stepDuration: 100000})
        const anim = part(card, "fillAnim")
        const fill = part(card, "fill")
        tryVerify(() => fill.width > 0)
        card.playing = false
        verify(anim.paused)
        const frozen = fill.width
        wait(50)
        compare(fill.width, frozen)
        card.playing = true
        verify(!anim.paused)
        tryVerify(() => fill.width > frozen)
    }

    function test_becomingActiveWhilePausedStartsEmptyAndPaused() {
        const card = make({phase: "idle", playing: false})
        card.phase = "active"
        const anim = part(card, "fillAnim")
        verify(anim.running)
        verify(anim.paused)
        compare(part(card, "fill").width, 0)
    }

    function test_stepChangeRestartsTheBarOfAnActiveCard() {
        const card = make({phase: "active", playing: true, demo: true, stepDuration: 1})
        const fill = part(card, "fill")
        tryVerify(() => fill.width === part(card, "card").width)
        card.playing = false
        card.stepSeen = 1
        compare(fill.width, 0)
        verify(part(card, "fillAnim").paused)
        // A step change on a card that does not work leaves its bar alone.
        const idle = make({phase: "idle"})
        idle.stepSeen = 3
        verify(!runs(idle, "fillAnim"))
    }
}
