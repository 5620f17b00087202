import QtQuick
import Velmora

// The method the new session will run, and why it cannot run when it is
// blocked (errors, or only a diagram).
Rectangle {
    id: card

    required property var dialog
    readonly property bool builtin: dialog.scriptId === ""
    readonly property var method: dialog.method || ({})
    readonly property string description: {
        if (dialog.methodBroken)
            return "Скриптът на метода има грешки — отворете го в изгледа „Скрипт“ и ги поправете."
        if (dialog.methodSchemaOnly)
            return "Методът е само схема и не се пуска: " + (method.schemaReason ?? "") + "."
        if (builtin)
            return "Вградените агенти: генериране, рефлексия, турнир, еволюция и мета-преглед."
        if (method.description)
            return method.description
        return "Метод от библиотека „" + (method.library ?? "") + "“."
    }

    width: parent ? parent.width : 0
    height: row.implicitHeight + 20
    radius: 10
    color: dialog.methodBlocked ? Theme.errBg : Theme.canvas
    border.width: 1
    border.color: dialog.methodBlocked ? Theme.errFg : Theme.border3

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Icon {
            objectName: "methodIcon"
            name: card.builtin ? "hub" : "account_tree"
            size: 20
            color: Theme.primary
        }

        Column {
            width: row.width - 20 - row.spacing
            spacing: 3

            UiText {
                objectName: "methodTitle"
                width: parent.width
                text: "Метод: " + (card.builtin ? "AI co-scientist" : (card.method.name ?? ""))
                size: 13
                weight: Font.DemiBold
                elide: Text.ElideRight
            }

            UiText {
                objectName: "methodDescription"
                width: parent.width
                text: card.description
                size: 12
                color: card.dialog.methodBlocked ? Theme.errFg : Theme.muted
                wrapMode: Text.WordWrap
            }
        }
    }
}
