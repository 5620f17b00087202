import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The strip above the editor: what the open script is and whether it can be
// changed, the state of its checks, and every action on it.
Rectangle {
    id: bar

    // What the script view has open and the state of its checks.
    required property string scriptId
    required property var info
    required property bool sessionCopy
    required property bool readOnly
    required property int errorCount
    required property int warningCount
    // The checks of the open script are still on their way.
    required property bool checking
    required property bool checkingTask
    required property bool confirmDelete
    required property string pane

    readonly property bool nothingOpen: sessionCopy && !RunController.scripted
    readonly property bool isMethod: !sessionCopy && info.isFunctions !== true && info.isTask !== true
    readonly property bool runnable: errorCount === 0 && info.schemaOnly !== true
    readonly property bool ready: errorCount === 0 && !checkingTask
    readonly property string title: nothingOpen ? "Няма отворен скрипт"
                                                : sessionCopy ? RunController.methodName : String(info.name ?? "")
    readonly property string subline: {
        if (nothingOpen)
            return "Изберете скрипт отляво или създайте нов"
        if (sessionCopy)
            return "Копието, с което работи това изследване — не се променя"
        let line = String(info.library ?? "")
        if (info.version)
            line += " · версия " + info.version
        line += info.builtin === true ? " · вграден, само за четене" : " · записва се сам"
        if (info.schemaOnly === true)
            line += " · само схема"
        return line
    }

    // When the actions at full length would leave the title less room than
    // this, the buttons show their icons alone (each label moves to its
    // tooltip): the name stays readable and no action runs over the list.
    readonly property real titleRoom: 160
    readonly property real fullActionsWidth: {
        let total = 0
        let shown = 0
        for (let i = 0; i < actions.children.length; ++i) {
            const item = actions.children[i]
            if (!item.visible)
                continue
            total += item.fullWidth !== undefined ? item.fullWidth : item.implicitWidth
            ++shown
        }
        return total + Math.max(0, shown - 1) * actions.spacing
    }
    readonly property bool compact: width - 16 - 8 - fullActionsWidth - actions.anchors.rightMargin < titleRoom

    // What the bar asks of the script view.
    signal paneChosen(string pane)
    signal newResearch(string scriptId)
    signal checkTaskRequested()
    signal openRequested(string scriptId)
    signal reloadRequested()
    signal deleteArmed()

    // A button that gives up its label when the bar is short of room.
    component ActionButton: Btn {
        id: action

        required property bool compact
        property string label
        property string fullTip
        // Its width with the label, whether the label shows or not.
        readonly property real fullWidth: padLeft + iconSize + spacing + Math.ceil(measure.implicitWidth) + 14

        text: compact ? "" : label
        tip: compact && fullTip === "" ? label : fullTip
        padRight: compact ? padLeft : 14
        height: 32

        UiText {
            id: measure
            visible: false
            text: action.label
            size: action.fontSize
            weight: action.weight
        }
    }

    component WorkButton: ActionButton {
        property bool able: true

        interactive: able
        bg: able ? Theme.primary : Theme.tabTrack
        hoverBg: able ? Theme.primaryHover : Theme.tabTrack
        fg: able ? "white" : Theme.faint
        borderColor: "transparent"
        hoverBorderColor: "transparent"
    }

    height: 50
    color: Theme.surface

    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Tag {
            objectName: "statusTag"
            visible: !bar.sessionCopy
            anchors.verticalCenter: parent.verticalCenter
            fontSize: 11.5
            padX: 9
            padY: 3
            text: bar.checking ? "Проверява се…"
                  : bar.errorCount > 0 ? "Грешки: " + bar.errorCount
                  : bar.warningCount > 0 ? "Предупреждения: " + bar.warningCount
                  : "✓ Без грешки"
            fg: bar.checking ? Theme.text3
                : bar.errorCount > 0 ? Theme.errFg
                : bar.warningCount > 0 ? Theme.warnFg
                : Theme.okFg
            color: bar.checking ? Theme.canvas
                   : bar.errorCount > 0 ? Theme.errBg
                   : bar.warningCount > 0 ? Theme.warnBg
                   : Theme.okBg
        }

        Segmented {
            objectName: "paneSwitch"
            visible: bar.isMethod
            anchors.verticalCenter: parent.verticalCenter
            options: [{value: "text", label: "Текст"}, {value: "schema", label: "Схема"}]
            current: bar.pane
            onSelected: value => bar.paneChosen(value)
        }

        WorkButton {
            objectName: "newResearch"
            compact: bar.compact
            visible: bar.isMethod
            able: bar.runnable
            icon: "play_arrow"
            label: "Ново изследване"
            fullTip: bar.info.schemaOnly === true ? "Само схема: " + String(bar.info.schemaReason ?? "")
                                                  : "Ново изследване по този метод"
            onClicked: bar.newResearch(bar.scriptId)
        }

        WorkButton {
            objectName: "checkTask"
            compact: bar.compact
            visible: !bar.sessionCopy && bar.info.isTask === true
            able: bar.ready
            icon: "check_circle"
            label: bar.checkingTask ? "Проверявам…" : "Провери"
            fullTip: bar.errorCount > 0 ? "Първо поправете грешките в задачата"
                                        : "Оценява началната версия върху входовете за обучение и за тест"
            onClicked: bar.checkTaskRequested()
        }

        ActionButton {
            objectName: "copy"
            compact: bar.compact
            visible: !bar.sessionCopy
            icon: "content_copy"
            label: "Копие"
            fullTip: bar.info.builtin === true ? "Собствено копие, което може да се променя; замества вградения в списъка"
                                               : "Копие на скрипта"
            onClicked: bar.openRequested(ScriptStore.createCopy(bar.scriptId))
        }

        ActionButton {
            objectName: "openInLibrary"
            compact: bar.compact
            visible: bar.sessionCopy && RunController.scripted && ScriptStore.contains(RunController.scriptSource)
            icon: "open_in_new"
            label: "Отвори в библиотеката"
            onClicked: bar.openRequested(RunController.scriptSource)
        }

        ActionButton {
            id: versionsButton
            objectName: "versionsButton"
            compact: bar.compact
            visible: !bar.readOnly && (bar.info.versions ?? 0) > 0
            icon: "history"
            label: "Версии"
            onClicked: versions.opened ? versions.close() : versions.open()

            Popup {
                id: versions
                objectName: "versions"

                property var rows: []

                y: versionsButton.height + 4
                x: versionsButton.width - width
                width: 280
                padding: 4
                closePolicy: Popup.CloseOnPressOutsideParent | Popup.CloseOnEscape
                onAboutToShow: rows = ScriptStore.versions(bar.scriptId)
                onClosed: rows = []

                background: Rectangle {
                    radius: 10
                    color: Theme.surface
                    border.color: Theme.border
                }

                contentItem: Column { // qmllint disable deferred-property-id
                    UiText {
                        text: "ПО-СТАРИ ВЕРСИИ"
                        size: 10.5
                        weight: Font.DemiBold
                        color: Theme.muted
                        leftPadding: 10
                        topPadding: 8
                        bottomPadding: 4
                    }

                    Repeater {
                        model: versions.rows

                        Rectangle {
                            id: versionRow

                            required property var modelData

                            objectName: "versionRow"
                            width: 272
                            height: 34
                            radius: 7
                            color: versionMouse.containsMouse ? Theme.hover : "transparent"

                            UiText {
                                x: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: versionRow.modelData.saved
                                size: 13
                                tabular: true
                            }

                            UiText {
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                text: versionRow.modelData.lines + " реда · върни"
                                size: 12
                                color: Theme.primary
                            }

                            MouseArea {
                                id: versionMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    ScriptStore.restore(bar.scriptId, versionRow.modelData.index) // qmllint disable unqualified
                                    versions.close()
                                    bar.reloadRequested()
                                }
                            }
                        }
                    }
                }
            }
        }

        Btn {
            objectName: "delete"
            visible: !bar.readOnly
            height: 32
            icon: "delete"
            text: bar.confirmDelete ? "Наистина ли?" : ""
            fg: Theme.danger
            bg: bar.confirmDelete ? Theme.errBg : Theme.surface
            padRight: bar.confirmDelete ? 12 : 10
            tip: "Изтрий скрипта"
            onClicked: {
                if (!bar.confirmDelete) {
                    bar.deleteArmed()
                    return
                }
                ScriptStore.remove(bar.scriptId)
                bar.openRequested("")
            }
        }
    }

    Column {
        objectName: "titleColumn"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, actions.x - 8 - x)
        spacing: 1

        ElidedText {
            objectName: "title"
            width: parent.width
            text: bar.title
            size: 14
            weight: Font.DemiBold
        }

        ElidedText {
            objectName: "subline"
            width: parent.width
            text: bar.subline
            size: 11.5
            color: Theme.muted
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border2
    }
}
