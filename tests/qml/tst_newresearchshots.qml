import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Velmora

// The new-research dialog in the states a user meets, over a stand-in
// window of 1440 × 900: in each, every text shown is whole and inside the
// dialog; when asked (VELMORA_DIALOG_IMAGES), each is also written to a
// picture.
TestCase {
    id: testCase
    name: "NewResearchShots"
    width: host.width
    height: host.height
    when: windowShown
    visible: true

    property var scripts: []

    ResultsHost {
        id: host
    }

    NewResearchDialog {
        id: dialog
    }

    function cleanupTestCase() {
        for (const id of scripts)
            ScriptStore.remove(id)
    }

    function addScript(text) {
        const id = ScriptStore.create()
        verify(ScriptStore.setText(id, text))
        scripts.push(id)
        return id
    }

    function items(root, found) {
        found.push(root)
        for (let i = 0; i < root.children.length; ++i)
            items(root.children[i], found)
        return found
    }

    // The model picker elides its own notes.
    function inPicker(item) {
        for (let it = item; it; it = it.parent)
            if (it.objectName === "modelPicker")
                return true
        return false
    }

    function shown(item) {
        for (let it = item; it; it = it.parent)
            if (!it.visible || it.opacity === 0)
                return false
        return true
    }

    function isText(item) {
        return item.hasOwnProperty("truncated") && item.hasOwnProperty("textFormat")
    }

    // Every label shown in the dialog is whole (a task's name and its note of
    // at most three lines, and a method's description until it is opened, may
    // end in an ellipsis) and inside it.
    function checkTextsFit() {
        const texts = items(dialog.contentItem, []).filter(t => isText(t) && t.font.family !== Theme.icons
                                                          && shown(t) && t.text !== "" && !inPicker(t))
        verify(texts.length > 5)
        for (const text of texts) {
            if (text.objectName !== "taskName" && text.objectName !== "taskNote"
                    && text.objectName !== "methodDescription")
                verify(!text.truncated, "\"" + text.text + "\" is cut")
            const box = text.mapToItem(dialog.contentItem, 0, 0, Math.min(text.width, text.contentWidth),
                                       text.contentHeight)
            verify(box.x >= 0 && box.x + box.width <= dialog.width,
                   "\"" + text.text + "\" leaves the dialog at " + (box.x + box.width))
        }
    }

    // The grab renders at the next frame, after every pending layout.
    function shoot(name) {
        if (dialogImageDir === "")
            return
        const root = testCase.Window.contentItem
        const ratio = Screen.devicePixelRatio
        let saved = false
        verify(root.grabToImage(result => saved = result.saveToFile(dialogImageDir + "/" + name + ".png"),
                                Qt.size(root.width * ratio, root.height * ratio)))
        tryVerify(() => saved)
    }

    function part(name) {
        return findChild(dialog.contentItem, name)
    }

    function openFor(scriptId) {
        dialog.close()
        tryCompare(dialog, "visible", false)
        dialog.scriptId = scriptId
        dialog.open()
        tryCompare(dialog, "opened", true)
        waitForItemPolished(part("bodyColumn"))
        wait(50)
    }

    function test_1_builtin() {
        host.session.results = {}
        openFor("")
        shoot("new-research-builtin")
        checkTextsFit()
        part("goalField").text = "Как да намалим закъснението при изграждане на ПСОВ с поне 15 % без промяна "
            + "на проекта и бюджета?"
        part("constraintsField").text = "Без промяна на одобрения проект\nБюджетът остава в рамките на КСС"
        part("titleField").text = "ПСОВ – закъснения в строителния график"
        dialog.addFiles([Qt.resolvedUrl("data/zakasnenia.csv"), Qt.resolvedUrl("ResultsFixtures.qml")])
        dialog.loop = false
        waitForItemPolished(part("bodyColumn"))
        wait(300) // the switch's slide, for the picture
        shoot("new-research-builtin-filled")
        checkTextsFit()
        part("body").contentY = part("body").contentHeight - part("body").height
        wait(50)
        shoot("new-research-builtin-end")
    }

    function test_2_modelList() {
        openFor("")
        const picker = findChild(part("modelBlock"), "modelPicker")
        dialog.pickProvider("kimi")
        mouseClick(picker)
        tryCompare(picker.popup, "opened", true)
        wait(50)
        shoot("new-research-models")
        picker.popup.close()
    }

    function test_3_taskMethod() {
        addScript("ЗАДАЧА „Подреждане на опашка“\nОПИСАНИЕ „Подрежда задачи по правило за приоритет.“\n"
                  + "РАЗВИВА приоритет\n\nФУНКЦИЯ приоритет(з)\n  ВЪРНИ -з.срок\nКРАЙ\n\nФУНКЦИЯ оцени(вход)\n"
                  + "  ВЪРНИ приоритет(вход)\nКРАЙ\n\nФУНКЦИЯ входове(набор)\n  ВЪРНИ [{срок: 3}; {срок: 5}]\nКРАЙ\n")
        addScript("ЗАДАЧА „Разпределение на бригади с много дълго име, което не се побира на един ред“\n"
                  + "РАЗВИВА приоритет\n\nФУНКЦИЯ приоритет(\n")
        verify(ScriptStore.contains("builtin:funsearch"))
        openFor("builtin:funsearch")
        shoot("new-research-task")
        checkTextsFit()
    }

    function test_4_dataMethod() {
        verify(ScriptStore.contains("builtin:hypogenic"))
        openFor("builtin:hypogenic")
        dialog.useData(Qt.resolvedUrl("data/zakasnenia.csv"))
        part("goalField").text = "Всеки ред е строителна дейност; закъсня показва дали е свършила след срока."
        waitForItemPolished(part("bodyColumn"))
        shoot("new-research-data")
        checkTextsFit()
        dialog.useData(Qt.resolvedUrl("data/samo-zaglavie.csv"))
        waitForItemPolished(part("bodyColumn"))
        shoot("new-research-data-bad")
    }

    // FunSearch describes itself at length: in the full and in the smallest
    // window the first lines show and the fields stay in view; opened, the
    // whole description reads and scrolls with the dialog.
    function test_6_longDescription_data() {
        return [{ tag: "1440x900", width: 1440, height: 900 }, { tag: "900x640", width: 900, height: 640 }]
    }

    function test_6_longDescription(data) {
        host.width = data.width
        host.height = data.height
        tryCompare(testCase.Window.window, "width", data.width)
        openFor("builtin:funsearch")
        const description = part("methodDescription")
        const toggle = part("descriptionToggle")
        compare(description.text, ScriptStore.info("builtin:funsearch").description)
        compare(description.lineCount, 3)
        verify(description.truncated)
        verify(toggle.visible)
        compare(part("descriptionToggleText").text, "Цялото описание")
        // The first field lies inside the body as it opens, without scrolling.
        const body = part("body")
        compare(body.contentY, 0)
        const field = part("taskSection").visible ? part("taskSection") : part("goalBlock")
        const top = field.mapToItem(body, 0, 0).y
        verify(top + 40 <= body.height, "the first field starts at " + top + " of " + body.height)
        shoot("new-research-long-description-" + data.tag)
        checkTextsFit()

        mouseClick(toggle)
        waitForItemPolished(part("bodyColumn"))
        verify(!description.truncated)
        verify(description.lineCount > 10)
        compare(part("descriptionToggleText").text, "По-кратко")
        shoot("new-research-long-description-open-" + data.tag)
        checkTextsFit()

        mouseClick(toggle)
        compare(description.lineCount, 3)
        // Another method starts short again.
        mouseClick(toggle)
        openFor("builtin:hypogenic")
        verify(!part("methodCard").expanded)
        dialog.close()
        host.width = 1440
        host.height = 900
    }

    function test_5_blockedAndRefused() {
        openFor(addScript("МЕТОД „Счупен метод“\nИЗИСКВА МОДЕЛ\n\nАКО\n"))
        shoot("new-research-broken")
        checkTextsFit()
        openFor("изтрит-метод")
        part("goalField").text = "Цел"
        dialog.create()
        verify(dialog.opened)
        waitForItemPolished(part("bodyColumn"))
        shoot("new-research-refused")
        checkTextsFit()
        dialog.close()
    }

    // A folder among the chosen files: its chip says it is not attached, and
    // creating names it with the reason; the dialog keeps what was typed.
    function test_7_fileNotAttached() {
        openFor("")
        part("goalField").text = "Как да намалим закъснението при изграждане на ПСОВ?"
        dialog.addFiles([Qt.resolvedUrl("data/zakasnenia.csv"), Qt.resolvedUrl("data")])
        compare(dialog.files.length, 2)
        compare(dialog.files[1].error, "това е папка")
        dialog.create()
        verify(dialog.opened)
        compare(dialog.refusal, "Някои файлове не могат да се приложат – махнете ги и опитайте пак: "
                + "„data“ - това е папка.")
        compare(part("goalField").text, "Как да намалим закъснението при изграждане на ПСОВ?")
        waitForItemPolished(part("bodyColumn"))
        part("body").contentY = part("body").contentHeight - part("body").height
        wait(50)
        shoot("new-research-file-not-attached")
        checkTextsFit()
        dialog.close()
    }
}
