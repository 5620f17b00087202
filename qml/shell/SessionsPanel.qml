import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The left pane: the split button for a new research with its methods menu,
// and the session list with its item menu and delete confirmation. It starts
// nothing itself; the window answers its signals. Only the confirmed
// deletion calls the controller directly.
Rectangle {
    id: panel

    // The sessions under their days' headings; the controller's unless a
    // test gives its own.
    property var sessionRows: RunController.sessions
    // False while the window's script library is still being read: the
    // methods menu lists it once it has been read, or when first opened.
    property bool librariesRead: true

    signal newResearch(string scriptId)
    signal sessionPicked(string sessionId)
    signal newScript()
    signal openScripts()
    signal viewSchema(string scriptId)

    function openMethods() {
        methods.open()
    }

    // Keys in the methods menu, as in a menu of the desktop: ↓ and Tab to the
    // next row, ↑ and Shift+Tab back, Enter or Space to pick, Escape closes.
    function menuKey(event, row) {
        const forward = event.key === Qt.Key_Down || event.key === Qt.Key_Tab
        if (forward || event.key === Qt.Key_Up || event.key === Qt.Key_Backtab) {
            event.accepted = true
            KeyRows.step(methodList, row, forward ? 1 : -1)
        } else if (row && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            event.accepted = true
            row.picked()
        }
    }

    function askDelete(id, title) {
        confirm.sessionId = id
        confirm.sessionTitle = title
        confirm.open()
    }

    color: Theme.panel

    component MethodRow: Rectangle {
        id: row

        property string icon
        property string title
        property string note
        property string badge
        property color badgeFg: Theme.errFg
        property color badgeBg: Theme.errBg
        property color accent: Theme.text

        signal picked()

        // A row of the menu's keyboard walk (KeyRows, keys in menuKey): the
        // arrows and Tab move, Enter and Space pick.
        readonly property bool keyRow: true

        width: parent ? parent.width : 0
        height: Math.max(34, texts.implicitHeight + 14)
        radius: 7
        color: mouse.containsMouse || activeFocus ? Theme.hover : "transparent"

        Icon {
            x: 9
            y: 8
            name: row.icon
            size: 17
            color: Qt.colorEqual(row.accent, Theme.text) ? Theme.muted : row.accent
        }

        Column {
            id: texts
            x: 35
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 44 - (tag.visible ? tag.width + 6 : 0)
            spacing: 1

            UiText {
                objectName: "methodTitle"
                width: parent.width
                text: row.title
                size: 13
                weight: Font.Medium
                color: row.accent
                elide: Text.ElideRight
            }

            UiText {
                objectName: "methodNote"
                visible: row.note !== ""
                width: parent.width
                text: row.note
                size: 11.5
                color: Theme.muted2
                elide: Text.ElideRight
            }
        }

        Tag {
            id: tag
            objectName: "methodBadge"
            visible: row.badge !== ""
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.badge
            fg: row.badgeFg
            color: row.badgeBg
            fontSize: 11
        }

        MouseArea {
            id: mouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.picked()
        }
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.border
    }

    Item {
        id: newBtn
        objectName: "newBtn"
        x: 12
        y: 12
        width: panel.width - 24
        height: 38

        Btn {
            objectName: "newResearchButton"
            width: newBtn.width - 39
            height: 38
            radius: 9
            topRightRadius: 0
            bottomRightRadius: 0
            icon: "add"
            iconSize: 19
            text: "Ново изследване"
            fontSize: 14
            centered: true
            bg: Theme.primary
            hoverBg: Theme.primaryHover
            fg: "white"
            borderColor: "transparent"
            hoverBorderColor: "transparent"
            onClicked: {
                methods.close()
                panel.newResearch("")
            }
        }

        Btn {
            objectName: "methodsButton"
            anchors.right: parent.right
            width: 38
            height: 38
            radius: 9
            topLeftRadius: 0
            bottomLeftRadius: 0
            icon: methods.opened ? "expand_less" : "expand_more"
            iconSize: 20
            padLeft: 9
            padRight: 9
            bg: methods.opened ? Theme.primaryHover : Theme.primary
            hoverBg: Theme.primaryHover
            fg: "white"
            borderColor: "transparent"
            hoverBorderColor: "transparent"
            tip: "Изследване по метод от библиотеките със скриптове"
            onClicked: {
                if (methods.opened) {
                    methods.close()
                } else {
                    // Opened by a key (a click leaves the focus where it was):
                    // the first row takes the keys at once.
                    methods.byKey = activeFocus
                    methods.open()
                }
            }
        }
    }

    // Under the split button; a press on the button itself is left to the
    // arrow, so that the arrow closes the menu rather than reopening it.
    Popup {
        id: methods
        objectName: "methods"

        property bool listed: panel.librariesRead
        property bool byKey: false

        parent: newBtn
        x: 0
        y: newBtn.height + 4
        width: Math.max(panel.width - 24, 300)
        height: Math.min(methodList.implicitHeight + 8, panel.height - newBtn.y - y - 12)
        padding: 4
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onAboutToShow: listed = true
        onOpened: {
            if (byKey)
                KeyRows.step(methodList, null, 1)
            byKey = false
        }

        FocusReturn {
            popup: methods
        }

        background: Rectangle {
            radius: 10
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
        }

        contentItem: Flickable { // qmllint disable deferred-property-id
            id: methodScroll
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: width
            contentHeight: methodList.implicitHeight
            ScrollBar.vertical: ScrollBar {}
            // The keys of the rows come here; a menu opened by the mouse
            // takes them too: ↓ goes to its first row.
            focus: true
            Keys.onPressed: event => {
                const item = methodScroll.Window.activeFocusItem
                panel.menuKey(event, item && item["keyRow"] === true ? item : null)
            }

            FocusFollower {
                flickable: methodScroll
            }

            Column {
                id: methodList
                objectName: "methodList"
                width: parent.width

                MethodRow {
                    objectName: "builtInMethod"
                    icon: "hub"
                    title: "AI co-scientist"
                    note: "вградените агенти"
                    onPicked: {
                        methods.close()
                        panel.newResearch("")
                    }
                }

                Repeater {
                    model: methods.listed ? ScriptStore.methods : []

                    Column {
                        id: library

                        required property var modelData

                        width: methodList.width // qmllint disable unqualified

                        UiText {
                            objectName: "libraryHeading"
                            text: library.modelData.name.toUpperCase()
                            size: 10.5
                            weight: Font.DemiBold
                            color: Theme.muted
                            font.letterSpacing: 0.66
                            leftPadding: 10
                            topPadding: 10
                            bottomPadding: 4
                        }

                        Repeater {
                            model: library.modelData.scripts

                            MethodRow {
                                required property var modelData
                                readonly property bool hasErrors: modelData.errors > 0
                                readonly property bool schemaOnly: modelData.schemaOnly === true

                                objectName: "method_" + modelData.id
                                icon: "account_tree"
                                title: modelData.name
                                note: modelData.description ?? ""
                                badge: hasErrors ? "грешки" : (schemaOnly ? "само схема" : "")
                                badgeFg: hasErrors ? Theme.errFg : Theme.muted
                                badgeBg: hasErrors ? Theme.errBg : Theme.tabTrack
                                accent: !hasErrors && schemaOnly ? Theme.muted : Theme.text
                                onPicked: {
                                    methods.close() // qmllint disable unqualified
                                    if (schemaOnly)
                                        panel.viewSchema(modelData.id)
                                    else
                                        panel.newResearch(modelData.id)
                                }
                            }
                        }
                    }
                }

                Item {
                    width: methodList.width
                    height: 9

                    Rectangle {
                        x: 6
                        y: 4
                        width: parent.width - 12
                        height: 1
                        color: Theme.border2
                    }
                }

                MethodRow {
                    objectName: "newScriptRow"
                    icon: "add"
                    title: "Нов скрипт"
                    note: "нов метод в „Моите скриптове“"
                    accent: Theme.primary
                    onPicked: {
                        methods.close()
                        panel.newScript()
                    }
                }

                MethodRow {
                    objectName: "librariesRow"
                    icon: "code"
                    title: "Библиотеки със скриптове"
                    note: "преглед и редакция"
                    onPicked: {
                        methods.close()
                        panel.openScripts()
                    }
                }
            }
        }
    }

    SessionList {
        id: sessionList
        objectName: "sessionList"
        y: newBtn.y + newBtn.height + 12
        width: panel.width - 1
        height: panel.height - y
        rows: panel.sessionRows
        menuSessionId: menu.opened ? menu.sessionId : ""
        onPicked: id => panel.sessionPicked(id)
        onDeleteRequested: (id, title) => panel.askDelete(id, title)
        onMenuRequested: (id, title, button) => {
            menu.sessionId = id
            menu.sessionTitle = title
            // Opened by a key (a click leaves the focus where it was): its
            // entry takes the keys at once.
            menu.keyed = button.activeFocus
            const at = button.mapToItem(panel, 0, button.height + 4)
            menu.x = Math.min(at.x, panel.width - menu.width - 8)
            // Above the button where the window ends under it.
            const up = DropSide.place(button, menu.implicitHeight, 4, 8).up
            menu.y = up ? at.y - button.height - 8 - menu.implicitHeight : at.y
            menu.open()
        }
    }

    Popup {
        id: menu
        objectName: "menu"

        property string sessionId
        property string sessionTitle
        // Its entry is chosen by the keys: shown as under the pointer, and
        // Enter or Space acts on it.
        property bool keyed: false

        function act() {
            menu.close()
            panel.askDelete(menu.sessionId, menu.sessionTitle)
        }

        FocusReturn {
            popup: menu
        }

        width: 180
        padding: 4
        modal: false
        focus: true

        background: Rectangle {
            radius: 10
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
        }

        contentItem: Rectangle { // qmllint disable deferred-property-id
            objectName: "deleteItem"
            implicitHeight: 34
            radius: 7
            color: deleteMouse.containsMouse || menu.keyed ? Theme.errBg : "transparent"
            focus: true
            Keys.onPressed: event => {
                switch (event.key) {
                case Qt.Key_Down:
                case Qt.Key_Up:
                case Qt.Key_Tab:
                case Qt.Key_Backtab:
                    menu.keyed = true
                    break
                case Qt.Key_Return:
                case Qt.Key_Enter:
                case Qt.Key_Space:
                    if (menu.keyed)
                        menu.act()
                    break
                default:
                    return
                }
                event.accepted = true
            }

            Row {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 9

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "delete"
                    size: 17
                    color: Theme.danger
                }

                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Изтрий"
                    size: 13
                    weight: Font.Medium
                    color: Theme.danger
                }
            }

            MouseArea {
                id: deleteMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: menu.act()
            }
        }
    }

    DeleteConfirmation {
        id: confirm
        objectName: "confirm"
    }
}
