import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A drop-down of one provider's models with a search. It shows and sets the
// provider's main model, or its fast model (`fast`), or, in `local` mode, only
// reports the choice through `picked` and leaves the settings alone.
Item {
    id: picker

    property string provider
    property bool fast: false
    property bool local: false
    property string value
    // Where the lists and choices live: SettingsController, or the settings
    // dialog's draft of it.
    property var settings: SettingsController
    // The search text as typed.
    property string query

    readonly property var all: settings.modelLists[provider] ?? []
    readonly property var status: settings.modelStatus[provider] ?? ({})
    readonly property bool live: status.live === true
    readonly property bool loading: status.loading === true
    readonly property string error: status.error ?? ""
    readonly property string current: {
        if (local)
            return value
        const chosen = fast ? settings.fastModels : settings.selectedModels
        return chosen[provider] ?? ""
    }
    readonly property var currentInfo: {
        const found = all.find(m => m.id === current)
        if (found)
            return found
        if (current === "")
            return { id: "", note: "ползва се основният модел", context: "" }
        return { id: current, note: live ? "няма го в списъка на доставчика" : "", context: "" }
    }
    readonly property var filtered: {
        if (query === "")
            return all
        const needle = query.toLowerCase()
        return all.filter(m => m.id.includes(needle) || (m.note ?? "").toLowerCase().includes(needle))
    }
    readonly property string statusText: {
        if (loading)
            return "Зарежда от API…"
        if (live)
            return all.length + " модела · от API на доставчика"
        return error === "" ? "Резервен списък" : "Резервен списък · " + error
    }
    readonly property color statusColor: !live && error !== "" ? Theme.warnFg : Theme.muted
    property alias popup: popup

    // The row the arrow keys point at while the list is open.
    property int highlight: 0
    // The list was opened from the keyboard: the focus comes back here.
    property bool openedByKeys: false
    // Where the list opened (DropSide): above the box, and the height it
    // has there.
    property bool opensUp: false
    property real room: Infinity

    signal picked(string id)

    function moveHighlight(delta) {
        highlight = Math.max(0, Math.min(filtered.length - 1, highlight + delta))
        list.positionViewAtIndex(highlight, ListView.Contain)
    }

    function chooseHighlighted() {
        if (highlight >= 0 && highlight < filtered.length)
            choose(filtered[highlight].id)
        popup.close()
    }

    // Tab reaches the box; Space, Enter or ↓ open the list with its search
    // field, where the arrows move, Enter chooses and Escape closes.
    activeFocusOnTab: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: (fast ? "Бърз модел: " : "Модел: ") + (current !== "" ? current : currentInfo.note)
    Accessible.focusable: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                || event.key === Qt.Key_Down) {
            event.accepted = true
            openedByKeys = true
            popup.open()
        }
    }
    onQueryChanged: highlight = 0

    function choose(id) {
        if (local)
            picked(id)
        else if (fast)
            settings.selectFastModel(provider, id)
        else
            settings.selectModel(provider, id)
    }

    implicitHeight: 38

    Rectangle {
        id: box
        objectName: "box"
        anchors.fill: parent
        radius: 9
        color: Theme.surface
        border.width: 1
        border.color: popup.visible || boxMouse.containsMouse ? Theme.primarySoft : Theme.border

        Row {
            id: boxRow
            readonly property real room: box.width - 12 - 10 - chevron.width - 2 * spacing
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            UiText {
                id: label
                objectName: "label"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(Math.ceil(implicitWidth), Math.max(0, boxRow.room))
                text: picker.current !== "" ? picker.current : "същият"
                monospace: picker.current !== ""
                size: 13
                weight: Font.Medium
                elide: Text.ElideRight
            }

            UiText {
                objectName: "note"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, boxRow.room - label.width)
                text: picker.currentInfo.note ?? ""
                size: 11.5
                color: Theme.muted2
                elide: Text.ElideRight
            }

            Icon {
                id: chevron
                objectName: "chevron"
                anchors.verticalCenter: parent.verticalCenter
                name: popup.visible ? "expand_less" : "expand_more"
                size: 19
                color: Theme.muted
            }
        }

        MouseArea {
            id: boxMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                picker.openedByKeys = false
                popup.visible ? popup.close() : popup.open()
            }
        }

        FocusRing {
            target: picker
            targetRadius: box.radius
        }
    }

    Popup {
        id: popup
        objectName: "popup"
        y: picker.opensUp ? -height - 4 : picker.height + 4
        width: picker.width
        padding: 0
        focus: true
        // A press on the box itself toggles the list through the box's click.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        onAboutToShow: {
            picker.query = ""
            search.text = ""
            const at = picker.filtered.findIndex(m => m.id === picker.current)
            picker.highlight = Math.max(0, at)
            const side = DropSide.place(picker, list.fullHeight + list.around, 4, 8)
            picker.opensUp = side.up
            picker.room = side.room
        }
        onClosed: {
            if (picker.openedByKeys)
                picker.forceActiveFocus(Qt.TabFocusReason)
            picker.openedByKeys = false
        }
        onOpened: {
            search.forceActiveFocus()
            if (!picker.live)
                picker.settings.loadModels(picker.provider)
        }

        background: Rectangle {
            radius: 10
            color: Theme.surface
        }

        contentItem: Item { // qmllint disable deferred-property-id
            implicitHeight: content.implicitHeight

            Column {
                id: content
                width: parent.width

                Item {
                    width: parent.width
                    height: 40

                    Icon {
                        id: searchIcon
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        name: "search"
                        size: 17
                        color: Theme.muted2
                    }

                    TextField {
                        id: search
                        objectName: "search"
                        anchors.left: searchIcon.right
                        anchors.leftMargin: 8
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        background: null
                        padding: 0
                        placeholderText: "Търси модел…"
                        Accessible.name: "Търсене на модел"
                        placeholderTextColor: Theme.placeholder
                        color: Theme.text
                        selectionColor: Theme.selected
                        selectedTextColor: Theme.text
                        font.family: Theme.font
                        font.pointSize: 13 * Theme.pt
                        onTextEdited: picker.query = text
                        Keys.onDownPressed: event => {
                            event.accepted = true
                            picker.moveHighlight(1)
                        }
                        Keys.onUpPressed: event => {
                            event.accepted = true
                            picker.moveHighlight(-1)
                        }
                        Keys.onReturnPressed: event => {
                            event.accepted = true
                            picker.chooseHighlighted()
                        }
                        Keys.onEnterPressed: event => {
                            event.accepted = true
                            picker.chooseHighlighted()
                        }
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 1
                        color: Theme.divider
                    }
                }

                ListView {
                    id: list
                    objectName: "list"

                    readonly property real fullHeight: Math.min(220, picker.filtered.length * 46 + 8)
                    // The search field and the footer around the list.
                    readonly property real around: 80

                    width: parent.width
                    // In a short window the list gives up rows, down to one.
                    height: Math.min(fullHeight, Math.max(54, picker.room - around))
                    topMargin: 4
                    bottomMargin: 4
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: picker.filtered
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Item {
                        id: row

                        required property var modelData
                        required property int index
                        readonly property bool on: modelData.id === picker.current
                        readonly property bool pointed: index === picker.highlight // qmllint disable unqualified

                        objectName: "row_" + modelData.id
                        width: list.width // qmllint disable unqualified
                        height: 46

                        Rectangle {
                            objectName: "rowFill"
                            x: 4
                            width: parent.width - 8
                            height: parent.height
                            radius: 7
                            color: row.on ? Theme.selectedSoft : rowMouse.containsMouse || row.pointed ? Theme.hoverSoft
                                                                                                        : "transparent"
                            // Where the arrow keys are.
                            border.width: row.pointed ? 1 : 0
                            border.color: Theme.primarySoft

                            Row {
                                x: 10
                                width: parent.width - 20
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 10

                                Column {
                                    width: parent.width - context.width - check.width - 2 * parent.spacing
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 1

                                    UiText {
                                        width: parent.width
                                        text: row.modelData.id
                                        monospace: true
                                        size: 12.5
                                        weight: row.on ? Font.DemiBold : Font.Medium
                                        elide: Text.ElideRight
                                    }

                                    UiText {
                                        width: parent.width
                                        visible: text !== ""
                                        text: row.modelData.note ?? ""
                                        size: 11.5
                                        color: Theme.muted2
                                        elide: Text.ElideRight
                                    }
                                }

                                UiText {
                                    id: context
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: row.modelData.context ?? ""
                                    size: 11
                                    color: Theme.muted
                                    tabular: true
                                }

                                Icon {
                                    id: check
                                    objectName: "check"
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: row.on ? "check" : ""
                                    size: 17
                                    color: Theme.primary
                                }
                            }

                            MouseArea {
                                id: rowMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    picker.choose(row.modelData.id) // qmllint disable unqualified
                                    popup.close()
                                }
                            }
                        }
                    }
                }

                Item {
                    objectName: "empty"
                    visible: picker.filtered.length === 0
                    width: parent.width
                    height: emptyText.implicitHeight + 28

                    UiText {
                        id: emptyText
                        anchors.centerIn: parent
                        text: "Няма модел с това име"
                        size: 12.5
                        color: Theme.muted2
                    }
                }

                Item {
                    objectName: "footer"
                    width: parent.width
                    height: 40

                    RoundedBox {
                        anchors.fill: parent
                        color: Theme.canvas
                        radius: 10
                        topLeftRadius: 0
                        topRightRadius: 0
                    }

                    Rectangle {
                        width: parent.width
                        height: 1
                        color: Theme.divider
                    }

                    Row {
                        id: footerRow
                        x: 10
                        width: parent.width - 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6

                        Icon {
                            id: spinner
                            objectName: "spinner"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: picker.loading
                            name: "progress_activity"
                            size: 14
                            color: Theme.primary
                            spinning: visible
                        }

                        UiText {
                            objectName: "status"
                            anchors.verticalCenter: parent.verticalCenter
                            width: footerRow.width - (spinner.visible ? spinner.width + footerRow.spacing : 0)
                                   - (same.visible ? same.width + footerRow.spacing : 0)
                                   - reload.width - footerRow.spacing
                            text: picker.statusText
                            color: picker.statusColor
                            size: 11.5
                            elide: Text.ElideRight
                        }

                        FooterButton {
                            id: same
                            objectName: "sameButton"
                            visible: picker.fast && !picker.local && picker.current !== ""
                            icon: "close"
                            text: "Същият като основния"
                            onClicked: {
                                picker.choose("")
                                popup.close()
                            }
                        }

                        FooterButton {
                            id: reload
                            objectName: "reloadButton"
                            icon: "refresh"
                            text: "Обнови"
                            onClicked: picker.settings.loadModels(picker.provider)
                        }
                    }
                }
            }

            // Drawn over the content, so the footer's fill does not cover it.
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: Theme.border
            }
        }
    }

    component FooterButton: Btn {
        anchors.verticalCenter: parent.verticalCenter
        height: 26
        radius: 6
        padLeft: 6
        padRight: 8
        spacing: 4
        iconSize: 15
        fontSize: 11.5
        fg: Theme.primary
        bg: "transparent"
        hoverBg: Qt.rgba(43 / 255, 87 / 255, 151 / 255, 0.1)
        borderColor: "transparent"
        hoverBorderColor: "transparent"
    }
}
