import QtQuick
import QtQuick.Templates as T
import QtTest
import Velmora

// The composer over a hand-made controller: what Return, Shift+Return and
// the send button send, the pending files and their chips, the placeholder,
// the frame's growth, a session switch and the loop switch.
TestCase {
    id: testCase
    name: "Composer"
    width: 700
    height: 300
    when: windowShown
    visible: true

    Component {
        id: fakeComponent
        FakeRun {
        }
    }

    Component {
        id: composerComponent
        Composer {
            width: 640
        }
    }

    function record(name) {
        return { name: name, path: "/data/" + name, url: "file:///data/" + name, sizeText: "2 KiB", exists: true }
    }

    function make() {
        const files = {}
        for (const name of ["a.pdf", "b.csv", "c.txt"])
            files["file:///data/" + name] = record(name)
        const run = createTemporaryObject(fakeComponent, testCase, { files: files })
        const composer = createTemporaryObject(composerComponent, testCase, { controller: run })
        verify(composer)
        waitForItemPolished(composer)
        return { run: run, composer: composer, input: findChild(composer, "input") }
    }

    function type(input, text) {
        mouseClick(input)
        for (const ch of text)
            keyClick(ch)
    }

    // Tab and Shift+Tab leave the text for the next or the previous control,
    // typing nothing; Ctrl+Tab types the tab character.
    function test_tabLeavesTheText_data() {
        return [{ tag: "Tab", modifiers: Qt.NoModifier, key: Qt.Key_Tab, stays: false, text: "ab", next: "attach" },
                { tag: "Shift+Tab", modifiers: Qt.ShiftModifier, key: Qt.Key_Backtab, stays: false, text: "ab",
                  next: "sendButton" },
                { tag: "Ctrl+Tab", modifiers: Qt.ControlModifier, key: Qt.Key_Tab, stays: true, text: "ab\t" }]
    }

    function test_tabLeavesTheText(data) {
        const t = make()
        type(t.input, "ab")
        keyClick(data.key, data.modifiers)
        compare(t.input.text, data.text)
        compare(t.input.activeFocus, data.stays)
        if (!data.stays)
            compare(testCase.Window.activeFocusItem, findChild(t.composer, data.next))
    }

    // The attach dialog's filter box reads whole: the filter's name, not a
    // list of patterns cut at the box's edge; the other filter likewise.
    function filterBoxIn(item, first) {
        for (let i = 0; item && i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.textAt !== undefined && child.displayText !== undefined && child.textAt(0) === first)
                return child
            const found = filterBoxIn(child, first)
            if (found)
                return found
        }
        return null
    }

    function test_attachFilterReadsWhole() {
        const t = make()
        const picker = findChild(t.composer, "picker")
        mouseClick(findChild(t.composer, "attach"))
        tryVerify(() => picker.visible)
        try {
            const box = filterBoxIn(testCase.T.Overlay.overlay, picker.nameFilters[0])
            verify(box, "the dialog's filter box")
            const names = ["Документи и данни", "Всички файлове"]
            for (let i = 0; i < names.length; ++i) {
                box.currentIndex = i
                compare(box.displayText, names[i])
                const text = box.contentItem
                verify(text.contentWidth <= text.width - text.leftPadding - text.rightPadding,
                       box.displayText + ": " + text.contentWidth + " in " + text.width)
            }
        } finally {
            picker.close()
            tryVerify(() => !picker.visible)
        }
    }

    function test_blankTextSendsNothing() {
        const t = make()
        type(t.input, "   ")
        keyClick(Qt.Key_Return)
        compare(t.run.callsOf("sendMessage").length, 0)
        compare(t.input.text, "   ")
        verify(!t.composer.ready)
        compare(findChild(t.composer, "sendButton").bg, Theme.tabTrack)
        mouseClick(findChild(t.composer, "sendButton"))
        compare(t.run.callsOf("sendMessage").length, 0)
    }

    function test_returnSendsAndShiftReturnBreaks_data() {
        return [
            { tag: "return", key: Qt.Key_Return, modifiers: Qt.NoModifier, sends: true },
            { tag: "keypad enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier, sends: true },
            { tag: "control return", key: Qt.Key_Return, modifiers: Qt.ControlModifier, sends: true },
            { tag: "alt return", key: Qt.Key_Return, modifiers: Qt.AltModifier, sends: true },
            { tag: "shift return", key: Qt.Key_Return, modifiers: Qt.ShiftModifier, sends: false }
        ]
    }

    function test_returnSendsAndShiftReturnBreaks(data) {
        const t = make()
        type(t.input, " ab")
        verify(t.composer.ready)
        compare(findChild(t.composer, "sendButton").bg, Theme.primary)
        keyClick(data.key, data.modifiers)
        if (data.sends) {
            compare(t.run.callsOf("sendMessage"), [["sendMessage", " ab", []]])
            compare(t.input.text, "")
        } else {
            compare(t.run.callsOf("sendMessage").length, 0)
            compare(t.input.text, " ab\n")
        }
    }

    function test_filesAreAddedOnceAndSent() {
        const t = make()
        const placeholder = t.input.placeholderText
        compare(placeholder, "Насочете агента, добавете хипотеза или рецензия…")
        const box = findChild(t.composer, "box")
        compare(box.height, 90)
        compare(t.composer.implicitHeight, 110)

        t.composer.addFiles(["file:///data/a.pdf", "file:///missing.pdf"])
        compare(t.composer.pending.map(f => f.name), ["a.pdf"])
        compare(t.input.placeholderText, "Добавете бележка към файловете (по желание)…")
        waitForItemPolished(t.composer)
        tryCompare(findChild(t.composer, "chips"), "height", 32)
        compare(box.height, 122)
        compare(t.input.y, 43)

        t.composer.addFiles(["file:///data/a.pdf", "file:///data/c.txt", "file:///data/b.csv"])
        compare(t.composer.pending.map(f => f.name), ["a.pdf", "c.txt", "b.csv"])
        verify(t.composer.ready)

        // Spaces and files: the files go, the controller trims the text.
        type(t.input, "  ")
        mouseClick(findChild(t.composer, "sendButton"))
        compare(t.run.callsOf("sendMessage"),
                [["sendMessage", "  ", ["file:///data/a.pdf", "file:///data/c.txt", "file:///data/b.csv"]]])
        compare(t.composer.pending.length, 0)
        compare(t.input.text, "")
        compare(t.input.placeholderText, placeholder)
        compare(box.height, 90)
    }

    function test_removingTheMiddleChip() {
        const t = make()
        t.composer.addFiles(["file:///data/a.pdf", "file:///data/b.csv", "file:///data/c.txt"])
        const chips = findChild(t.composer, "chips")
        tryCompare(chips, "height", 32)
        waitForItemPolished(chips)
        const second = chips.children[1]
        compare(second.file.name, "b.csv")
        mouseClick(findChild(second, "remove"))
        compare(t.composer.pending.map(f => f.name), ["a.pdf", "c.txt"])
    }

    function test_sessionSwitchClears() {
        const t = make()
        t.composer.addFiles(["file:///data/a.pdf"])
        t.input.text = "полу"
        t.run.sessionSwitched()
        compare(t.input.text, "")
        compare(t.composer.pending.length, 0)
    }

    function test_loopSwitch() {
        const t = make()
        const loop = findChild(t.composer, "loopSwitch")
        compare(loop.text, "Учен в контура")
        compare(loop.icon, "person_raised_hand")
        compare(loop.fg, Theme.primary)
        mouseClick(loop)
        verify(!t.run.scientistLoop)
        compare(loop.text, "Без въпроси")
        compare(loop.icon, "smart_toy")
        compare(loop.weight, Font.Normal)
        mouseClick(loop)
        verify(t.run.scientistLoop)
    }
}
