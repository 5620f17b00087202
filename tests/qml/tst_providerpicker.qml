import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Velmora

// The provider picker: its closed look, the key state of each provider, and
// which rows can be chosen.
TestCase {
    id: testCase
    name: "ProviderPicker"
    width: 500
    height: 400
    when: windowShown
    visible: true

    ProviderPicker {
        id: picker
        x: 20
        y: 20
        width: 190
        onPicked: id => value = id
    }

    SignalSpy {
        id: pickedSpy
        target: picker
        signalName: "picked"
    }

    function row(id) {
        return findChild(picker.popup.contentItem, "row_" + id)
    }

    function open() {
        if (!picker.popup.visible)
            mouseClick(picker)
        tryCompare(picker.popup, "opened", true)
    }

    function init() {
        for (const id of ["claude", "openai", "deepseek", "kimi"])
            SettingsController.setKey(id, "")
        picker.value = "claude"
        pickedSpy.clear()
    }

    function cleanup() {
        picker.popup.close()
        tryCompare(picker.popup, "visible", false)
        picker.y = 20
    }

    // Near the window's bottom the list opens upwards, whole and clear of
    // the box; with room below it opens there.
    function test_listOpensWhereItFits_data() {
        return [{ tag: "room below", y: 20, up: false }, { tag: "at the bottom", y: 340, up: true }]
    }

    function test_listOpensWhereItFits(data) {
        picker.y = data.y
        picker.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryCompare(picker.popup, "opened", true)
        const top = picker.popup.contentItem.mapToItem(null, 0, 0).y - picker.popup.topPadding
        const bottom = top + picker.popup.height
        const box = picker.mapToItem(null, 0, 0).y
        verify(top >= 0 && bottom <= testCase.height, "the list lies from " + top + " to " + bottom)
        verify(data.up ? bottom <= box : top >= box + picker.height, "the list leaves the box uncovered")
    }

    function test_closedLook_data() {
        return [
            { tag: "a provider", value: "deepseek", name: "DeepSeek", logo: "DS", color: "#4D6BFE" },
            { tag: "empty", value: "", name: "Изберете", logo: "?", color: Theme.muted },
            { tag: "unknown", value: "mistral", name: "Изберете", logo: "?", color: Theme.muted }
        ]
    }

    function test_closedLook(data) {
        picker.value = data.value
        compare(findChild(picker, "name").text, data.name)
        compare(findChild(picker, "logo").info.logo, data.logo)
        verify(Qt.colorEqual(findChild(picker, "logo").color, data.color))
        compare(findChild(picker, "chevron").name, "expand_more")
        open()
        compare(findChild(picker, "chevron").name, "expand_less")
        const marked = picker.providers.filter(p => findChild(row(p.id), "check").name === "check")
        compare(marked.map(p => p.id), picker.providers.some(p => p.id === data.value) ? [data.value] : [])
    }

    function test_listWidthAndRows() {
        open()
        compare(picker.popup.width, 240)
        compare(picker.popup.y, picker.height + 4)
        compare(row("claude").width, 232)
        compare(row("claude").height, 44)
        compare(picker.popup.height, 4 * 44 + 8)
    }

    function test_aFailedKeyCanBeChosen() {
        SettingsController.setKey("kimi", "sk-PP-19")
        loopback.serve("/kimi/v1/models", { status: 401, body: '{"error":{"message":"bad key"}}' })
        SettingsController.testKey("kimi")
        tryVerify(() => picker.keyStates.kimi === "err", 5000)
        open()
        compare(row("kimi").opacity, 1)
        mouseClick(row("kimi"))
        compare(pickedSpy.count, 1)
    }

    function test_stateTexts() {
        SettingsController.setKey("openai", "sk-PP-14")
        SettingsController.setKey("kimi", "sk-PP-15")
        SettingsController.testKey("claude") // no key: a failed check
        open()
        compare(findChild(row("claude"), "stateText").text, "ключът не работи")
        compare(findChild(row("claude"), "stateText").color, Theme.warnFg)
        compare(findChild(row("openai"), "stateText").text, "ключът не е проверен")
        compare(findChild(row("openai"), "stateText").color, Theme.muted2)
        compare(findChild(row("deepseek"), "stateText").text, "няма ключ")
        compare(picker.stateText("nobody"), "няма ключ")
    }

    function test_rowsWithoutKeyCannotBeChosen() {
        SettingsController.setKey("openai", "sk-PP-16")
        open()
        // The current provider has no key: marked, but faint and dead.
        compare(row("claude").opacity, 0.5)
        compare(row("claude").color, Theme.selectedSoft)
        compare(findChild(row("claude"), "check").name, "check")
        mouseClick(row("deepseek"))
        compare(pickedSpy.count, 0)
        verify(picker.popup.visible)
        compare(row("deepseek").color, Qt.rgba(0, 0, 0, 0))

        compare(row("openai").opacity, 1)
        mouseClick(row("openai"))
        compare(pickedSpy.count, 1)
        compare(pickedSpy.signalArguments[0][0], "openai")
        tryCompare(picker.popup, "visible", false)
        compare(findChild(picker, "name").text, "OpenAI")
    }

    function test_keyFromTheEnvironmentCounts() {
        loopback.setEnv("DEEPSEEK_API_KEY", "sk-PP-ENV-17")
        SettingsController.setKey("deepseek", "")
        open()
        compare(findChild(row("deepseek"), "stateText").text, "ключът не е проверен")
        mouseClick(row("deepseek"))
        compare(pickedSpy.count, 1)
        loopback.unsetEnv("DEEPSEEK_API_KEY")
    }

    function test_choosingTheCurrentAgainReportsIt() {
        SettingsController.setKey("claude", "sk-PP-18")
        open()
        mouseClick(row("claude"))
        compare(pickedSpy.count, 1)
        compare(pickedSpy.signalArguments[0][0], "claude")
        tryCompare(picker.popup, "visible", false)
    }

    function test_noKeyAnywhereKeepsTheListOpenUntilTheBoxIsClicked() {
        open()
        for (const p of picker.providers) {
            compare(row(p.id).opacity, 0.5)
            mouseClick(row(p.id))
        }
        compare(pickedSpy.count, 0)
        verify(picker.popup.visible)
        mouseClick(picker)
        tryCompare(picker.popup, "visible", false)
        // A press elsewhere closes it too.
        open()
        mouseClick(testCase, testCase.width - 5, testCase.height - 5)
        tryCompare(picker.popup, "visible", false)
    }
}
