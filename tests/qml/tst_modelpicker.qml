import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Velmora

// The model picker in its three modes, its search, its list sizes and its
// footer, with the built-in lists and with a list loaded from the loopback
// provider.
TestCase {
    id: testCase
    name: "ModelPicker"
    width: 700
    height: 700
    when: windowShown
    visible: true

    Column {
        x: 20
        y: 20
        spacing: 340

        Row {
            spacing: 20

            ModelPicker {
                id: mainPicker
                width: 320
                provider: "openai"
            }

            ModelPicker {
                id: fastPicker
                width: 320
                provider: "openai"
                fast: true
            }
        }

        Row {
            spacing: 20

            ModelPicker {
                id: localPicker
                width: 320
                provider: "deepseek"
                local: true
                value: "deepseek-chat"
            }

            ModelPicker {
                id: livePicker
                width: 320
                provider: "kimi"
            }
        }
    }

    SignalSpy {
        id: pickedSpy
        target: localPicker
        signalName: "picked"
    }

    TextEdit {
        id: clipboardSource
        visible: false
    }

    // A part of the closed box.
    function part(picker, name) {
        return findChild(picker, name)
    }

    // A part of the open list.
    function child(picker, name) {
        return findChild(picker.popup.contentItem, name)
    }

    // The row of a model, scrolled into view.
    function row(picker, id) {
        const list = child(picker, "list")
        waitForItemPolished(list)
        list.positionViewAtIndex(picker.filtered.findIndex(m => m.id === id), ListView.Contain)
        waitForItemPolished(list)
        return child(picker, "row_" + id)
    }

    function mark(picker, id) {
        return findChild(row(picker, id), "check").name
    }

    function open(picker) {
        if (!picker.popup.visible)
            mouseClick(picker)
        tryCompare(picker.popup, "opened", true)
        waitForItemPolished(child(picker, "list"))
    }

    function close(picker) {
        picker.popup.close()
        tryCompare(picker.popup, "visible", false)
    }

    function shownIds(picker) {
        return picker.filtered.map(m => m.id)
    }

    // Pasting is a user's edit, and it carries any alphabet.
    function search(picker, text) {
        const field = child(picker, "search")
        field.selectAll()
        keyClick(Qt.Key_Delete)
        if (text === "")
            return
        clipboardSource.text = text
        clipboardSource.selectAll()
        clipboardSource.copy()
        keySequence(StandardKey.Paste)
    }

    function init() {
        loopback.reset()
        for (const id of ["claude", "openai", "deepseek", "kimi"])
            SettingsController.setKey(id, "")
        SettingsController.selectModel("openai", "gpt-5-mini")
        SettingsController.selectFastModel("openai", "")
    }

    function cleanup() {
        for (const picker of [mainPicker, fastPicker, localPicker, livePicker])
            picker.popup.close()
        testCase.height = 700
    }

    function test_closedBox() {
        compare(part(mainPicker, "label").text, "gpt-5-mini")
        compare(part(mainPicker, "label").monospace, true)
        compare(part(mainPicker, "note").text, "баланс")
        compare(part(mainPicker, "chevron").name, "expand_more")
        compare(mainPicker.implicitHeight, 38)

        // No fast model: the main one serves.
        compare(part(fastPicker, "label").text, "същият")
        compare(part(fastPicker, "label").monospace, false)
        compare(part(fastPicker, "note").text, "ползва се основният модел")

        // An empty main model reads the same way.
        SettingsController.selectModel("openai", "")
        compare(part(mainPicker, "label").text, "същият")
        compare(part(mainPicker, "note").text, "ползва се основният модел")
        // An id the built-in list lacks has no note.
        SettingsController.selectModel("openai", "gpt-9-preview")
        compare(part(mainPicker, "label").text, "gpt-9-preview")
        compare(part(mainPicker, "note").text, "")
    }

    function test_openingFocusesAnEmptySearch() {
        open(mainPicker)
        compare(part(mainPicker, "chevron").name, "expand_less")
        compare(part(mainPicker, "box").border.color, Theme.primarySoft)
        verify(child(mainPicker, "search").activeFocus)
        search(mainPicker, "nano")
        compare(shownIds(mainPicker), ["gpt-5-nano"])
        keyClick(Qt.Key_Escape)
        tryCompare(mainPicker.popup, "visible", false)

        open(mainPicker)
        compare(mainPicker.query, "")
        compare(child(mainPicker, "search").text, "")
        compare(shownIds(mainPicker).length, 8)
    }

    function test_search_data() {
        return [
            { tag: "capitals find ids", provider: "openai", query: "GPT-5",
              ids: ["gpt-5", "gpt-5-mini", "gpt-5-nano"] },
            { tag: "a trailing space is kept", provider: "openai", query: "дълъг ",
              ids: ["gpt-4.1", "gpt-4.1-mini"] },
            { tag: "no id ends in a space", provider: "openai", query: "gpt-5 ", ids: [] },
            { tag: "Cyrillic notes in any case", provider: "deepseek", query: "БЪРЗ", ids: ["deepseek-chat"] },
            { tag: "empty", provider: "deepseek", query: "", ids: ["deepseek-reasoner", "deepseek-chat"] }
        ]
    }

    function test_search(data) {
        const picker = data.provider === "openai" ? mainPicker : localPicker
        open(picker)
        search(picker, data.query)
        compare(picker.query, data.query)
        compare(shownIds(picker), data.ids)
        compare(child(picker, "empty").visible, data.ids.length === 0)
    }

    function test_listHeight_data() {
        return [
            { tag: "four rows", query: "4", rows: 4, height: 192, scrolls: false },
            { tag: "all eight", query: "", rows: 8, height: 220, scrolls: true },
            { tag: "none", query: "zzz", rows: 0, height: 8, scrolls: false }
        ]
    }

    function test_listHeight(data) {
        open(mainPicker)
        search(mainPicker, data.query)
        const list = child(mainPicker, "list")
        compare(list.count, data.rows)
        compare(list.height, data.height)
        compare(list.contentHeight + list.topMargin + list.bottomMargin > list.height, data.scrolls)
        compare(child(mainPicker, "empty").visible, data.rows === 0)
        compare(child(mainPicker, "empty").children[0].text, "Няма модел с това име")
        // The footer counts the whole list, not the rows left.
        compare(child(mainPicker, "status").text, "Резервен списък · няма ключ")
    }

    Component {
        id: placedPicker

        ModelPicker {
            width: 320
            provider: "openai"
        }
    }

    // Opened by the keys where the window ends under the box, the list
    // opens upwards; where neither side has room for all of it, it opens
    // on the roomier side with fewer rows in sight. It never runs off the
    // window, and the box stays uncovered.
    function test_listOpensWhereItFits_data() {
        return [{ tag: "at the top", y: 20, up: false, whole: true },
                { tag: "at the bottom", y: 640, up: true, whole: true },
                { tag: "in a short window's middle", y: 250, height: 540, up: false, whole: false }]
    }

    function test_listOpensWhereItFits(data) {
        if (data.height) {
            testCase.height = data.height
            tryCompare(testCase.Window.window, "height", data.height)
        }
        const picker = createTemporaryObject(placedPicker, testCase, { x: 360, y: data.y })
        picker.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        tryCompare(picker.popup, "opened", true)
        const list = child(picker, "list")
        waitForItemPolished(list)
        const top = picker.popup.contentItem.mapToItem(null, 0, 0).y
        const bottom = top + picker.popup.height
        const box = picker.mapToItem(null, 0, 0).y
        verify(top >= 0 && bottom <= testCase.Window.window.height, "the list lies from " + top + " to " + bottom)
        compare(bottom <= box, data.up)
        verify(data.up || top >= box + picker.height, "the list leaves the box uncovered")
        compare(list.height === 220, data.whole)
        verify(list.height >= 54)
        keyClick(Qt.Key_Escape)
        tryCompare(picker.popup, "visible", false)
    }

    function test_mainPickerSetsTheModelInMemory() {
        open(mainPicker)
        const current = row(mainPicker, "gpt-5-mini")
        compare(mark(mainPicker, "gpt-5-mini"), "check")
        compare(findChild(current, "rowFill").color, Theme.selectedSoft)

        mouseClick(row(mainPicker, "o3"))
        tryCompare(mainPicker.popup, "visible", false)
        compare(SettingsController.selectedModels.openai, "o3")
        compare(part(mainPicker, "label").text, "o3")
        compare(part(mainPicker, "note").text, "разсъждаващ")
        // Nothing is written until the settings are saved.
        compare(loopback.storedSetting("ai/model/openai"), undefined)
    }

    function test_fastPickerAndTheSameAsMainButton() {
        open(fastPicker)
        compare(child(fastPicker, "sameButton").visible, false)
        for (const id of shownIds(fastPicker))
            compare(mark(fastPicker, id), "")

        mouseClick(row(fastPicker, "gpt-5-nano"))
        tryCompare(fastPicker.popup, "visible", false)
        compare(SettingsController.fastModels.openai, "gpt-5-nano")
        compare(SettingsController.selectedModels.openai, "gpt-5-mini")
        compare(part(fastPicker, "label").text, "gpt-5-nano")

        open(fastPicker)
        const same = child(fastPicker, "sameButton")
        verify(same.visible)
        compare(same.text, "Същият като основния")
        mouseClick(same)
        tryCompare(fastPicker.popup, "visible", false)
        compare(SettingsController.fastModels.openai, "")
        compare(part(fastPicker, "label").text, "същият")
        compare(loopback.storedSetting("ai/fastModel/openai"), undefined)
    }

    function test_localPickerOnlyReports() {
        pickedSpy.clear()
        const before = SettingsController.selectedModels.deepseek
        open(localPicker)
        mouseClick(row(localPicker, "deepseek-reasoner"))
        tryCompare(localPicker.popup, "visible", false)
        compare(pickedSpy.count, 1)
        compare(pickedSpy.signalArguments[0][0], "deepseek-reasoner")
        compare(SettingsController.selectedModels.deepseek, before)
        // The box follows `value` only.
        compare(part(localPicker, "label").text, "deepseek-chat")
        localPicker.value = "deepseek-reasoner"
        compare(part(localPicker, "label").text, "deepseek-reasoner")
        compare(part(localPicker, "note").text, "разсъждаващ модел")
        localPicker.value = "deepseek-chat"
    }

    function test_noKeyKeepsTheBuiltInList() {
        open(mainPicker)
        compare(mainPicker.loading, false)
        compare(loopback.requests("/openai"), 0)
        compare(child(mainPicker, "spinner").visible, false)
        compare(child(mainPicker, "status").text, "Резервен списък · няма ключ")
        compare(child(mainPicker, "status").color, Theme.warnFg)
        compare(shownIds(mainPicker).length, 8)
    }

    function test_unknownProviderHasNoRows() {
        const picker = createTemporaryObject(pickerComponent, testCase, { provider: "" })
        open(picker)
        compare(picker.filtered.length, 0)
        verify(child(picker, "empty").visible)
        compare(child(picker, "status").text, "Резервен списък")
        compare(child(picker, "status").color, Theme.muted)
        picker.popup.close()
    }

    Component {
        id: pickerComponent
        ModelPicker {
            x: 20
            y: 300
            width: 320
        }
    }

    // Kimi's list comes from the loopback provider in this test only: once
    // loaded, it stays loaded for the run.
    function test_liveList() {
        const listing = JSON.stringify({ data: [
            { id: "kimi-K9-Turbo", created: 300, display_name: "Turbo" },
            { id: "kimi-k3", created: 200 },
            { id: "kimi-k4-preview", created: 100, display_name: "Preview" },
            { id: "moonshot-v1-8k", created: 400 }
        ] })
        SettingsController.setKey("kimi", "sk-LIVE-13")
        loopback.serve("/kimi/v1/models", { status: 200, body: listing, delayMs: 300 })
        open(livePicker)
        tryVerify(() => loopback.requests("/kimi/v1/models") === 1, 5000)
        verify(child(livePicker, "spinner").visible)
        compare(child(livePicker, "spinner").spinning, true)
        compare(child(livePicker, "status").text, "Зарежда от API…")
        compare(child(livePicker, "status").color, Theme.muted)

        // A second reload while the first runs sends nothing more.
        mouseClick(child(livePicker, "reloadButton"))

        // The search stays while the rows change under it.
        search(livePicker, "k")
        tryCompare(livePicker, "live", true, 5000)
        compare(livePicker.query, "k")
        compare(shownIds(livePicker), ["kimi-K9-Turbo", "kimi-k3", "kimi-k4-preview"])
        compare(child(livePicker, "spinner").visible, false)
        compare(child(livePicker, "status").text, "3 модела · от API на доставчика")
        compare(child(livePicker, "status").color, Theme.muted)
        compare(SettingsController.keyStates.kimi, "ok")

        // An id with capitals is found through the id only by a query whose
        // lower case stands in it unchanged; its note still finds it.
        for (const query of ["k9", "K9"]) {
            search(livePicker, query)
            compare(shownIds(livePicker), [])
        }
        search(livePicker, "9-")
        compare(shownIds(livePicker), ["kimi-K9-Turbo"])
        search(livePicker, "TURBO")
        compare(shownIds(livePicker), ["kimi-K9-Turbo"])

        // The chosen model is not in the provider's list: kept, unmarked.
        search(livePicker, "")
        compare(part(livePicker, "label").text, "kimi-k3.1-pro")
        compare(part(livePicker, "note").text, "няма го в списъка на доставчика")
        for (const id of shownIds(livePicker))
            compare(mark(livePicker, id), "")

        // Opening a live list asks for nothing; "Обнови" always asks, and a
        // failure keeps the loaded list without showing its error.
        close(livePicker)
        open(livePicker)
        compare(livePicker.loading, false)
        loopback.serve("/kimi/v1/models", { status: 500, body: '{"error":{"message":"down"}}' })
        mouseClick(child(livePicker, "reloadButton"))
        verify(livePicker.popup.visible)
        compare(livePicker.loading, true)
        tryCompare(livePicker, "loading", false, 5000)
        // One request for the first load (the click during it sent none), one for "Обнови".
        compare(loopback.requests("/kimi/v1/models"), 2)
        compare(child(livePicker, "status").text, "3 модела · от API на доставчика")
        compare(child(livePicker, "status").color, Theme.muted)
        compare(shownIds(livePicker).length, 3)
    }
}
