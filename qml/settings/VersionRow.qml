import QtQuick
import Velmora

// The running version and a manual check for a newer one, with the answer of
// a check that found nothing newer. A newer version opens the update dialog
// instead (through Updater.updateAvailable), so it gives no answer here.
Column {
    id: row

    // The answer of the last manual check; emptied by the next click.
    property string updateAnswer
    readonly property bool checking: Updater.state === Updater.Checking

    spacing: 7

    Connections {
        target: Updater
        function onCheckFinished(message) {
            row.updateAnswer = message
        }
    }

    UiText {
        text: "Версия"
        size: 13
        weight: Font.DemiBold
        color: Theme.text2
    }

    Row {
        width: parent.width
        spacing: 8

        Rectangle {
            objectName: "versionBox"
            width: parent.width - check.width - parent.spacing
            height: 40
            radius: 9
            color: Theme.panel
            border.width: 1
            border.color: Theme.border

            UiText {
                objectName: "version"
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                text: "Velmora " + Updater.currentVersion
                color: Theme.text2
                tabular: true
            }
        }

        Btn {
            id: check
            objectName: "check"
            height: 40
            radius: 9
            icon: row.checking ? "progress_activity" : "system_update_alt"
            spinning: row.checking
            text: "Провери за нова версия"
            fontSize: 13.5
            padLeft: 11
            spacing: 7
            fg: Theme.text
            onClicked: {
                row.updateAnswer = ""
                Updater.check(true)
            }
        }
    }

    UiText {
        objectName: "answer"
        visible: row.updateAnswer !== ""
        width: parent.width
        text: row.updateAnswer
        size: 12.5
        color: Theme.text3
        wrapMode: Text.WordWrap
    }
}
