import QtQuick
import QtTest
import Velmora
import "FocusRings.js" as FocusRings

// Every dialog by the keyboard alone: Tab visits each control in reading
// order and stays inside the dialog, Shift+Tab goes back the same way, the
// control with the focus shows it, in sight and with its ring whole, also
// in a short window; Space and Enter act, Escape cancels.
TestCase {
    id: testCase
    name: "DialogKeys"
    width: 1440
    height: 900
    when: windowShown
    visible: true

    Component {
        id: newResearchComponent

        NewResearchDialog {}
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    // A controller without sample replies, so that a provider without a
    // key shows its note.
    Component {
        id: keylessControllerComponent

        QtObject {
            property bool sampleModel: false
            property bool scientistLoop: true
        }
    }

    Component {
        id: settingsComponent

        SettingsDialog {}
    }

    Component {
        id: deleteComponent

        DeleteConfirmation {
            sessionTitle: "Закъснения в строителния график"
        }
    }

    Component {
        id: updateComponent

        UpdateDialog {}
    }

    function initTestCase() {
        loopback.setEnv("QX_FAKE_LLM", "1")
    }

    function cleanupTestCase() {
        loopback.unsetEnv("QX_FAKE_LLM")
    }

    // The window as a user sizes it.
    function resize(width, height) {
        testCase.width = width
        testCase.height = height
        tryCompare(testCase.Window.window, "height", height)
    }

    function cleanup() {
        resize(1440, 900)
    }

    function init() {
        RunController.selectSession("demo")
        for (const id of ["claude", "openai", "deepseek", "kimi", "openalex", "brave"])
            SettingsController.setKey(id, "")
        SettingsController.setKey("claude", "sk-ant-test")
    }

    function open(component, properties) {
        const dialog = createTemporaryObject(component, testCase, properties ?? {})
        verify(dialog)
        dialog.open()
        tryCompare(dialog, "opened", true)
        waitForItemPolished(dialog.contentItem)
        return dialog
    }

    function focused() {
        return testCase.Window.activeFocusItem
    }

    function inside(item, ancestor) {
        for (let at = item; at; at = at.parent) {
            if (at === ancestor)
                return true
        }
        return false
    }

    // The focused control as the test names it: its object name, after the
    // name of the key field that holds it (the four fields share names).
    function nameOf(item) {
        let name = item ? item.objectName : "<none>"
        for (let at = item ? item.parent : null; at; at = at.parent) {
            if (at.objectName.startsWith("field_")) {
                name = at.objectName + "/" + name
                break
            }
        }
        return name
    }

    // Presses `key` `count` times from where the focus is; the names of the
    // controls it lands on, each checked to lie inside `dialog` and to be
    // shown there: scrolled into sight, with one whole ring.
    function walk(dialog, key, modifiers, count) {
        const names = []
        for (let i = 0; i < count; ++i) {
            keyClick(key, modifiers)
            const item = focused()
            verify(item && inside(item, dialog.contentItem), "Tab left the dialog at " + nameOf(item))
            names.push(nameOf(item))
            const problem = FocusRings.problem(testCase.Window, item)
            verify(problem === "", "press " + (i + 1) + ", " + nameOf(item) + ": " + problem)
        }
        return names
    }

    // Tab all the way round and Shift+Tab back, from expected[0], which has
    // the focus: the order, and the way back reversed.
    function checkRound(dialog, expected) {
        const forward = walk(dialog, Qt.Key_Tab, Qt.NoModifier, expected.length)
        compare(forward, expected.slice(1).concat([expected[0]]), "Tab order")
        const back = walk(dialog, Qt.Key_Backtab, Qt.ShiftModifier, expected.length)
        compare(back, expected.slice(1).reverse().concat([expected[0]]), "Shift+Tab order")
    }

    function ringOf(item) {
        return findChild(item, "focusRing")
    }

    // Without a key the note's „Настройки“ follows the model picker, and
    // Enter on it asks for the settings.
    function test_newResearch_data() {
        return [
            { tag: "with a key", keyless: false,
              order: ["goalField", "providerPicker", "modelPicker", "constraintsField", "titleField",
                      "attachButton", "loopSwitch", "cancelButton", "startButton", "closeButton"] },
            { tag: "with a key at 1024×640", keyless: false, width: 1024, height: 640,
              order: ["goalField", "providerPicker", "modelPicker", "constraintsField", "titleField",
                      "attachButton", "loopSwitch", "cancelButton", "startButton", "closeButton"] },
            { tag: "without a key", keyless: true,
              order: ["goalField", "providerPicker", "modelPicker", "keySettings", "constraintsField", "titleField",
                      "attachButton", "loopSwitch", "cancelButton", "startButton", "closeButton"] }
        ]
    }

    function test_newResearch(data) {
        if (data.height)
            resize(data.width, data.height)
        if (data.keyless)
            SettingsController.setKey("claude", "")
        const dialog = data.keyless
                     ? open(newResearchComponent, { controller: createTemporaryObject(keylessControllerComponent, testCase) })
                     : open(newResearchComponent)
        verify(dialog.contentItem.Window.activeFocusItem === dialog.goalField, "the goal has the focus on opening")
        dialog.goalField.text = "Как да намалим закъсненията?"
        verify(dialog.ready)
        checkRound(dialog, data.order)
        compare(dialog.goalField.text, "Как да намалим закъсненията?", "Tab adds no tab character")

        if (data.keyless) {
            const settings = findChild(dialog.contentItem, "keySettings")
            settings.forceActiveFocus(Qt.TabFocusReason)
            verify(ringOf(settings).visible)
            const asked = createTemporaryObject(spyComponent, testCase, { target: dialog, signalName: "settingsRequested" })
            keyClick(Qt.Key_Return)
            compare(asked.count, 1)
            dialog.close()
            return
        }

        // Space flips the loop; the switch shows that it has the focus.
        const loopSwitch = findChild(dialog.contentItem, "loopSwitch")
        loopSwitch.forceActiveFocus(Qt.TabFocusReason)
        verify(ringOf(loopSwitch).visible)
        verify(!ringOf(findChild(dialog.contentItem, "cancelButton")).visible)
        const loop = dialog.loop
        keyClick(Qt.Key_Space)
        compare(dialog.loop, !loop)
        keyClick(Qt.Key_Return)
        compare(dialog.loop, loop)

        // Escape cancels without making a session.
        const before = RunController.sessions.count
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(RunController.sessions.count, before)
    }

    function test_newResearchPickersByKeys() {
        SettingsController.setKey("openai", "sk-test")
        const dialog = open(newResearchComponent)
        const picker = findChild(dialog.contentItem, "providerPicker")
        picker.forceActiveFocus(Qt.TabFocusReason)
        verify(ringOf(picker).visible)
        compare(dialog.provider, "claude")
        keyClick(Qt.Key_Space)
        verify(picker.popup.visible)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        verify(!picker.popup.visible)
        compare(dialog.provider, "openai", "↓ and Enter pick the next provider with a key")
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        compare(dialog.provider, "openai", "providers without a key are passed over")
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Escape)
        verify(!picker.popup.visible)
        verify(dialog.opened, "Escape closes the list first, not the dialog")

        const models = findChild(dialog.contentItem, "modelPicker")
        models.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        tryCompare(models.popup, "opened", true)
        verify(models.filtered.length > 2)
        const from = models.highlight
        const expected = models.filtered[Math.min(from + 1, models.filtered.length - 1)].id
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Return)
        tryCompare(models.popup, "visible", false)
        compare(dialog.model, expected)
        verify(models.activeFocus, "the focus comes back to the picker")
        dialog.close()
        SettingsController.setKey("openai", "")
    }

    // Opened, the dialog waits for a key where the scientist expects to type it.
    function test_settingsOpenAtTheKey_data() {
        return [{ tag: "models", tab: "ai", provider: "OpenAI", field: "field_openai" },
                { tag: "models, another provider", tab: "ai", provider: "Kimi", field: "field_kimi" },
                { tag: "sources", tab: "src", provider: "Claude", field: "field_openalex" }]
    }

    function test_settingsOpenAtTheKey(data) {
        SettingsController.provider = data.provider
        const dialog = open(settingsComponent, { tab: data.tab })
        tryCompare(testCase.Window, "activeFocusItem", findChild(findChild(dialog.contentItem, data.field), "input"))
        compare(nameOf(focused()), data.field + "/input")
        SettingsController.provider = "Claude"
    }

    function test_settings_data() {
        return [{ tag: "1440×900", width: 1440, height: 900 }, { tag: "1024×640", width: 1024, height: 640 }]
    }

    function test_settings(data) {
        resize(data.width, data.height)
        const dialog = open(settingsComponent)
        dialog.tab = "ai"
        findChild(dialog.contentItem, "nav_ai").forceActiveFocus(Qt.TabFocusReason)
        const fields = []
        for (const id of ["claude", "openai", "deepseek", "kimi"])
            for (const part of ["input", "eye", "check", "mainModel", "fastModel"])
                fields.push("field_" + id + "/" + part)
        checkRound(dialog, ["nav_ai", "nav_src", "close"].concat(fields).concat(["providers", "cancel", "save"]))

        // Enter on a section shows it; Space on the eye shows the key.
        const nav = findChild(dialog.contentItem, "nav_src")
        nav.forceActiveFocus(Qt.TabFocusReason)
        verify(ringOf(nav).visible)
        keyClick(Qt.Key_Return)
        compare(dialog.tab, "src")
        const sources = []
        for (const id of ["openalex", "brave"])
            for (const part of ["input", "eye", "check"])
                sources.push("field_" + id + "/" + part)
        nav.forceActiveFocus(Qt.TabFocusReason)
        checkRound(dialog, ["nav_src", "close"].concat(sources).concat(["check", "cancel", "save", "nav_ai"]))

        dialog.tab = "ai"
        const providers = findChild(dialog.contentItem, "providers")
        SettingsController.provider = "Claude"
        providers.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Right)
        compare(dialog.edits.provider, "OpenAI", "the arrows move the default provider")
        keyClick(Qt.Key_Left)
        compare(dialog.edits.provider, "Claude")

        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
    }

    function test_deleteConfirmation() {
        const dialog = open(deleteComponent)
        compare(nameOf(focused()), "cancelButton", "the keys start on „Отказ“")
        verify(ringOf(focused()).visible)
        checkRound(dialog, ["cancelButton", "deleteButton"])
        compare(nameOf(focused()), "cancelButton")
        const before = RunController.sessions.count
        keyClick(Qt.Key_Space)
        tryCompare(dialog, "visible", false)
        compare(RunController.sessions.count, before, "„Отказ“ deletes nothing")

        const again = open(deleteComponent)
        keyClick(Qt.Key_Escape)
        tryCompare(again, "visible", false)
    }

    function test_update() {
        const dialog = open(updateComponent)
        compare(nameOf(focused()), "first")
        checkRound(dialog, ["first", "second"])
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)

        const again = open(updateComponent)
        keyClick(Qt.Key_Return)
        tryCompare(again, "visible", false)
        compare(Updater.state === Updater.Downloading, false, "Enter on „По-късно“ downloads nothing")
    }
}
