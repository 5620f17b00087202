import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Velmora

// The settings: API keys with their models, the default provider, the
// literature and web sources and the version row. While it is open it edits a
// draft of SettingsController: the program goes on with its settings until
// "Запази" applies the draft and writes it to disk, and closing any other way
// drops it. The shell opens it with open(), after setting `tab` to "ai" or
// "src" when it wants a particular section.
Popup {
    id: dialog

    // The section shown: "ai" or "src"; kept between openings.
    property string tab: "ai"
    // What the page shows and changes: the draft while the dialog is open.
    // Assigned, not bound: on 6.4 a compiled `draft ?? SettingsController`
    // gives the controller even while a draft exists.
    property var edits: SettingsController
    readonly property var states: edits.keyStates
    readonly property var sections: ({
        ai: { title: "Езикови модели", sub: "API ключове за агентите" },
        src: { title: "Източници", sub: "Литература и уеб търсене" }
    })
    readonly property var navEntries: [
        { id: "ai", label: "Езикови модели", icon: "smart_toy",
          dot: anyOk(["claude", "openai", "deepseek", "kimi"]) ? Theme.dotGreen : Theme.dotAmber },
        { id: "src", label: "Източници", icon: "travel_explore",
          dot: anyOk(["openalex", "brave"]) ? Theme.dotGreen : Theme.dotIdle }
    ]
    // The key fields in page order. Placeholders show the form of each
    // service's keys; hints say where its console issues them.
    readonly property var fields: [
        { keyId: "claude", section: "ai", label: "Anthropic · Claude", logo: "C", logoColor: "#C96442",
          placeholder: "sk-ant-…", hint: "console.anthropic.com → API Keys", withModels: true },
        { keyId: "openai", section: "ai", label: "OpenAI", logo: "AI", logoColor: "#1C2433",
          placeholder: "sk-…", hint: "platform.openai.com → API keys", withModels: true },
        { keyId: "deepseek", section: "ai", label: "DeepSeek", logo: "DS", logoColor: "#4D6BFE",
          placeholder: "sk-…", hint: "platform.deepseek.com → API keys", withModels: true },
        { keyId: "kimi", section: "ai", label: "Moonshot AI · Kimi", logo: "K", logoColor: "#0E8F8F",
          placeholder: "sk-…", hint: "platform.moonshot.ai → API Keys", withModels: true },
        { keyId: "openalex", section: "src", label: "OpenAlex", logo: "OA", logoColor: "#1E7A4F",
          placeholder: "api key",
          hint: "Ключът е безплатен и дава по-висок дневен лимит на търсенията.", withModels: false },
        { keyId: "brave", section: "src", label: "Brave Search API", logo: "B", logoColor: "#E0592A",
          placeholder: "BSA…",
          hint: "За източници извън научните публикации — норми, производители, новини.", withModels: false }
    ]
    readonly property var providerOptions: Array.from(["Claude", "OpenAI", "DeepSeek", "Kimi"],
                                                      name => ({ value: name, label: name }))
    // Set when "Запази" could not write everything; cleared at each opening.
    property bool saveFailed: false
    // Why the last save wrote nothing, the folder it could not write named.
    readonly property string saveProblem: saveFailed ? (SettingsController.saveError ?? "") : ""
    // Why the stored keys could not be read and where the damaged file was
    // kept; empty when the key store is sound (or the controller cannot tell).
    readonly property string keyStoreProblem: SettingsController.keyStoreMessage ?? ""

    function anyOk(ids) {
        return ids.some(id => states[id] === "ok")
    }

    // Lists that have not come from their provider yet are asked for; a
    // reply also settles the provider's key state.
    function loadMissingModels() {
        for (const id of ["claude", "openai", "deepseek", "kimi"]) {
            const status = edits.modelStatus[id]
            if (!status || status.live !== true)
                edits.loadModels(id)
        }
    }

    // The dialog is mostly opened to give a key: the cursor waits in the
    // default provider's key (OpenAlex's on the sources page), so what the
    // scientist types or pastes goes in at once. A switch of section does the
    // same, so that nothing typed goes into a field out of sight.
    function focusKey() {
        const wanted = tab === "ai" ? edits.provider.toLowerCase() : "openalex"
        for (let i = 0; i < page.children.length; ++i) {
            const item = page.children[i]
            if (item.keyId === wanted) {
                item.input.forceActiveFocus(Qt.PopupFocusReason)
                return
            }
        }
    }

    // Applies the draft and writes it; when not all of it was written, the
    // dialog stays open and says so.
    function save() {
        // Older controllers return nothing; only an explicit false is a failure.
        if (SettingsController.save() === false) {
            saveFailed = true
            // The reason shows at the top of the page.
            body.contentY = 0
            return
        }
        close()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(860, parent ? parent.width - 48 : 860)
    height: Math.min(600, parent ? parent.height - 48 : 600)
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    // Each opening starts with a fresh draft, at the top of its section.
    onAboutToShow: {
        SettingsController.beginDraft()
        edits = SettingsController.draft
        saveFailed = false
        body.contentY = 0
    }
    onClosed: {
        edits = SettingsController
        SettingsController.discardDraft()
    }
    onOpened: {
        loadMissingModels()
        focusKey()
    }
    onTabChanged: {
        body.contentY = 0
        if (visible)
            focusKey()
    }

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

    contentItem: Item { // qmllint disable deferred-property-id
        Item {
            id: nav
            objectName: "nav"
            width: 220
            height: parent.height

            RoundedBox {
                anchors.fill: parent
                color: Theme.panel
                radius: 14
                topRightRadius: 0
                bottomRightRadius: 0
            }

            Rectangle {
                x: parent.width - 1
                width: 1
                height: parent.height
                color: Theme.border
            }

            Column {
                x: 10
                y: 16
                width: nav.width - 21
                spacing: 2

                UiText {
                    text: "Настройки"
                    size: 16
                    weight: Font.DemiBold
                    leftPadding: 10
                    topPadding: 4
                    bottomPadding: 14
                }

                Repeater {
                    model: dialog.navEntries

                    Rectangle {
                        id: entry

                        required property var modelData
                        readonly property bool current: modelData.id === dialog.tab

                        objectName: "nav_" + modelData.id
                        width: parent.width
                        height: 38
                        radius: 9
                        color: current ? Theme.selected : entryMouse.containsMouse ? Theme.hover : "transparent"
                        // Tab reaches each section; Space and Enter show it.
                        activeFocusOnTab: true
                        Accessible.role: Accessible.PageTab
                        Accessible.name: String(modelData.label)
                        Accessible.checkable: true
                        Accessible.checked: current
                        Accessible.focusable: true
                        Accessible.onPressAction: dialog.tab = modelData.id // qmllint disable unqualified
                        Keys.onSpacePressed: event => show(event)
                        Keys.onReturnPressed: event => show(event)
                        Keys.onEnterPressed: event => show(event)

                        function show(event) {
                            event.accepted = true
                            dialog.tab = modelData.id // qmllint disable unqualified
                        }

                        FocusRing {
                            targetRadius: entry.radius
                        }

                        Row {
                            x: 10
                            width: parent.width - 20
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10

                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: entry.modelData.icon
                                size: 18
                                color: entry.current ? Theme.primary : Theme.muted
                            }

                            UiText {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 18 - 8 - 2 * parent.spacing
                                text: entry.modelData.label
                                weight: entry.current ? Font.DemiBold : Font.Medium
                                elide: Text.ElideRight
                            }

                            Dot {
                                objectName: "dot"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                color: entry.modelData.dot
                            }
                        }

                        MouseArea {
                            id: entryMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: dialog.tab = entry.modelData.id // qmllint disable unqualified
                        }
                    }
                }
            }

            UiText {
                x: 20
                width: nav.width - 41
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 20
                text: "Ключовете се пазят криптирани само на този компютър."
                size: 11.5
                color: Theme.muted
                wrapMode: Text.WordWrap
                lineHeight: 1.2
            }
        }

        Item {
            id: content
            x: nav.width
            width: parent.width - nav.width
            height: parent.height

            Item {
                id: header
                objectName: "header"
                width: parent.width
                height: 56

                Column {
                    x: 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 1

                    UiText {
                        objectName: "title"
                        text: dialog.sections[dialog.tab]?.title ?? ""
                        size: 15
                        weight: Font.DemiBold
                    }

                    UiText {
                        objectName: "sub"
                        text: dialog.sections[dialog.tab]?.sub ?? ""
                        size: 12
                        color: Theme.muted
                    }
                }

                IconButton {
                    objectName: "close"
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
                    anchors.bottom: parent.bottom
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
                contentWidth: width
                contentHeight: page.height + 44
                ScrollBar.vertical: ScrollBar {}

                FocusFollower {
                    flickable: body
                }

                Column {
                    id: page
                    objectName: "page"
                    x: 24
                    y: 20
                    width: body.width - 48
                    spacing: 16

                    Repeater {
                        model: [{ name: "saveProblem", text: dialog.saveProblem },
                                { name: "keyStoreProblem", text: dialog.keyStoreProblem }]

                        delegate: Rectangle {
                            required property var modelData

                            objectName: modelData.name
                            visible: modelData.text !== ""
                            width: page.width // qmllint disable unqualified
                            height: problemText.implicitHeight + 20
                            radius: 9
                            color: Theme.errBg
                            border.width: 1
                            border.color: Theme.errBorder

                            Icon {
                                id: problemIcon
                                x: 12
                                y: 10
                                name: "error"
                                size: 17
                                color: Theme.errFg
                            }

                            UiText {
                                id: problemText
                                objectName: parent.modelData.name + "Text"
                                x: problemIcon.x + problemIcon.width + 8
                                y: 10
                                width: parent.width - x - 12
                                text: parent.modelData.text
                                size: 12
                                color: Theme.errFg
                                wrapMode: Text.WordWrap
                            }
                        }
                    }

                    Repeater {
                        model: dialog.fields.filter(f => f.section === "ai")
                        delegate: fieldDelegate
                    }

                    Column {
                        objectName: "defaultProvider"
                        visible: dialog.tab === "ai"
                        width: parent.width
                        topPadding: 4
                        spacing: 6

                        UiText {
                            text: "Модел по подразбиране за агентите"
                            size: 13
                            weight: Font.DemiBold
                        }

                        Segmented {
                            objectName: "providers"
                            pad: 3
                            itemHeight: 30
                            itemPadding: 14
                            fontSize: 12.5
                            radius: 9
                            current: dialog.edits.provider
                            options: dialog.providerOptions
                            onSelected: value => dialog.edits.provider = value
                        }

                        UiText {
                            width: parent.width
                            text: "Supervisor може да ползва различни модели за отделните агенти, ако има повече от един валиден ключ."
                            size: 11.5
                            color: Theme.muted2
                            wrapMode: Text.WordWrap
                        }
                    }

                    Repeater {
                        model: dialog.fields.filter(f => f.section === "src")
                        delegate: fieldDelegate
                    }

                    Rectangle {
                        objectName: "versionDivider"
                        visible: dialog.tab === "src"
                        width: parent.width
                        height: 1
                        color: Theme.divider
                    }

                    VersionRow {
                        id: versionRow
                        objectName: "versionRow"
                        visible: dialog.tab === "src"
                        width: parent.width
                    }
                }
            }

            Item {
                id: footer
                objectName: "footer"
                anchors.bottom: parent.bottom
                width: parent.width
                height: 60

                RoundedBox {
                    anchors.fill: parent
                    color: Theme.canvas
                    radius: 0
                    bottomRightRadius: 14
                }

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.border2
                }

                Row {
                    x: 24
                    width: parent.width - 48
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    UiText {
                        objectName: "summary"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - cancel.width - saveButton.width - 2 * parent.spacing
                        text: dialog.saveFailed ? "Настройките не се записаха. Опитайте отново."
                                                : dialog.edits.summary
                        size: 12
                        color: dialog.saveFailed ? Theme.errFg : Theme.muted
                        elide: Text.ElideRight
                    }

                    Btn {
                        id: cancel
                        objectName: "cancel"
                        height: 36
                        radius: 9
                        padLeft: 16
                        padRight: 16
                        text: "Отказ"
                        onClicked: dialog.close()
                    }

                    Btn {
                        id: saveButton
                        objectName: "save"
                        height: 36
                        radius: 9
                        padLeft: 18
                        padRight: 18
                        text: "Запази"
                        bg: Theme.primary
                        hoverBg: Theme.primaryHover
                        fg: "white"
                        borderColor: "transparent"
                        hoverBorderColor: "transparent"
                        onClicked: dialog.save()
                    }
                }
            }
        }
    }

    Component {
        id: fieldDelegate

        KeyField {
            required property var modelData

            objectName: "field_" + modelData.keyId
            visible: modelData.section === dialog.tab
            width: page.width // qmllint disable unqualified
            keyId: modelData.keyId
            label: modelData.label
            logo: modelData.logo
            logoColor: modelData.logoColor
            placeholder: modelData.placeholder
            hint: modelData.hint
            withModels: modelData.withModels
            settings: dialog.edits // qmllint disable unqualified
        }
    }
}
