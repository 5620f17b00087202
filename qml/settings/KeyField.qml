import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The editor of one API key: name and state pill, the key (masked unless the
// user asks to see it) with its check button, the reason of a failed check or
// a hint, and for a language-model provider its main and fast model. The key,
// its state and its error live in `settings`; nothing here keeps or prints the
// key.
Column {
    id: field

    property string keyId
    property string label
    property string placeholder
    property string hint
    property string logo
    property color logoColor
    property bool withModels: false
    // What the field edits: SettingsController, or the settings dialog's
    // draft of it, which the program uses only once it is saved.
    property var settings: SettingsController
    // The key in clear text; the eye button flips it.
    property bool shown: false

    readonly property string st: settings.keyStates[keyId] ?? "none"
    // Pill text, pill fill, pill foreground, icon.
    readonly property var stInfo: {
        switch (st) {
        case "ok":
            return ["Валиден", Theme.okBg, Theme.okFg, "check_circle"]
        case "err":
            return ["Невалиден", Theme.errBg, Theme.errFg, "error"]
        case "checking":
            return ["Проверява…", Theme.selected, Theme.primary, "progress_activity"]
        case "unchecked":
            return ["Непроверен", Theme.warnBg, Theme.warnFg, "help"]
        default:
            return ["Не е въведен", Theme.cutBg, Theme.muted, "remove"]
        }
    }
    readonly property string error: st === "err" ? settings.keyErrors[keyId] ?? "" : ""
    property alias input: input

    spacing: 6

    Row {
        objectName: "header"
        width: parent.width
        spacing: 8

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            radius: 6
            color: field.logoColor

            UiText {
                anchors.centerIn: parent
                text: field.logo
                color: "white"
                size: 10
                weight: Font.Bold
            }
        }

        UiText {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 22 - pill.width - 2 * parent.spacing
            text: field.label
            size: 13
            weight: Font.DemiBold
            elide: Text.ElideRight
        }

        Rectangle {
            id: pill
            objectName: "pill"
            anchors.verticalCenter: parent.verticalCenter
            width: pillRow.width + 18
            height: 21
            radius: 11
            color: field.stInfo[1]

            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 4

                Icon {
                    objectName: "pillIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    name: field.stInfo[3]
                    size: 14
                    color: field.stInfo[2]
                    spinning: field.st === "checking"
                }

                UiText {
                    objectName: "pillText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: field.stInfo[0]
                    size: 11.5
                    weight: Font.DemiBold
                    color: field.stInfo[2]
                }
            }
        }
    }

    Row {
        width: parent.width
        spacing: 8

        Rectangle {
            id: inputBox
            objectName: "inputBox"
            width: parent.width - check.width - parent.spacing
            height: 40
            radius: 9
            color: Theme.surface
            border.width: 1
            border.color: field.st === "ok" ? Theme.okBorder
                        : field.st === "err" ? Theme.errBorder
                        : input.activeFocus ? Theme.primarySoft : Theme.border

            TextField {
                id: input
                objectName: "input"
                x: 12
                width: eye.x - x
                anchors.verticalCenter: parent.verticalCenter
                background: null
                padding: 0
                text: field.settings.keys[field.keyId] ?? ""
                echoMode: field.shown ? TextInput.Normal : TextInput.Password
                passwordCharacter: "•"
                // Kept out of input-method dictionaries and predictions.
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                  | Qt.ImhNoAutoUppercase
                placeholderText: field.placeholder
                placeholderTextColor: Theme.placeholder
                // The key's name and state. (Marked as a password edit, it
                // would have no name at all on Qt 6.4.)
                Accessible.name: "Ключ „" + field.label + "“"
                Accessible.description: field.stInfo[0]
                color: Theme.text
                selectionColor: Theme.selected
                selectedTextColor: Theme.text
                selectByMouse: true
                font.family: Theme.mono
                font.pointSize: 13.5 * Theme.pt
                // Only the user's edits; the binding above reads the key back.
                onTextEdited: field.settings.setKey(field.keyId, text)
            }

            IconButton {
                id: eye
                objectName: "eye"
                anchors.right: parent.right
                anchors.rightMargin: 2
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                icon: field.shown ? "visibility_off" : "visibility"
                iconSize: 18
                iconColor: Theme.muted2
                hoverBg: "transparent"
                tip: field.shown ? "Скрий" : "Покажи"
                Accessible.name: (field.shown ? "Скрий ключа „" : "Покажи ключа „") + field.label + "“"
                onClicked: field.shown = !field.shown
            }
        }

        Btn {
            id: check
            objectName: "check"
            height: 40
            radius: 9
            padLeft: 14
            padRight: 14
            text: "Провери"
            Accessible.name: "Провери ключа „" + field.label + "“"
            onClicked: field.settings.testKey(field.keyId)
        }
    }

    UiText {
        objectName: "message"
        width: parent.width
        text: field.error !== "" ? field.error : field.hint
        color: field.error !== "" ? Theme.errFg : Theme.muted2
        size: 11.5
        wrapMode: Text.WordWrap
        lineHeight: 1.12
    }

    ModelRow {
        caption: "Модел"
        pickerName: "mainModel"
        provider: field.keyId
        settings: field.settings
        visible: field.withModels
        width: field.width
    }

    ModelRow {
        caption: "Бърз"
        pickerName: "fastModel"
        fast: true
        provider: field.keyId
        settings: field.settings
        visible: field.withModels
        width: field.width
    }

    component ModelRow: Row {
        id: modelRow

        property alias caption: captionText.text
        required property string pickerName
        required property string provider
        required property var settings
        property bool fast: false

        spacing: 10

        UiText {
            id: captionText
            anchors.verticalCenter: parent.verticalCenter
            width: 52
            size: 12.5
            weight: Font.DemiBold
            color: Theme.text2
        }

        ModelPicker {
            objectName: modelRow.pickerName
            width: parent.width - 52 - parent.spacing
            provider: modelRow.provider
            fast: modelRow.fast
            settings: modelRow.settings
        }
    }
}
