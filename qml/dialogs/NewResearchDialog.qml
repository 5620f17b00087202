import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Templates as T
import Velmora

// The dialog that starts a research session: the method and what it needs
// (a task, a data table), the goal, the language model, constraints, title,
// attached files and whether the scientist stays in the loop. The main
// window sets `scriptId` (empty: the built-in agents) and calls open();
// `created` follows a session that was made.
Popup {
    id: dialog

    // The session controller, the script library and the settings; the
    // application's own unless a test gives others.
    property var controller: RunController
    property var store: ScriptStore
    property var settings: SettingsController

    property string scriptId
    property var files: []
    property bool loop: true
    property string provider
    property string model
    property var tasks: []
    property string taskId
    property url dataUrl
    property var dataInfo: ({})
    // Why the controller made no session at the last start; empty otherwise.
    property string refusal

    readonly property var method: scriptId !== "" && store ? (store.info(scriptId) || {}) : ({})
    readonly property bool methodBroken: scriptId !== "" && (Number(method.errors) || 0) > 0
    readonly property bool methodSchemaOnly: scriptId !== "" && method.schemaOnly === true
    readonly property bool methodBlocked: methodBroken || methodSchemaOnly
    readonly property bool wantsTask: scriptId !== "" && method.wantsTask === true && !methodBlocked
    readonly property string ownTask: wantsTask && store ? (store.ownTask(scriptId) || "") : ""
    readonly property bool taskMissing: wantsTask && ownTask === "" && taskId === ""
    readonly property bool wantsData: scriptId !== "" && method.wantsData === true && !methodBlocked
    readonly property bool dataMissing: wantsData && dataInfo.ok !== true
    readonly property bool ready: (goalField.text.trim() !== "" || wantsTask) && !methodBlocked && !taskMissing
                                  && !dataMissing
    // The chosen provider has no API key, and the method asks a model: the
    // run would stop before its first step. Said here, before any card.
    readonly property bool needsModel: scriptId === "" || (method.requirements || []).indexOf("МОДЕЛ") >= 0
    readonly property bool keyMissing: needsModel && provider !== "" && !(controller && controller.sampleModel === true)
                                       && settings && (settings.keyStates || {})[provider] === "none"
    readonly property string providerName: ({ claude: "Claude", openai: "OpenAI", deepseek: "DeepSeek",
                                              kimi: "Kimi" })[provider] ?? provider

    property alias goalField: goalBox.field
    property alias constraintsField: constraintsBox.field
    property alias titleField: titleField
    property alias picker: picker
    property alias dataPicker: dataPicker

    signal created()
    // The way to the API keys, from the note about a missing one.
    signal settingsRequested()

    function pickProvider(id) {
        provider = id
        const models = settings ? settings.selectedModels || {} : {}
        model = models[id] !== undefined ? String(models[id]) : ""
    }

    function reset() {
        titleField.text = ""
        goalField.text = ""
        constraintsField.text = ""
        files = []
        loop = controller ? controller.scientistLoop === true : true
        pickProvider(settings ? String(settings.provider || "").toLowerCase() : "")
        tasks = wantsTask && ownTask === "" && store ? store.tasks() : []
        const firstSound = tasks.find(task => (Number(task.errors) || 0) === 0)
        taskId = firstSound ? String(firstSound.id) : ""
        dataUrl = ""
        dataInfo = {}
        refusal = ""
        body.contentY = 0
    }

    // A refused start keeps the dialog open with the controller's reason,
    // so nothing typed is lost and the scientist sees why.
    function create() {
        if (!ready)
            return
        const id = controller.createSession(titleField.text, goalField.text,
                                            wantsTask ? "" : constraintsField.text,
                                            wantsTask ? [] : files.map(file => file.url), loop, scriptId,
                                            taskId, wantsData ? dataUrl : "", provider, model)
        if (!id) {
            refusal = controller.createError || "Изследването не беше създадено."
            return
        }
        refusal = ""
        close()
        created()
    }

    // Files chosen in the attach dialog, after those already attached; a
    // path attached before is not listed twice.
    function addFiles(urls) {
        const known = files.map(file => file.path)
        const described = controller.describeFiles(urls) || []
        files = files.concat(described.filter(file => known.indexOf(file.path) < 0))
    }

    function removeFile(index) {
        files = files.filter((file, i) => i !== index)
    }

    function useData(url) {
        dataUrl = url
        dataInfo = store.describeData(url) || {}
    }

    function chooseFiles() {
        picker.open()
    }

    function chooseData() {
        dataPicker.open()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(640, parent ? parent.width - 48 : 640)
    height: Math.min(bodyColumn.implicitHeight + 56 + 60, parent ? parent.height - 48 : 600)
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: reset()
    onOpened: goalField.forceActiveFocus()

    FocusReturn {
        popup: dialog
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(20 / 255, 26 / 255, 36 / 255, 0.42)
    }

    // A box with a solid inside: what changes behind the dialog never
    // shows through its rules.
    background: RoundedBox {
        radius: 14
        color: Theme.surface
    }

    AttachFilesDialog {
        id: picker
        host: dialog.parent
        onAccepted: dialog.addFiles(selectedFiles)
    }

    FileDialog {
        id: dataPicker
        title: "Таблица с данни"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Таблици (*.csv *.tsv *.txt)", "Всички файлове (*)"]
        onAccepted: dialog.useData(selectedFile)
    }

    contentItem: Item { // qmllint disable deferred-property-id
        Item {
            id: header
            objectName: "header"
            width: parent.width
            height: 56

            Row {
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    radius: 8
                    color: Theme.selected

                    Icon {
                        anchors.centerIn: parent
                        name: "add"
                        size: 19
                        color: Theme.primary
                    }
                }

                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1

                    UiText {
                        text: "Ново изследване"
                        size: 15
                        weight: Font.DemiBold
                    }

                    UiText {
                        objectName: "subtitle"
                        text: dialog.loop ? "Агентите ще започнат, след като потвърдите параметрите в чата."
                                          : "Агентите започват веднага с параметрите по подразбиране."
                        size: 12
                        color: Theme.muted
                    }
                }
            }

            IconButton {
                objectName: "closeButton"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: "close"
                iconSize: 20
                iconColor: Theme.text3
                hoverBg: Qt.rgba(127 / 255, 140 / 255, 160 / 255, 0.16)
                tip: "Затвори"
                onClicked: dialog.close()
            }

            Rectangle {
                y: parent.height - 1
                width: parent.width
                height: 1
                color: Theme.border2
            }
        }

        Flickable {
            id: body
            objectName: "body"
            y: header.height
            width: parent.width
            height: parent.height - header.height - footer.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            contentWidth: width
            contentHeight: bodyColumn.implicitHeight

            ScrollBar.vertical: ScrollBar {}

            FocusFollower {
                flickable: body
            }

            Column {
                id: bodyColumn
                objectName: "bodyColumn"
                x: 24
                width: body.width - 48
                topPadding: 20
                bottomPadding: 20
                spacing: 16

                MethodCard {
                    objectName: "methodCard"
                    scriptId: dialog.scriptId
                    methodInfo: dialog.method
                    methodBroken: dialog.methodBroken
                    methodSchemaOnly: dialog.methodSchemaOnly
                    methodBlocked: dialog.methodBlocked
                }

                TaskSection {
                    objectName: "taskSection"
                    wantsTask: dialog.wantsTask
                    ownTask: dialog.ownTask
                    tasks: dialog.tasks
                    taskId: dialog.taskId
                    onTaskChosen: id => dialog.taskId = id
                }

                DataSection {
                    objectName: "dataSection"
                    dataInfo: dialog.dataInfo
                    wantsData: dialog.wantsData
                    onChooseRequested: dialog.chooseData()
                }

                Column {
                    objectName: "goalBlock"
                    width: parent.width
                    spacing: 6

                    FieldLabel {
                        id: goalLabel
                        objectName: "goalLabel"
                        text: dialog.wantsTask ? "Насоки" : dialog.wantsData ? "Описание на данните" : "Изследователска цел"
                        note: dialog.wantsTask ? "по желание — какво очаквате или какво да се избягва"
                              : dialog.wantsData ? "какво е всеки ред и всяка колона и какво ви интересува" : ""
                    }

                    TextBox {
                        id: goalBox
                        width: parent.width
                        height: 96
                        fieldName: "goalField"
                        label: goalLabel.text
                        placeholder: dialog.wantsData
                            ? "Например: всеки ред е строителна дейност; закъсня показва дали е свършила след срока. Интересува ме от какво зависи закъснението."
                            : dialog.wantsTask
                              ? "Например: предпочитай прости правила, които се обясняват с едно изречение."
                              : "Например: как да намалим закъснението при изграждане на ПСОВ с поне 15% без промяна на проекта и бюджета?"
                    }
                }

                Column {
                    objectName: "modelBlock"
                    width: parent.width
                    spacing: 6

                    FieldLabel {
                        text: "Езиков модел"
                        note: "за този чат; по подразбиране – от настройките"
                    }

                    Row {
                        width: parent.width
                        spacing: 8

                        ProviderPicker {
                            id: providerPicker
                            objectName: "providerPicker"
                            width: 190
                            height: 38
                            value: dialog.provider
                            onPicked: id => dialog.pickProvider(id)
                        }

                        ModelPicker {
                            objectName: "modelPicker"
                            width: parent.width - providerPicker.width - parent.spacing
                            height: 38
                            provider: dialog.provider
                            local: true
                            value: dialog.model
                            onPicked: id => dialog.model = id
                        }
                    }

                    Rectangle {
                        objectName: "keyNote"
                        visible: dialog.keyMissing
                        width: parent.width
                        height: Math.max(keyNoteText.implicitHeight, settingsButton.height) + 20
                        radius: 9
                        color: Theme.warnBg

                        Icon {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            name: "key_off"
                            size: 17
                            color: Theme.warnFg
                        }

                        UiText {
                            id: keyNoteText
                            objectName: "keyNoteText"
                            x: 37
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - x - settingsButton.width - 22
                            text: "Няма API ключ за " + dialog.providerName
                                  + ": без него изследването спира още преди първата стъпка. Въведете ключа в Настройки → Езикови модели."
                            size: 12
                            color: Theme.warnFg
                            wrapMode: Text.WordWrap
                        }

                        Btn {
                            id: settingsButton
                            objectName: "keySettings"
                            anchors.right: parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            height: 30
                            radius: 8
                            icon: "key"
                            iconSize: 16
                            text: "Настройки"
                            fontSize: 12.5
                            onClicked: dialog.settingsRequested()
                        }
                    }
                }

                Column {
                    objectName: "constraintsBlock"
                    visible: !dialog.wantsTask
                    width: parent.width
                    spacing: 6

                    FieldLabel {
                        text: "Ограничения"
                        note: "по едно на ред, по желание"
                    }

                    TextBox {
                        id: constraintsBox
                        width: parent.width
                        height: 76
                        fieldName: "constraintsField"
                        label: "Ограничения"
                        placeholder: "Без промяна на одобрения проект\nБюджетът остава в рамките на КСС"
                    }
                }

                Column {
                    objectName: "titleBlock"
                    width: parent.width
                    spacing: 6

                    FieldLabel {
                        objectName: "titleLabel"
                        text: "Заглавие"
                        note: dialog.wantsTask ? "по желание — иначе методът и задачата"
                                               : "по желание — иначе от началото на целта"
                    }

                    InputBox {
                        width: parent.width
                        height: 40
                        focused: titleField.activeFocus

                        TextField {
                            id: titleField
                            objectName: "titleField"
                            x: 12
                            width: parent.width - 24
                            height: parent.height
                            padding: 0
                            verticalAlignment: TextInput.AlignVCenter
                            background: null
                            color: Theme.text
                            placeholderTextColor: Theme.placeholder
                            font.family: Theme.font
                            font.pointSize: 13.5 * Theme.pt
                            placeholderText: dialog.wantsTask ? "FunSearch – правило за приоритет"
                                                              : "ПСОВ – закъснения в строителния график"
                            Accessible.name: "Заглавие"
                            onAccepted: dialog.create()
                        }
                    }
                }

                FilesBlock {
                    objectName: "filesBlock"
                    files: dialog.files || []
                    wantsTask: dialog.wantsTask
                    onRemoveRequested: index => dialog.removeFile(index)
                    onChooseRequested: dialog.chooseFiles()
                }

                LoopCard {
                    objectName: "loopCard"
                    on: dialog.loop
                    onFlipped: dialog.loop = !dialog.loop
                }
            }
        }

        Item {
            id: footer
            objectName: "footer"
            y: parent.height - height
            width: parent.width
            height: 60

            RoundedBox {
                anchors.fill: parent
                color: Theme.canvas
                radius: 14
                topLeftRadius: 0
                topRightRadius: 0
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.border2
            }

            // Left to right as it reads, so that Tab meets „Отказ“ before „Започни“.
            Row {
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                spacing: 8

                // Why the last start made no session, in the room left of the buttons.
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - startButton.width - cancelButton.width - 2 * parent.spacing
                    height: refusalText.height

                    UiText {
                        id: refusalText
                        objectName: "refusal"
                        visible: dialog.refusal !== ""
                        width: parent.width
                        text: dialog.refusal
                        size: 12
                        color: Theme.errFg
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }

                Btn {
                    id: cancelButton
                    objectName: "cancelButton"
                    anchors.verticalCenter: parent.verticalCenter
                    height: 36
                    radius: 9
                    padLeft: 16
                    padRight: 16
                    text: "Отказ"
                    onClicked: dialog.close()
                }

                Btn {
                    id: startButton
                    objectName: "startButton"
                    anchors.verticalCenter: parent.verticalCenter
                    height: 36
                    radius: 9
                    padLeft: 12
                    padRight: 18
                    icon: "play_arrow"
                    text: "Започни"
                    interactive: dialog.ready
                    bg: dialog.ready ? Theme.primary : Theme.tabTrack
                    hoverBg: dialog.ready ? Theme.primaryHover : Theme.tabTrack
                    fg: dialog.ready ? "white" : Theme.faint
                    borderColor: "transparent"
                    hoverBorderColor: "transparent"
                    onClicked: dialog.create()
                }
            }
        }
    }
}
