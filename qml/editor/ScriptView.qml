import QtQuick
import Velmora

// The script view: the library of scripts in a list, the open script's bar,
// its text with live checks or its diagram, and its problems or the run's
// log. It keeps only what is open and shown; scripts, versions and checks
// live in ScriptStore, the session's copy in RunController.
Rectangle {
    id: root

    property string scriptId: ""
    property string pane: "text"
    // The checks of the open script's stored text: the bar, the problems and
    // the start button read them.
    property var diagnostics: []
    // The checks drawn on the text: only those of the text the editor shows.
    property var marks: []
    property bool loading: false
    // The open script's checks are on their way from the background.
    property bool checkingText: false
    property bool confirmDelete: false
    property var taskCheck: ({})
    property bool checkingTask: false

    readonly property bool sessionCopy: scriptId === ""
    // Read again after every change of the library.
    readonly property var info: ScriptStore.revision >= 0 && scriptId !== "" ? ScriptStore.info(scriptId) : ({})
    readonly property bool readOnly: sessionCopy || info.builtin === true
    readonly property int errorCount: diagnostics.filter(d => d.warning !== true).length
    readonly property int warningCount: diagnostics.length - errorCount
    // Laid out only while the diagram is shown.
    readonly property var schema: ScriptStore.revision >= 0 && pane === "schema" && scriptId !== ""
                                  ? ScriptStore.schema(scriptId)
                                  : ({nodes: [], edges: [], stages: [], width: 1, height: 1})

    readonly property alias side: side
    readonly property alias bar: bar
    readonly property alias editorBox: editorBox
    readonly property alias preview: preview
    readonly property alias problems: problems

    signal newResearch(string scriptId)

    // A library script by id; the session's copy for "" or an id the
    // library does not hold. An edit still waiting to be written goes to
    // the script it was typed in before anything else is read.
    function openScript(id) {
        ScriptStore.flushEdits()
        scriptId = ScriptStore.contains(id) ? id : ""
        pane = scriptId !== "" && ScriptStore.info(scriptId).schemaOnly === true ? "schema" : "text"
        preview.reset()
        confirmDelete = false
        taskCheck = {}
        checkingTask = scriptId !== "" ? ScriptStore.checking(scriptId) : false
        load()
    }

    function load() {
        ScriptStore.flushEdits()
        const text = sessionCopy ? RunController.scriptText : ScriptStore.text(scriptId)
        // A long script is checked in the background: checking it here would
        // stand the window still as it opens.
        const inBackground = !sessionCopy && editorBox.inTurns(text)
        const checks = sessionCopy || inBackground ? [] : ScriptStore.diagnostics(scriptId)
        const editor = editorBox.editor
        loading = true
        // A new text gets its checks before it comes, so that its first
        // colouring draws their waves: marking them afterwards would lay out
        // a long script again line by line.
        if (editorBox.text() !== text) {
            editor.clear()
            marks = checks
            editorBox.show(text)
        }
        loading = false
        diagnostics = checks
        marks = checks
        editor.cursorPosition = 0
        checkingText = inBackground
        if (inBackground)
            ScriptStore.checkScript(scriptId)
    }

    function checkTask() {
        // What was typed is stored first: the check reads the stored text.
        ScriptStore.flushEdits()
        taskCheck = {}
        ScriptStore.checkTask(scriptId)
    }

    // To the place of a check or of a log line of the run.
    function goTo(d) {
        if (!d || !(d.line > 0))
            return
        pane = "text"
        const editor = editorBox.editor
        const text = editor.text
        let position
        if (d.offset !== undefined) {
            position = Math.min(d.offset, text.length)
        } else {
            position = 0
            for (let line = 1; line < d.line; ++line) {
                const next = text.indexOf("\n", position)
                if (next < 0) {
                    position = text.length
                    break
                }
                position = next + 1
            }
        }
        editor.cursorPosition = position
        editor.forceActiveFocus()
        const scroll = editorBox.editorScroll
        const y = editor.y + editor.cursorRectangle.y
        scroll.contentY = Math.max(0, Math.min(y - scroll.height / 2, scroll.contentHeight - scroll.height))
    }

    color: Theme.canvas
    Component.onCompleted: load()

    Connections {
        target: ScriptStore

        function onCheckingChanged() {
            root.checkingTask = root.scriptId !== "" ? ScriptStore.checking(root.scriptId) : false
        }

        function onTaskChecked(id, result) {
            if (id === root.scriptId)
                root.taskCheck = result
        }

        // The checks of typing arrive from the background with the change
        // they belong to; those of another script are dropped, and those of
        // a text typed over since mark nothing.
        function onScriptChecked(id, diagnostics, current) {
            if (id !== root.scriptId || root.sessionCopy)
                return
            root.checkingText = false
            root.diagnostics = diagnostics
            if (current)
                root.marks = diagnostics
        }
    }

    Connections {
        target: RunController

        function onSessionSwitched() {
            if (root.sessionCopy)
                root.load()
        }
    }

    ScriptList {
        id: side
        objectName: "side"
        height: root.height
        rows: ScriptStore.scriptList
        scripted: RunController.scripted
        methodName: RunController.methodName
        scriptId: root.scriptId
        sessionCopy: root.sessionCopy
        onOpenRequested: id => root.openScript(id)
        onNewRequested: root.openScript(ScriptStore.create())
    }

    // Before the text in the Tab order: the script's actions are read
    // first, as they are shown above it.
    ScriptBar {
        id: bar
        objectName: "bar"
        scriptId: root.scriptId
        info: root.info
        sessionCopy: root.sessionCopy
        readOnly: root.readOnly
        errorCount: root.errorCount
        warningCount: root.warningCount
        checking: root.checkingText
        checkingTask: root.checkingTask
        confirmDelete: root.confirmDelete
        pane: root.pane
        onPaneChosen: value => root.pane = value
        onNewResearch: id => root.newResearch(id)
        onCheckTaskRequested: root.checkTask()
        onOpenRequested: id => root.openScript(id)
        onReloadRequested: root.load()
        onDeleteArmed: root.confirmDelete = true
        z: 2
        x: side.width
        width: root.width - side.width
    }

    ScriptEditor {
        id: editorBox
        objectName: "editorBox"
        scriptId: root.scriptId
        info: root.info
        sessionCopy: root.sessionCopy
        readOnly: root.readOnly
        loading: root.loading
        marks: root.marks
        taskCheck: root.taskCheck
        onCheckDismissed: root.taskCheck = ({})
        visible: root.pane === "text"
        x: side.width
        y: bar.height
        width: root.width - side.width
        height: root.height - bar.height - problems.height
    }

    SchemaPreview {
        id: preview
        objectName: "preview"
        visible: root.pane === "schema"
        x: side.width
        y: bar.height
        width: root.width - side.width
        height: root.height - bar.height - problems.height
        schema: root.schema
        info: root.info
    }

    ProblemsList {
        id: problems
        objectName: "problems"
        x: side.width
        y: root.height - height
        width: root.width - side.width
        log: root.sessionCopy
        rows: root.sessionCopy ? RunController.logs : root.diagnostics
        onPicked: record => root.goTo(record)
    }
}
