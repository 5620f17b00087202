import QtQuick
import Velmora

// A stand-in for the main window, for pictures of the settings: a backdrop
// with a title bar, the two dialogs owned for the page's lifetime and wired
// as the shell wires them, and a provider picker as the new-research dialog
// places it.
Rectangle {
    id: host

    property alias settings: settings
    property alias updateDialog: updateDialog
    property alias providerPicker: providerPicker

    function openSettings(tab) {
        if (tab === "ai" || tab === "src")
            settings.tab = tab
        settings.open()
    }

    width: 1200
    height: 760
    color: Theme.canvas

    Rectangle {
        width: parent.width
        height: 46
        color: Theme.primary

        UiText {
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            text: "Velmora"
            size: 15
            weight: Font.DemiBold
            color: "white"
        }
    }

    Column {
        x: 40
        y: 86
        spacing: 10

        UiText {
            text: "Ново изследване"
            size: 21
            weight: Font.DemiBold
        }

        UiText {
            text: "Доставчик и модел за това изследване"
            size: 12.5
            color: Theme.muted
        }

        Row {
            spacing: 8

            ProviderPicker {
                id: providerPicker
                width: 190
                value: SettingsController.provider.toLowerCase()
                onPicked: id => value = id
            }

            ModelPicker {
                width: 300
                provider: providerPicker.value
                local: true
                value: SettingsController.selectedModels[providerPicker.value] ?? ""
            }
        }
    }

    SettingsDialog {
        id: settings
    }

    UpdateDialog {
        id: updateDialog
    }

    Connections {
        target: Updater
        function onUpdateAvailable() {
            updateDialog.open()
        }
    }
}
