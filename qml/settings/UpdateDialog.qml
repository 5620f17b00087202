import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Velmora

// Announces a newer version with its notes; on the user's word Updater
// downloads and verifies it. Where the system opens installers, the installer
// starts and the program quits; elsewhere the verified file is kept and the
// dialog says where it lies, and nothing downloaded is ever opened.
Popup {
    id: dialog

    readonly property bool busy: Updater.state === Updater.Downloading
    readonly property bool failed: Updater.state === Updater.Error
    // A verified download kept for the user (systems that open no installers).
    readonly property bool saved: Updater.state === Updater.Saved
    readonly property bool opensInstaller: Updater.opensInstaller ?? true

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(520, parent ? parent.width - 48 : 520)
    padding: 0
    modal: true
    focus: true
    closePolicy: busy ? Popup.NoAutoClose : Popup.CloseOnEscape

    // The keys start on the first button.
    onOpened: first.forceActiveFocus(Qt.TabFocusReason)

    FocusReturn {
        popup: dialog
    }

    // Whatever closed it, a run ends and a kept update stays on offer.
    onClosed: {
        if (!busy)
            Updater.later()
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

    contentItem: Column { // qmllint disable deferred-property-id
        Item {
            objectName: "header"
            width: parent.width
            height: 56

            Row {
                x: 20
                width: parent.width - 32
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                Rectangle {
                    width: 32
                    height: 32
                    radius: 8
                    color: Theme.selected

                    Icon {
                        anchors.centerIn: parent
                        name: "system_update_alt"
                        size: 19
                        color: Theme.primary
                    }
                }

                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 32 - parent.spacing
                    text: "Нова версия на Velmora"
                    size: 15
                    weight: Font.DemiBold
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

        Column {
            id: body
            objectName: "body"
            x: 20
            width: parent.width - 40
            topPadding: 18
            bottomPadding: 18
            spacing: 14

            Row {
                objectName: "versions"
                spacing: 28

                Column {
                    spacing: 2

                    UiText {
                        text: "Текуща версия"
                        size: 11.5
                        color: Theme.muted
                    }

                    UiText {
                        objectName: "currentVersion"
                        text: Updater.currentVersion
                        size: 14
                        weight: Font.DemiBold
                        tabular: true
                    }
                }

                Column {
                    spacing: 2

                    UiText {
                        text: "Нова версия"
                        size: 11.5
                        color: Theme.muted
                    }

                    UiText {
                        objectName: "newVersion"
                        text: Updater.newVersion
                        size: 14
                        weight: Font.DemiBold
                        tabular: true
                        color: Theme.primary
                    }
                }
            }

            Column {
                objectName: "notes"
                visible: Updater.notes !== ""
                width: parent.width
                spacing: 6

                UiText {
                    text: "НОВОСТИ"
                    size: 11.5
                    weight: Font.DemiBold
                    color: Theme.muted
                    font.letterSpacing: 0.69
                }

                MathText {
                    objectName: "notesText"
                    width: parent.width
                    source: Updater.notes
                    size: 13
                }
            }

            Column {
                objectName: "progress"
                visible: dialog.busy
                width: parent.width
                spacing: 6

                Rectangle {
                    objectName: "track"
                    width: parent.width
                    height: 6
                    radius: 3
                    color: Theme.track

                    Rectangle {
                        objectName: "fill"
                        width: parent.width * Math.max(0, Math.min(1, Updater.progress))
                        height: parent.height
                        radius: 3
                        color: Theme.primary
                    }
                }

                UiText {
                    objectName: "progressText"
                    text: Updater.progressText
                    size: 12
                    color: Theme.muted
                    tabular: true
                }
            }

            UiText {
                objectName: "error"
                visible: dialog.failed
                width: parent.width
                text: Updater.message
                size: 12.5
                color: Theme.danger
                wrapMode: Text.WordWrap
            }

            Column {
                objectName: "saved"
                visible: dialog.saved
                width: parent.width
                spacing: 6

                Row {
                    spacing: 6

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "check_circle"
                        size: 17
                        color: Theme.okFg
                    }

                    UiText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Изтеглено и проверено. Файлът е запазен в:"
                        size: 12.5
                        weight: Font.Medium
                        color: Theme.okFg
                    }
                }

                Rectangle {
                    width: parent.width
                    height: savedPath.implicitHeight + 20
                    radius: 9
                    color: Theme.panel
                    border.width: 1
                    border.color: Theme.border

                    // Selectable, so the path can be copied.
                    TextEdit {
                        id: savedPath
                        objectName: "savedPath"
                        x: 12
                        y: 10
                        width: parent.width - 24
                        text: Updater.savedPath ?? ""
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                        textFormat: TextEdit.PlainText
                        color: Theme.text2
                        selectionColor: Theme.selected
                        selectedTextColor: Theme.text
                        font.family: Theme.mono
                        font.pointSize: 12 * Theme.pt
                    }
                }
            }

            UiText {
                objectName: "installerNote"
                visible: !dialog.busy && !dialog.saved
                width: parent.width
                text: dialog.opensInstaller
                      ? "Инсталаторът се отваря след свалянето, а програмата се затваря. Върви ли изследване, то спира и може да продължи от последната записана стъпка. Преместете новата версия в Applications."
                      : "Файлът се изтегля и проверява, след което ще видите къде е запазен. Програмата не го отваря сама и продължава да работи; инсталирайте новата версия, когато изследванията приключат."
                size: 12
                color: Theme.muted
                wrapMode: Text.WordWrap
                lineHeight: 1.12
            }

            // Left to right as it reads: Tab meets the first button first.
            Row {
                objectName: "buttons"
                width: parent.width
                spacing: 8

                Item {
                    width: parent.width - first.width - (second.visible ? second.width + parent.spacing : 0)
                           - parent.spacing
                    height: 1
                }

                Btn {
                    id: first
                    objectName: "first"
                    height: 36
                    radius: 9
                    text: dialog.busy ? "Откажи" : dialog.saved ? "Затвори" : "По-късно"
                    fontSize: 13.5
                    fg: Theme.text
                    onClicked: {
                        Updater.later()
                        dialog.close()
                    }
                }

                Btn {
                    id: second
                    objectName: "second"
                    visible: !dialog.busy
                    height: 36
                    radius: 9
                    padLeft: 11
                    spacing: 7
                    icon: dialog.saved ? "folder_open" : "download"
                    text: dialog.saved ? "Отвори папката" : dialog.failed ? "Опитай пак" : "Инсталирай"
                    fontSize: 13.5
                    bg: Theme.primary
                    hoverBg: Theme.primaryHover
                    fg: "white"
                    borderColor: "transparent"
                    hoverBorderColor: "transparent"
                    // The folder, never the downloaded file itself.
                    onClicked: dialog.saved ? Qt.openUrlExternally(folderOf(Updater.savedPath))
                                            : Updater.install()

                    function folderOf(path) {
                        const folder = path.substring(0, path.lastIndexOf("/"))
                        return "file://" + folder.split("/").map(encodeURIComponent).join("/")
                    }
                }
            }
        }
    }
}
