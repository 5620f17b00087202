import QtQuick
import QtTest
import Velmora

// The new-research dialog over the real session controller, script library
// and settings: what each kind of method asks for, when the start is
// allowed, what the session is made with, and a refused start.
TestCase {
    id: testCase
    name: "NewResearch"
    width: 1440
    height: 900
    when: windowShown
    visible: true

    readonly property string taskText: "ЗАДАЧА „Подреждане на опашка“\nОПИСАНИЕ „Подрежда задачи по правило за приоритет.“\n"
        + "РАЗВИВА приоритет\n\nФУНКЦИЯ приоритет(з)\n  ВЪРНИ -з.срок\nКРАЙ\n\nФУНКЦИЯ оцени(вход)\n"
        + "  ВЪРНИ приоритет(вход)\nКРАЙ\n\nФУНКЦИЯ входове(набор)\n  ВЪРНИ [{срок: 3}; {срок: 5}]\nКРАЙ\n"
    readonly property string brokenTaskText: "ЗАДАЧА „Счупена задача“\nРАЗВИВА приоритет\n\nФУНКЦИЯ приоритет(\n"
    readonly property string taskMethodText: "МЕТОД „Търсене по задача“\nИЗИСКВА МОДЕЛ; ОЦЕНИТЕЛ\n\nЛОГ „начало“\n"
    readonly property string ownTaskMethodText: "МЕТОД „Със своя задача“\nИЗИСКВА МОДЕЛ; ОЦЕНИТЕЛ\n"
        + "ВКЛЮЧИ „Подреждане на опашка“\n\nЛОГ „начало“\n"
    readonly property string dataMethodText: "МЕТОД „Върху данни“\nИЗИСКВА МОДЕЛ; ДАННИ\n\nЛОГ „начало“\n"
    readonly property string bothMethodText: "МЕТОД „Задача и данни“\nИЗИСКВА МОДЕЛ; ОЦЕНИТЕЛ; ДАННИ\n\nЛОГ „начало“\n"
    readonly property string brokenMethodText: "МЕТОД „Счупен“\nИЗИСКВА МОДЕЛ\n\nАКО\n"

    // Scripts this test adds to the library, and sessions it makes.
    property var made: []
    property var scripts: []

    Component {
        id: dialogComponent

        NewResearchDialog {}
    }

    SignalSpy {
        id: createdSpy
        signalName: "created"
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    // A controller whose runs would ask a real model.
    Component {
        id: fakeControllerComponent

        QtObject {
            property bool sampleModel: false
            property bool scientistLoop: true
        }
    }

    property var dialog: null

    function initTestCase() {
        loopback.setEnv("QX_FAKE_LLM", "1")
    }

    function cleanupTestCase() {
        loopback.unsetEnv("QX_FAKE_LLM")
        for (const id of scripts)
            ScriptStore.remove(id)
    }

    function init() {
        RunController.selectSession("demo")
        RunController.scientistLoop = true
        dialog = createTemporaryObject(dialogComponent, testCase)
        verify(dialog)
        createdSpy.clear()
        createdSpy.target = dialog
    }

    function cleanup() {
        testCase.height = 900
        if (dialog)
            dialog.close()
        RunController.selectSession("demo")
        for (const id of made)
            RunController.deleteSession(id)
        made = []
    }

    function addScript(text) {
        const id = ScriptStore.create()
        verify(id !== "")
        verify(ScriptStore.setText(id, text))
        scripts.push(id)
        return id
    }

    function openFor(scriptId) {
        dialog.scriptId = scriptId
        dialog.open()
        tryCompare(dialog, "opened", true)
        waitForItemPolished(part("bodyColumn"))
    }

    // The sessions of the list, whatever their day.
    function sessionCount() {
        return RunController.sessions.values("sessionId").filter(id => id !== "").length
    }

    function part(name) {
        return findChild(dialog.contentItem, name)
    }

    function label(block) {
        return findChild(part(block), "caption").text
    }

    function noteOf(item) {
        const note = findChild(item, "note")
        return note.visible ? note.text : ""
    }

    function typeInto(field, text) {
        field.forceActiveFocus()
        field.text = text
    }

    function test_builtinAgents() {
        openFor("")
        compare(findChild(part("methodCard"), "methodTitle").text, "Метод: AI co-scientist")
        compare(findChild(part("methodCard"), "methodIcon").name, "hub")
        const description = findChild(part("methodCard"), "methodDescription")
        compare(description.text, "Вградените агенти: генериране, рефлексия, турнир, еволюция и мета-преглед.")
        verify(Qt.colorEqual(description.color, Theme.muted))
        verify(!part("taskSection").visible)
        verify(!part("dataSection").visible)
        compare(findChild(part("goalBlock"), "caption").text, "Изследователска цел")
        compare(noteOf(findChild(part("goalBlock"), "goalLabel")), "")
        verify(part("constraintsBlock").visible)
        verify(part("filesBlock").visible)
        compare(noteOf(findChild(part("titleBlock"), "titleLabel")), "по желание — иначе от началото на целта")
        compare(part("titleField").placeholderText, "ПСОВ – закъснения в строителния график")
        verify(part("goalField").activeFocus, "the goal has the focus on opening")
        compare(part("subtitle").text, "Агентите ще започнат, след като потвърдите параметрите в чата.")
    }

    // In a short window the dialog scrolls by the wheel wherever the
    // pointer is, over a field with nothing to scroll of its own too.
    function test_wheelOverFieldsScrollsTheDialog_data() {
        return [{ tag: "empty constraints", field: "constraintsField" }, { tag: "empty goal", field: "goalField" }]
    }

    function test_wheelOverFieldsScrollsTheDialog(data) {
        testCase.height = 640
        tryCompare(testCase.Window.window, "height", 640)
        openFor("")
        const body = part("body")
        verify(body.contentHeight > body.height + 100, "the dialog scrolls")
        compare(body.contentY, 0)
        const field = part(data.field)
        compare(field.text, "")
        const at = field.mapToItem(body, field.width / 2, 10)
        verify(at.y > 0 && at.y < body.height, "the field is in sight")
        mouseWheel(field, field.width / 2, 10, 0, -120)
        tryVerify(() => body.contentY > 0, 1000, "the dialog scrolled")
    }

    function test_notReadyWithoutGoal() {
        openFor("")
        const start = part("startButton")
        verify(!dialog.ready)
        verify(!start.interactive)
        verify(Qt.colorEqual(start.bg, Theme.tabTrack))
        verify(Qt.colorEqual(start.fg, Theme.faint))
        typeInto(part("goalField"), "  \n\t ")
        verify(!dialog.ready)
        const sessions = sessionCount()
        mouseClick(start)
        part("titleField").forceActiveFocus()
        keyClick(Qt.Key_Return)
        verify(dialog.opened)
        compare(createdSpy.count, 0)
        compare(sessionCount(), sessions)
        typeInto(part("goalField"), "Как да намалим закъснението?")
        verify(dialog.ready)
        verify(Qt.colorEqual(start.bg, Theme.primary))
        verify(Qt.colorEqual(start.fg, "white"))
    }

    function test_createBuiltin() {
        openFor("")
        typeInto(part("goalField"), "  Как да намалим закъснението при изграждане на ПСОВ?  ")
        typeInto(part("constraintsField"), "Без промяна на проекта\n\n  Бюджетът остава  \n")
        typeInto(part("titleField"), "ПСОВ – проба на диалога")
        dialog.addFiles([Qt.resolvedUrl("data/zakasnenia.csv")])
        mouseClick(findChild(part("loopCard"), "loopSwitch"))
        verify(!dialog.loop)
        dialog.loop = true // a built-in session with the loop waits for its cards: no run starts here
        mouseClick(part("startButton"))
        tryCompare(dialog, "visible", false)
        compare(createdSpy.count, 1)
        made.push(RunController.sessionId)
        compare(RunController.sessionTitle, "ПСОВ – проба на диалога")
        verify(!RunController.scripted)
        verify(RunController.scientistLoop)
    }

    function test_titleEnterCreates() {
        openFor("")
        typeInto(part("goalField"), "Цел от Enter")
        part("titleField").forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryCompare(dialog, "visible", false)
        compare(createdSpy.count, 1)
        made.push(RunController.sessionId)
        compare(RunController.sessionTitle, "Цел от Enter")
    }

    function test_goalEnterBreaksTheLine() {
        openFor("")
        typeInto(part("goalField"), "ред")
        part("goalField").cursorPosition = 3
        keyClick(Qt.Key_Return)
        compare(part("goalField").text, "ред\n")
        verify(dialog.opened)
    }

    // Tab leaves a text area without a tab character, to the next control in
    // reading order (the whole order is in tst_dialogkeys); a hidden block is
    // passed over.
    function test_tabOrder() {
        openFor("")
        part("goalField").forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(part("providerPicker").activeFocus)
        compare(part("goalField").text, "")
        part("constraintsField").forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(part("titleField").activeFocus)
        compare(part("constraintsField").text, "")
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(part("constraintsField").activeFocus)
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(part("modelPicker").activeFocus)

        dialog.close()
        openFor(addScript(taskMethodText))
        verify(!part("constraintsBlock").visible)
        part("modelPicker").forceActiveFocus()
        keyClick(Qt.Key_Tab)
        verify(part("titleField").activeFocus, "the hidden constraints are passed over")
    }

    function test_taskMethodChoosesFirstSoundTask() {
        const broken = addScript(brokenTaskText)
        const task = addScript(taskText)
        const method = addScript(taskMethodText)
        openFor(method)
        verify(dialog.wantsTask)
        compare(dialog.ownTask, "")
        verify(part("taskSection").visible)
        compare(noteOf(findChild(part("taskSection"), "taskLabel")), "върху какво се търси")
        const ids = dialog.tasks.map(t => t.id)
        verify(ids.indexOf(broken) >= 0 && ids.indexOf(task) >= 0)
        verify(ids.indexOf(broken) < ids.indexOf(task))
        const firstSound = dialog.tasks.find(t => (Number(t.errors) || 0) === 0)
        compare(dialog.taskId, firstSound.id)
        verify(dialog.ready, "a task method needs no goal")
        compare(label("goalBlock"), "Насоки")
        compare(findChild(part("goalField"), "placeholder").text,
                "Например: предпочитай прости правила, които се обясняват с едно изречение.")
        compare(part("titleField").placeholderText, "FunSearch – правило за приоритет")
        verify(!part("constraintsBlock").visible)
        verify(!part("filesBlock").visible)

        // Rows: the broken one greyed and not choosable, a user's task marked as such.
        const rows = findChild(part("taskSection"), "taskRows")
        const brokenRow = rows.itemAt(ids.indexOf(broken))
        const taskRow = rows.itemAt(ids.indexOf(task))
        compare(findChild(brokenRow, "taskNote").text, "Задачата има грешки — отворете я в изгледа „Скрипт“.")
        verify(Qt.colorEqual(findChild(brokenRow, "radio").color, Theme.faint))
        compare(findChild(taskRow, "taskName").text, "Подреждане на опашка · собствена")
        compare(findChild(taskRow, "taskNote").text, "Подрежда задачи по правило за приоритет.")
        dialog.taskId = task
        mouseClick(brokenRow)
        compare(dialog.taskId, task)
        verify(findChild(taskRow, "radio").name === "radio_button_checked")

        // The session gets its name from the method and the task.
        dialog.loop = false
        const sessions = sessionCount()
        dialog.create()
        compare(RunController.createError, "")
        tryCompare(dialog, "visible", false)
        compare(sessionCount(), sessions + 1)
        made.push(RunController.sessionId)
        verify(RunController.scripted)
        compare(RunController.sessionTitle, "Търсене по задача: Подреждане на опашка")
    }

    function test_taskMethodWithOwnTask() {
        addScript(taskText)
        openFor(addScript(ownTaskMethodText))
        compare(dialog.ownTask, "Подреждане на опашка")
        compare(dialog.tasks.length, 0)
        compare(dialog.taskId, "")
        verify(part("ownTaskBox").visible)
        compare(part("ownTaskName").text, "Подреждане на опашка")
        compare(noteOf(findChild(part("taskSection"), "taskLabel")), "от скрипта на метода")
        verify(!part("noTasks").visible)
        verify(dialog.ready)
    }

    function test_blockedMethods() {
        openFor(addScript(brokenMethodText))
        verify(dialog.methodBroken)
        verify(!dialog.wantsTask && !dialog.wantsData)
        const description = findChild(part("methodCard"), "methodDescription")
        compare(description.text, "Скриптът на метода има грешки — отворете го в изгледа „Скрипт“ и ги поправете.")
        verify(Qt.colorEqual(description.color, Theme.errFg))
        verify(Qt.colorEqual(part("methodCard").color, Theme.errBg))
        typeInto(part("goalField"), "Цел")
        verify(!dialog.ready)

        // A method that is only a diagram, as the library reports one whose
        // body is not written yet.
        dialog.close()
        dialog.store = schemaStore
        openFor("схема")
        verify(dialog.methodSchemaOnly)
        verify(!dialog.wantsTask && !dialog.wantsData)
        compare(findChild(part("methodCard"), "methodTitle").text, "Метод: Само схема")
        compare(findChild(part("methodCard"), "methodDescription").text,
                "Методът е само схема и не се пуска: тялото му още не е написано.")
        verify(Qt.colorEqual(part("methodCard").color, Theme.errBg))
        verify(!part("taskSection").visible)
        verify(!part("dataSection").visible)
        typeInto(part("goalField"), "Цел")
        verify(!dialog.ready)
    }

    QtObject {
        id: schemaStore

        function info(id) {
            return { id: id, name: "Само схема", errors: 0, schemaOnly: true, wantsTask: true, wantsData: true,
                     schemaReason: "тялото му още не е написано" }
        }
        function ownTask(id) { return "" }
        function tasks() { return [] }
    }

    // A script method makes a scripted session with the dialog's choices; its
    // chat waits for the method's parameter cards.
    function test_createScriptMethod() {
        openFor("builtin:agent-za-idei")
        verify(!dialog.wantsTask && !dialog.wantsData)
        typeInto(part("goalField"), "Нови идеи за бетонови смеси")
        typeInto(part("titleField"), "Идеи за смеси")
        verify(dialog.ready)
        mouseClick(part("startButton"))
        tryCompare(dialog, "visible", false)
        compare(createdSpy.count, 1)
        made.push(RunController.sessionId)
        verify(RunController.scripted)
        verify(RunController.methodName !== "")
        compare(RunController.sessionTitle, "Идеи за смеси")
        compare(RunController.paramGroups.map(g => g.key), ["g0", "g1"])
        compare(RunController.runLabel, "Чака параметри")
        compare(RunController.messages.get(0).text, "Нови идеи за бетонови смеси")
    }

    function test_unknownScript() {
        openFor("няма-такъв")
        compare(findChild(part("methodCard"), "methodTitle").text, "Метод: ")
        compare(findChild(part("methodCard"), "methodDescription").text, "Метод от библиотека „“.")
        verify(Qt.colorEqual(part("methodCard").color, Theme.canvas))
        typeInto(part("goalField"), "Цел")
        verify(dialog.ready)
        // The controller refuses: the dialog stays open and says why.
        const current = RunController.sessionId
        mouseClick(part("startButton"))
        verify(dialog.opened)
        compare(createdSpy.count, 0)
        compare(RunController.sessionId, current)
        verify(part("refusal").visible)
        verify(part("refusal").text !== "")
        compare(part("refusal").text, RunController.createError)
        compare(part("goalField").text, "Цел")
    }

    function test_dataMethod() {
        openFor(addScript(dataMethodText))
        verify(dialog.wantsData)
        verify(!dialog.wantsTask)
        verify(part("dataSection").visible)
        compare(label("goalBlock"), "Описание на данните")
        compare(noteOf(findChild(part("goalBlock"), "goalLabel")), "какво е всеки ред и всяка колона и какво ви интересува")
        verify(part("constraintsBlock").visible)
        compare(part("dataButton").text, "Избери таблица")
        verify(!part("dataStatus").visible)
        typeInto(part("goalField"), "Всеки ред е дейност.")
        verify(!dialog.ready, "no table yet")

        dialog.useData(Qt.resolvedUrl("data/samo-zaglavie.csv"))
        verify(!dialog.ready)
        compare(part("dataButton").text, "Смени таблицата")
        compare(part("dataStatus").text,
                "samo-zaglavie.csv: таблицата иска ред с имената на колоните и поне един ред с данни")
        verify(Qt.colorEqual(part("dataStatus").color, Theme.errFg))
        verify(!part("dataColumns").visible)

        dialog.useData(Qt.resolvedUrl("data/zakasnenia.csv"))
        verify(dialog.ready)
        compare(part("dataStatus").text, "zakasnenia.csv · 3 реда · 3 колони")
        verify(Qt.colorEqual(part("dataStatus").color, Theme.okFg))
        compare(part("dataColumns").text, "Колони: дейност, срок_дни, закъсня")
        typeInto(part("goalField"), "")
        verify(!dialog.ready, "without a task the description is needed")
    }

    function test_taskAndDataMethod() {
        addScript(taskText)
        openFor(addScript(bothMethodText))
        verify(dialog.wantsTask && dialog.wantsData)
        compare(label("goalBlock"), "Насоки")
        compare(findChild(part("goalField"), "placeholder").text.indexOf("Например: всеки ред е строителна дейност"), 0)
        compare(part("titleField").placeholderText, "FunSearch – правило за приоритет")
        verify(!dialog.ready, "the table is still needed")
        dialog.useData(Qt.resolvedUrl("data/zakasnenia.csv"))
        verify(dialog.ready)
    }

    function test_files() {
        openFor("")
        const one = Qt.resolvedUrl("data/zakasnenia.csv")
        const two = Qt.resolvedUrl("data/samo-zaglavie.csv")
        const three = Qt.resolvedUrl("tst_newresearch.qml")
        dialog.addFiles([one, Qt.resolvedUrl("data")])
        compare(dialog.files.length, 2)
        compare(dialog.files[1].error, "това е папка", "a folder is shown with why it is not attached")
        dialog.removeFile(1)
        compare(noteOf(findChild(part("filesBlock"), "filesLabel")), "1 бр.")
        dialog.addFiles([two, one, three])
        compare(dialog.files.map(f => f.name), ["zakasnenia.csv", "samo-zaglavie.csv", "tst_newresearch.qml"])
        dialog.removeFile(1)
        compare(dialog.files.map(f => f.name), ["zakasnenia.csv", "tst_newresearch.qml"])
        const chips = findChild(part("filesBlock"), "chips")
        verify(chips.visible)
        for (let i = 0; i < chips.children.length; ++i)
            verify(chips.children[i].width <= part("bodyColumn").width)
        dialog.removeFile(0)
        dialog.removeFile(0)
        verify(!chips.visible)
        compare(noteOf(findChild(part("filesBlock"), "filesLabel")), "по желание")
    }

    // The file choosers open (the non-native dialog on Linux) and a cancel
    // changes nothing.
    function test_fileChoosers() {
        openFor(addScript(dataMethodText))
        compare(dialog.picker.title, "Прикачи файлове")
        compare(dialog.picker.nameFilters.length, 2)
        mouseClick(part("attachButton"))
        tryCompare(dialog.picker, "visible", true)
        dialog.picker.reject()
        tryCompare(dialog.picker, "visible", false)
        compare(dialog.files.length, 0)
        compare(dialog.dataPicker.title, "Таблица с данни")
        mouseClick(part("dataButton"))
        tryCompare(dialog.dataPicker, "visible", true)
        dialog.dataPicker.reject()
        tryCompare(dialog.dataPicker, "visible", false)
        compare(Object.keys(dialog.dataInfo).length, 0)
        verify(dialog.opened)
    }

    function test_loopCard() {
        openFor("")
        const card = part("loopCard")
        verify(dialog.loop)
        mouseClick(findChild(card, "loopSwitch"))
        verify(!dialog.loop)
        compare(part("subtitle").text, "Агентите започват веднага с параметрите по подразбиране.")
        compare(findChild(card, "loopIcon").name, "smart_toy")
        verify(Qt.colorEqual(card.color, Theme.canvas))
        mouseClick(findChild(card, "loopText"))
        verify(dialog.loop)
        compare(findChild(card, "loopIcon").name, "person_raised_hand")
        verify(Qt.colorEqual(card.color, Theme.selectedSoft))
    }

    function test_reopenResets() {
        openFor("")
        typeInto(part("goalField"), "Цел")
        typeInto(part("titleField"), "Заглавие")
        typeInto(part("constraintsField"), "Ограничение")
        dialog.addFiles([Qt.resolvedUrl("data/zakasnenia.csv")])
        dialog.pickProvider("openai")
        mouseClick(part("cancelButton"))
        tryCompare(dialog, "visible", false)
        compare(createdSpy.count, 0)
        RunController.scientistLoop = false
        openFor("")
        compare(part("goalField").text, "")
        compare(part("titleField").text, "")
        compare(part("constraintsField").text, "")
        compare(dialog.files.length, 0)
        verify(!dialog.loop, "the loop comes from the current session")
        compare(dialog.provider, SettingsController.provider.toLowerCase())
        RunController.scientistLoop = true
    }

    function test_providerAndModel() {
        openFor("")
        const selected = SettingsController.selectedModels
        dialog.pickProvider("deepseek")
        compare(dialog.provider, "deepseek")
        compare(dialog.model, selected.deepseek ?? "")
        findChild(part("modelBlock"), "modelPicker").picked("a-model-of-my-own")
        compare(dialog.model, "a-model-of-my-own")
        compare(SettingsController.selectedModels.deepseek, selected.deepseek, "the settings stay")
        findChild(part("modelBlock"), "providerPicker").picked("deepseek")
        compare(dialog.model, selected.deepseek ?? "")
    }

    // A provider without a key is named before the run is made, with the
    // way to the settings; sample replies and methods that ask no model
    // need none.
    function test_keyNote() {
        const claudeKey = SettingsController.keys.claude ?? ""
        SettingsController.setKey("claude", "")
        const noSamples = createTemporaryObject(fakeControllerComponent, testCase)
        const keyless = createTemporaryObject(dialogComponent, testCase, { controller: noSamples })
        keyless.scriptId = ""
        keyless.open()
        tryCompare(keyless, "opened", true)
        keyless.pickProvider("claude")
        const note = findChild(keyless.contentItem, "keyNote")
        verify(note.visible)
        compare(findChild(note, "keyNoteText").text,
                "Няма API ключ за Claude: без него изследването спира още преди първата стъпка. "
                + "Въведете ключа в Настройки → Езикови модели.")
        const settingsSpy = createTemporaryObject(spyComponent, testCase,
                                                  { target: keyless, signalName: "settingsRequested" })
        mouseClick(findChild(note, "keySettings"))
        compare(settingsSpy.count, 1)
        verify(keyless.opened, "the dialog stays open under the settings")

        SettingsController.setKey("claude", "sk-ant-test")
        verify(!note.visible, "a key typed in the settings clears the note")
        SettingsController.setKey("claude", "")
        verify(note.visible)
        keyless.scriptId = addScript("МЕТОД „Без модел“\n\nЛОГ „начало“\n")
        verify(!note.visible, "a method that asks no model needs no key")
        keyless.close()

        openFor("")
        dialog.pickProvider("claude")
        verify(!part("keyNote").visible, "sample replies need no key")
        SettingsController.setKey("claude", claudeKey)
    }

    function test_sizeFollowsTheWindow() {
        openFor("")
        compare(dialog.width, 640)
        const body = part("body")
        verify(body.contentHeight <= body.height + 0.5, "the built-in form fits a 900 high window")
        const window = testCase.Window.window
        window.width = 600
        window.height = 500
        tryCompare(dialog, "height", 452)
        compare(dialog.width, 552)
        verify(body.contentHeight > body.height, "the body scrolls")
        window.width = 1440
        window.height = 900
    }
}
