import QtQuick
import QtQuick.Controls.Basic
import Velmora

// A compact drop-down of the four language-model providers with the state of
// each one's key. The owner holds the choice: it sets `value` and answers
// `picked`. A provider without a key is listed but cannot be chosen.
Item {
    id: picker

    property string value
    readonly property var providers: [
        { id: "claude", name: "Claude", logo: "C", color: "#C2410C" },
        { id: "openai", name: "OpenAI", logo: "AI", color: "#10A37F" },
        { id: "deepseek", name: "DeepSeek", logo: "DS", color: "#4D6BFE" },
        { id: "kimi", name: "Kimi", logo: "K", color: "#0E8F8F" }
    ]
    // Key id to key state ("ok", "err", "checking", "unchecked", "none").
    readonly property var keyStates: SettingsController.keyStates
    readonly property var currentInfo: providers.find(p => p.id === value)
                                       ?? { id: "", name: "Изберете", logo: "?", color: Theme.muted }
    property alias popup: popup

    // The row the arrow keys point at while the list is open (-1: none).
    property int highlight: -1
    // The list opens above the box where it does not fit under it (DropSide).
    property bool opensUp: false

    signal picked(string id)

    function usableAt(index) {
        return index >= 0 && index < providers.length && stateOf(providers[index].id) !== "none"
    }

    // The next row that can be picked from `from` in `direction`; `from` when there is none.
    function step(from, direction) {
        for (let i = from + direction; i >= 0 && i < providers.length; i += direction) {
            if (usableAt(i))
                return i
        }
        return from
    }

    function openList() {
        const at = providers.findIndex(p => p.id === value)
        highlight = usableAt(at) ? at : step(-1, 1)
        popup.open()
    }

    // Tab reaches the box; Space, Enter or ↓ open the list, the arrows move
    // in it, Space or Enter pick and Escape closes it.
    activeFocusOnTab: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: "Доставчик: " + currentInfo.name
    Accessible.focusable: true
    Accessible.onPressAction: openList()
    Keys.onPressed: event => {
        const pick = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        if (!popup.visible) {
            if (pick || event.key === Qt.Key_Down) {
                event.accepted = true
                openList()
            }
            return
        }
        if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
            event.accepted = true
            highlight = step(highlight, event.key === Qt.Key_Down ? 1 : -1)
        } else if (pick) {
            event.accepted = true
            if (usableAt(highlight))
                picked(providers[highlight].id)
            popup.close()
        } else if (event.key === Qt.Key_Escape) {
            event.accepted = true
            popup.close()
        } else if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab) {
            popup.close()
        }
    }

    function stateOf(id) {
        return keyStates[id] ?? "none"
    }

    function stateText(id) {
        switch (stateOf(id)) {
        case "ok":
            return "ключът работи"
        case "err":
            return "ключът не работи"
        case "checking":
            return "проверява се…"
        case "none":
            return "няма ключ"
        default:
            return "ключът не е проверен"
        }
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
            x: 10
            width: parent.width - 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Logo {
                objectName: "logo"
                info: picker.currentInfo
            }

            UiText {
                objectName: "name"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 22 - chevron.width - 2 * parent.spacing
                text: picker.currentInfo.name
                size: 13
                weight: Font.Medium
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
            onClicked: popup.visible ? popup.close() : picker.openList()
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
        width: Math.max(picker.width, 240)
        padding: 4
        onAboutToShow: picker.opensUp = DropSide.place(picker, implicitHeight, 4, 8).up
        // A press on the box itself toggles the list through the box's click.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent

        background: Rectangle {
            radius: 10
            color: Theme.surface
            border.width: 1
            border.color: Theme.border
        }

        contentItem: Column { // qmllint disable deferred-property-id
            Repeater {
                model: picker.providers

                Rectangle {
                    id: row

                    required property var modelData
                    required property int index
                    readonly property string keyState: picker.stateOf(modelData.id) // qmllint disable unqualified
                    readonly property bool usable: keyState !== "none"
                    readonly property bool on: modelData.id === picker.value

                    objectName: "row_" + modelData.id
                    width: popup.availableWidth // qmllint disable unqualified
                    height: 44
                    radius: 7
                    color: on ? Theme.selectedSoft
                       : usable && (rowMouse.containsMouse || picker.highlight === index) ? Theme.hoverSoft // qmllint disable unqualified
                       : "transparent"
                    // Where the arrow keys are.
                    border.width: picker.highlight === index ? 1 : 0 // qmllint disable unqualified
                    border.color: Theme.primarySoft
                    opacity: usable ? 1 : 0.5

                    Row {
                        x: 10
                        width: parent.width - 20
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10

                        Logo {
                            info: row.modelData
                        }

                        Column {
                            width: parent.width - 22 - check.width - 2 * parent.spacing
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 1

                            UiText {
                                width: parent.width
                                text: row.modelData.name
                                size: 13
                                weight: row.on ? Font.DemiBold : Font.Medium
                                elide: Text.ElideRight
                            }

                            UiText {
                                objectName: "stateText"
                                width: parent.width
                                text: picker.stateText(row.modelData.id) // qmllint disable unqualified
                                size: 11.5
                                color: row.keyState === "err" ? Theme.warnFg : Theme.muted2
                                elide: Text.ElideRight
                            }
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
                        objectName: "rowMouse"
                        anchors.fill: parent
                        enabled: row.usable
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            picker.picked(row.modelData.id) // qmllint disable unqualified
                            popup.close()
                        }
                    }
                }
            }
        }
    }

    component Logo: Rectangle {
        property var info

        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 6
        color: info.color

        UiText {
            anchors.centerIn: parent
            text: parent.info.logo
            color: "white"
            size: 9.5
            weight: Font.Bold
        }
    }
}
