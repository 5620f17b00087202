import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The strip above the editor: what the open script is and whether it can be
// changed, the state of its checks, and every action on it.
Rectangle {
    id: bar

    // The script view whose state the bar shows and changes.
    required property Item view

    readonly property var info: view.info
    readonly property bool sessionCopy: view.sessionCopy
    readonly property bool nothingOpen: sessionCopy && !RunController.scripted
    readonly property bool isMethod: !sessionCopy && info.isFunctions !== true && info.isTask !== true
    readonly property bool runnable: view.errorCount === 0 && info.schemaOnly !== true
    readonly property bool ready: view.errorCount === 0 && !view.checkingTask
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

    component WorkButton: Btn {
        property bool able: true

        height: 32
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
            text: bar.view.errorCount > 0 ? "Грешки: " + bar.view.errorCount
                                          : bar.view.warningCount > 0 ? "Предупреждения: " + bar.view.warningCount
                                                                      : "✓ Без грешки"
            fg: bar.view.errorCount > 0 ? Theme.errFg : bar.view.warningCount > 0 ? Theme.warnFg : Theme.okFg
            color: bar.view.errorCount > 0 ? Theme.errBg : bar.view.warningCount > 0 ? Theme.warnBg : Theme.okBg
        }

        Segmented {
            objectName: "paneSwitch"
            visible: bar.isMethod
            anchors.verticalCenter: parent.verticalCenter
            options: [{value: "text", label: "Текст"}, {value: "schema", label: "Схема"}]
            current: bar.view.pane
            onSelected: value => bar.view.pane = value
        }

        WorkButton {
            objectName: "newResearch"
            visible: bar.isMethod
            able: bar.runnable
            icon: "play_arrow"
            text: "Ново изследване"
            tip: bar.info.schemaOnly === true ? "Само схема: " + String(bar.info.schemaReason ?? "")
                                              : "Ново изследване по този метод"
            onClicked: bar.view.newResearch(bar.view.scriptId)
        }

        WorkButton {
            objectName: "checkTask"
            visible: !bar.sessionCopy && bar.info.isTask === true
            able: bar.ready
            icon: "check_circle"
            text: bar.view.checkingTask ? "Проверявам…" : "Провери"
            tip: bar.view.errorCount > 0 ? "Първо поправете грешките в задачата"
                                         : "Оценява началната версия върху входовете за обучение и за тест"
            onClicked: bar.view.checkTask()
        }

        Btn {
            objectName: "copy"
            visible: !bar.sessionCopy
            height: 32
            icon: "content_copy"
            text: "Копие"
            tip: bar.info.builtin === true ? "Собствено копие, което може да се променя; замества вградения в списъка"
                                           : "Копие на скрипта"
            onClicked: bar.view.openScript(ScriptStore.createCopy(bar.view.scriptId))
        }

        Btn {
            objectName: "openInLibrary"
            visible: bar.sessionCopy && RunController.scripted && ScriptStore.contains(RunController.scriptSource)
            height: 32
            icon: "open_in_new"
            text: "Отвори в библиотеката"
            onClicked: bar.view.openScript(RunController.scriptSource)
        }

        Btn {
            id: versionsButton
            objectName: "versionsButton"
            visible: !bar.view.readOnly && (bar.info.versions ?? 0) > 0
            height: 32
            icon: "history"
            text: "Версии"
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
                onAboutToShow: rows = ScriptStore.versions(bar.view.scriptId)
                onClosed: rows = []

                background: Rectangle {
                    radius: 10
                    color: Theme.surface
                    border.color: Theme.border
                }

                contentItem: Column {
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
                                    ScriptStore.restore(bar.view.scriptId, versionRow.modelData.index)
                                    versions.close()
                                    bar.view.load()
                                }
                            }
                        }
                    }
                }
            }
        }

        Btn {
            objectName: "delete"
            visible: !bar.view.readOnly
            height: 32
            icon: "delete"
            text: bar.view.confirmDelete ? "Наистина ли?" : ""
            fg: Theme.danger
            bg: bar.view.confirmDelete ? Theme.errBg : Theme.surface
            padRight: bar.view.confirmDelete ? 12 : 10
            tip: "Изтрий скрипта"
            onClicked: {
                if (!bar.view.confirmDelete) {
                    bar.view.confirmDelete = true
                    return
                }
                ScriptStore.remove(bar.view.scriptId)
                bar.view.openScript("")
            }
        }
    }

    Column {
        objectName: "titleColumn"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, actions.x - 8 - x)
        spacing: 1

        UiText {
            objectName: "title"
            width: parent.width
            text: bar.title
            size: 14
            weight: Font.DemiBold
            elide: Text.ElideRight
        }

        UiText {
            objectName: "subline"
            width: parent.width
            text: bar.subline
            size: 11.5
            color: Theme.muted
            elide: Text.ElideRight
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border2
    }
}
