import QtQuick
import QtTest
import Velmora

// The script view as the scientist meets it, at the size the main window
// gives it (1440 less the sessions panel): a built-in method coloured, a new
// script with a mistake, and a method that can only be shown as a diagram.
// Each state is checked; when asked (VELMORA_DIAGRAM_IMAGES), each is also
// written to a picture.
TestCase {
    id: testCase
    name: "ScriptShots"
    width: view.width
    height: view.height
    when: windowShown
    visible: true

    property var made: []

    ScriptView {
        id: view
        width: 1208
        height: 856
    }

    function shoot(name) {
        waitForRendering(view)
        if (diagramImageDir === "")
            return
        const root = testCase.Window.contentItem
        const ratio = Screen.devicePixelRatio
        let saved = false
        verify(root.grabToImage(result => saved = result.saveToFile(diagramImageDir + "/" + name + ".png"),
                                Qt.size(root.width * ratio, root.height * ratio)))
        tryVerify(() => saved)
    }

    function cleanupTestCase() {
        for (const id of made)
            ScriptStore.remove(id)
    }

    function test_builtInMethod() {
        const ids = ScriptStore.scriptList.values("scriptId").filter(id => id !== "")
        view.openScript(ids.find(id => ScriptStore.info(id).library === "Идеи от литературата") ?? ids[0])
        verify(view.readOnly)
        verify(findChild(view.editorBox, "numbers").text.startsWith("1\n2\n3"))
        shoot("script-builtin")
    }

    function test_newScriptWithAMistake() {
        view.openScript(ScriptStore.create())
        made.push(view.scriptId)
        const editor = view.editorBox.editor
        editor.insert(editor.length, "\nрезултат = МАКС(1; 2) @ 3\n")
        tryVerify(() => view.errorCount > 0, 10000)
        verify(view.problems.visible)
        compare(findChild(view.problems, "header").text, "ПРОВЕРКИ")
        // The row takes the editor to the wave.
        mouseClick(findChild(view.problems, "problemList").itemAtIndex(0))
        compare(view.editorBox.editor.cursorPosition, view.diagnostics[0].offset)
        shoot("script-mistake")
    }

    // A long built-in method at the view's size in a 1440 × 900 and in a
    // 900 × 640 window, at its top and at its end: the last numbered lines
    // and the pane's right edge carry text.
    function test_longMethod_data() {
        return [{ tag: "1440x900", width: 1208, height: 856 }, { tag: "900x640", width: 668, height: 596 }]
    }

    function test_longMethod(data) {
        view.width = data.width
        view.height = data.height
        view.openScript("builtin:scimon")
        compare(view.scriptId, "builtin:scimon")
        const scroll = view.editorBox.editorScroll
        scroll.contentY = 0
        shoot("script-scimon-" + data.tag)
        scroll.contentY = scroll.contentHeight - scroll.height
        compare(findChild(view.editorBox, "numbers").text.split("\n").pop(), String(view.editorBox.editor.lineCount))
        shoot("script-scimon-end-" + data.tag)
        view.width = 1208
        view.height = 856
    }

    function test_schemaOnlyMethod() {
        const id = ScriptStore.create()
        made.push(id)
        ScriptStore.setText(id, "МЕТОД „Само схема“\nСХЕМА\n  ЧОВЕК учен „Учен“; „тема на изследването“\n"
                          + "  АГЕНТ идеи „Идеи“; „кратки идеи на партиди“\nКРАЙ\n")
        view.openScript(id)
        compare(view.pane, "schema")
        verify(findChild(view.preview, "notice").visible)
        shoot("script-schema-only")
    }
}
