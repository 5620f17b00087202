import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import QtQuick.Window as W
import Velmora

// The main window: frameless, with its own title bar, the sessions panel and
// the views of the current session between it and the status bar, resize
// grips of its own and the four dialogs. Its root functions are the one
// place that switches views and opens dialogs, for its children and for the
// start-up automation, which calls them by name with at most one text.
Window {
    id: win

    readonly property bool maximized: visibility === W.Window.Maximized || visibility === W.Window.FullScreen
    readonly property real cornerRadius: maximized ? 0 : 12
    property string view: "diagram"
    property bool leftOpen: true
    property bool userToggledLeft: false
    property real leftW: 232
    property real rightW: 380
    property real resultsW: 340
    property bool rightOpen: false
    property string flashKey
    readonly property real diagramMin: 420
    readonly property real chatMin: 420
    readonly property real effLeft: leftOpen
        ? Math.max(180, Math.min(leftW, width - (view === "diagram" ? diagramMin + 300 : chatMin + 280)))
        : leftW
    readonly property real openLeft: leftOpen ? effLeft : 0
    // The least widths give way only where the window is narrower than they
    // add up to (a small screen at a large scale): the panels, with their ×,
    // stay inside the window, the diagram and the chat keep a strip of their own.
    readonly property real leastCentre: 200
    readonly property real effRight: Math.min(Math.max(300, Math.min(rightW, width - openLeft - diagramMin)),
                                              width - openLeft - leastCentre)
    readonly property real effResults: Math.min(Math.max(280, Math.min(resultsW, width - openLeft - chatMin)),
                                                width - openLeft - leastCentre)
    // A scripted method waits for the scientist in the chat.
    readonly property bool chatAttention: ("text" in RunController.ask) || ("limit" in RunController.limit)
    // The chat, the results, the script editor and the detail panel are made
    // when first shown, the dialogs and the reader when first opened: made at
    // start they would cost more than the rest of the window. Their loaders
    // name them by file, so that not even their types are read before then.
    property bool chatMade: false
    property bool scriptsMade: false
    property bool detailMade: false
    // The script library is read on the thread pool after the first frame;
    // the stores the first frame does not show are asked for once it has
    // been read (set by the program, see Startup).
    property bool storesRead: false

    function made(loader) {
        loader.active = true
        return loader.item
    }

    // A pane or dialog as its loader has made it: its name, for the
    // automation and the tests, and what its signals call here.
    function wire(item, name, handlers) {
        item.objectName = name
        for (const signalName in handlers)
            item[signalName].connect(handlers[signalName])
    }

    function scriptView() {
        scriptsMade = true
        return scriptsLoader.item
    }

    // Once made, a pane is kept with what it holds.
    function noteShown() {
        if (view === "chat")
            chatMade = true
        if (view === "script")
            scriptsMade = true
        if (view === "diagram" && rightOpen)
            detailMade = true
    }

    function openSettings(tab) {
        const settings = made(settingsLoader)
        if (tab === "ai" || tab === "src")
            settings.tab = tab
        settings.open()
    }

    function openNewResearch(scriptId) {
        const newResearch = made(newResearchLoader)
        newResearch.scriptId = scriptId ? String(scriptId) : ""
        newResearch.open()
    }

    function openScript(id) {
        view = "script"
        scriptView().openScript(id)
    }

    function leaveScripts() {
        if (view === "script")
            view = "chat"
    }

    function pickSession(id) {
        RunController.selectSession(id)
        leaveScripts()
    }

    function setScriptPane(pane) {
        scriptView().pane = pane
    }

    function checkOpenTask() {
        scriptView().checkTask()
    }

    function saveOpenCode() {
        if (readerLoader.item)
            made(readerLoader).saveCode()
    }

    function openMethodsMenu() {
        sessions.openMethods()
    }

    function openHypothesis(id) {
        made(readerLoader).openHypothesis(id)
    }

    function openOverview() {
        made(readerLoader).openOverview()
    }

    function askDeleteCurrent() {
        sessions.askDelete(RunController.sessionId, RunController.sessionTitle)
    }

    // Whether the keys are in `pane` (an item, or null).
    function keysIn(pane) {
        for (let item = activeFocusItem; item && pane; item = item.parent) {
            if (item === pane)
                return true
        }
        return false
    }

    // The keys that were in the chat, now hidden, go to the node's card.
    function toDiagram(nodeId) {
        const keysInChat = keysIn(chatLoader.item)
        view = "diagram"
        RunController.selectNode(nodeId)
        rightOpen = true
        if (width - (leftOpen ? leftW : 0) - diagramMin < 300)
            leftOpen = false
        if (keysInChat)
            diagram.focusCard(nodeId)
    }

    // The detail panel closes and no card stays pinned; the keys that were
    // in the panel go back to the card it showed.
    function closeDetail() {
        const shown = RunController.detailNode
        const keysInPanel = keysIn(detailLoader.item)
        rightOpen = false
        RunController.selectNode("")
        if (keysInPanel)
            diagram.focusCard(shown)
    }

    function toChat(nodeId) {
        view = "chat"
        RunController.selectNode(nodeId)
        flashKey = nodeId
        flashTimer.restart()
        Qt.callLater(chatLoader.item.scrollToKey, nodeId)
    }

    // A splitter's drag gives the chosen width from the one at its press.
    function dragLeft(w0, dx) {
        const other = view === "diagram" ? (rightOpen ? rightW : 0) : resultsW
        const least = view === "diagram" ? diagramMin : chatMin
        leftW = Math.max(180, Math.min(420, width - other - least, w0 + dx))
    }

    function dragResults(w0, dx) {
        resultsW = Math.max(280, Math.min(600, width - (leftOpen ? leftW : 0) - chatMin, w0 - dx))
    }

    function dragRight(w0, dx) {
        rightW = Math.max(300, Math.min(720, width - (leftOpen ? leftW : 0) - diagramMin, w0 - dx))
    }

    width: 1440
    height: 900
    minimumWidth: 1000
    minimumHeight: 640
    visible: true
    title: "Velmora"
    color: "transparent"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinMaxButtonsHint

    onViewChanged: noteShown()
    onRightOpenChanged: noteShown()
    Component.onCompleted: noteShown()

    // Only a narrowing of the window closes the panel, never its creation.
    onWidthChanged: {
        if (width < 1280 && leftOpen && !userToggledLeft)
            leftOpen = false
    }

    Timer {
        id: flashTimer
        interval: 1600
        onTriggered: win.flashKey = ""
    }

    Connections {
        target: RunController

        function onRestarted() {
            win.view = "chat"
        }

        function onViewRequested(requested) {
            if (win.view !== "script")
                win.view = requested
        }

        function onSessionSwitched() {
            win.flashKey = ""
        }
    }

    Connections {
        target: Updater

        function onUpdateAvailable() {
            win.made(updateLoader).open()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: win.cornerRadius
        color: Theme.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TitleBar {
            id: titleBar
            objectName: "titleBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 46
            cornerRadius: win.cornerRadius
            title: RunController.sessionTitle
            view: win.view
            leftOpen: win.leftOpen
            chatAttention: win.chatAttention
            onSettingsRequested: win.made(settingsLoader).open()
            onLeftToggled: {
                win.userToggledLeft = true
                win.leftOpen = !win.leftOpen
            }
            onViewRequested: requested => win.view = requested
        }

        // Files set aside or not saved: the sessions and a run's memory, the
        // scripts, the API keys.
        NoticeBar {
            id: noticeBar
            objectName: "notices"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            notices: [
                ...RunController.notices,
                {key: "scripts", text: win.storesRead ? ScriptStore.notice : ""},
                {key: "keys", text: win.storesRead ? SettingsController.keyStoreMessage : ""}
            ]
        }

        RowLayout {
            id: panes
            objectName: "panes"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            SessionsPanel {
                id: sessions
                objectName: "sessions"
                visible: win.leftOpen
                librariesRead: win.storesRead
                z: 2
                Layout.fillHeight: true
                Layout.preferredWidth: win.effLeft
                Layout.minimumWidth: win.effLeft
                Layout.maximumWidth: win.effLeft
                onNewResearch: scriptId => {
                    win.leaveScripts()
                    win.openNewResearch(scriptId)
                }
                onSessionPicked: id => win.pickSession(id)
                onNewScript: win.openScript(ScriptStore.create())
                onOpenScripts: win.view = "script"
                onViewSchema: scriptId => win.openScript(scriptId)

                ResizeHandle {
                    objectName: "sessionsSplitter"
                    anchors.right: parent.right
                    anchors.rightMargin: -3
                    height: parent.height
                    property real w0
                    onStarted: w0 = win.leftW
                    onMoved: dx => win.dragLeft(w0, dx)
                }
            }

            Loader {
                id: chatLoader
                active: win.chatMade || win.view === "chat"
                visible: win.view === "chat"
                Layout.fillWidth: true
                Layout.fillHeight: true

                source: "chat/ChatView.qml"
                onLoaded: win.wire(item, "chat", {
                    showInDiagram: nodeId => win.toDiagram(nodeId),
                    settingsRequested: () => win.openSettings("ai")
                })

                Binding {
                    target: chatLoader.item
                    property: "flashKey"
                    value: win.flashKey
                    when: chatLoader.status === Loader.Ready
                }
            }

            Loader {
                id: resultsLoader
                active: win.chatMade || win.view === "chat"
                visible: win.view === "chat"
                z: 2
                Layout.fillHeight: true
                Layout.preferredWidth: win.effResults
                Layout.minimumWidth: win.effResults
                Layout.maximumWidth: win.effResults

                source: "results/ResultsPanel.qml"
                onLoaded: win.wire(item, "results", {
                    openHypothesis: id => win.openHypothesis(id),
                    openOverview: () => win.openOverview()
                })

                ResizeHandle {
                    objectName: "resultsSplitter"
                    z: 1 // over the panel, which is made after it
                    anchors.left: parent.left
                    anchors.leftMargin: -3
                    height: parent.height
                    property real w0
                    onStarted: w0 = win.resultsW
                    onMoved: dx => win.dragResults(w0, dx)
                }
            }

            Loader {
                id: scriptsLoader
                active: win.scriptsMade || win.view === "script"
                visible: win.view === "script"
                Layout.fillWidth: true
                Layout.fillHeight: true

                source: "editor/ScriptView.qml"
                onLoaded: win.wire(item, "scripts", {newResearch: scriptId => win.openNewResearch(scriptId)})
            }

            DiagramView {
                id: diagram
                objectName: "diagram"
                visible: win.view === "diagram"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: Math.min(win.diagramMin,
                                              win.width - win.openLeft - (win.rightOpen ? win.effRight : 0))
                onNodePicked: nodeId => win.toDiagram(nodeId)
                onNodeDismissed: win.closeDetail()
            }

            Loader {
                id: detailLoader
                active: win.detailMade || (win.view === "diagram" && win.rightOpen)
                visible: win.view === "diagram" && win.rightOpen
                z: 2
                Layout.fillHeight: true
                Layout.preferredWidth: win.effRight
                Layout.minimumWidth: win.effRight
                Layout.maximumWidth: win.effRight

                source: "diagram/DetailPanel.qml"
                onLoaded: win.wire(item, "detail", {
                    closeRequested: () => win.closeDetail(),
                    openInChat: nodeId => win.toChat(nodeId)
                })

                ResizeHandle {
                    objectName: "detailSplitter"
                    z: 1 // over the panel, which is made after it
                    anchors.left: parent.left
                    anchors.leftMargin: -3
                    height: parent.height
                    property real w0
                    onStarted: w0 = win.rightW
                    onMoved: dx => win.dragRight(w0, dx)
                }
            }
        }

        StatusBar {
            id: statusBar
            objectName: "statusBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            cornerRadius: win.cornerRadius
        }
    }

    WindowGrips {
        window: win
        active: !win.maximized
    }

    Loader {
        id: settingsLoader
        active: false

        source: "settings/SettingsDialog.qml"
        onLoaded: win.wire(item, "settings", {})
    }

    Loader {
        id: updateLoader
        active: false

        source: "settings/UpdateDialog.qml"
        onLoaded: win.wire(item, "updateDialog", {})
    }

    Loader {
        id: newResearchLoader
        active: false

        source: "dialogs/NewResearchDialog.qml"
        onLoaded: win.wire(item, "newResearch", {
            created: () => win.view = "chat",
            settingsRequested: () => win.openSettings("ai")
        })
    }

    Loader {
        id: readerLoader
        active: false

        source: "results/HypothesisView.qml"
        onLoaded: win.wire(item, "reader", {openScript: id => win.openScript(id)})
    }
}
