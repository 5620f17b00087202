import QtQuick
import Velmora

// The method the new session will run, and why it cannot run when it is
// blocked (errors, or only a diagram).
Rectangle {
    id: card

    // The chosen method ("" the built-in one), what the library says of it,
    // and why it cannot run.
    required property string scriptId
    required property var methodInfo
    required property bool methodBroken
    required property bool methodSchemaOnly
    required property bool methodBlocked
    readonly property bool builtin: scriptId === ""
    readonly property var method: methodInfo || ({})
    readonly property string description: {
        if (methodBroken)
            return "Скриптът на метода има грешки — отворете го в изгледа „Скрипт“ и ги поправете."
        if (methodSchemaOnly)
            return "Методът е само схема и не се пуска: " + (method.schemaReason ?? "") + "."
        if (builtin)
            return "Вградените агенти: генериране, рефлексия, турнир, еволюция и мета-преглед."
        if (method.description)
            return method.description
        return "Метод от библиотека „" + (method.library ?? "") + "“."
    }

    // The whole description is shown; another method starts short again.
    property bool expanded: false
    readonly property int shortLines: 3

    onDescriptionChanged: expanded = false

    width: parent ? parent.width : 0
    height: row.implicitHeight + 20
    radius: 10
    color: methodBlocked ? Theme.errBg : Theme.canvas
    border.width: 1
    border.color: methodBlocked ? Theme.errFg : Theme.border3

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

            // A method described at length keeps the fields below in view:
            // the first lines show, the rest opens on request.
            UiText {
                id: descriptionText
                objectName: "methodDescription"
                width: parent.width
                text: card.description
                size: 12
                color: card.methodBlocked ? Theme.errFg : Theme.muted
                wrapMode: Text.WordWrap
                maximumLineCount: card.expanded ? 100000 : card.shortLines
                elide: Text.ElideRight
            }

            Item {
                id: descriptionToggle
                objectName: "descriptionToggle"
                visible: card.expanded || descriptionText.truncated
                width: toggleRow.width
                height: toggleRow.height + 2
                // Tab reaches it; Space and Enter open or close the description.
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: descriptionToggleText.text
                Accessible.focusable: true
                Accessible.onPressAction: card.expanded = !card.expanded
                Keys.onSpacePressed: event => flip(event)
                Keys.onReturnPressed: event => flip(event)
                Keys.onEnterPressed: event => flip(event)

                function flip(event) {
                    event.accepted = true
                    card.expanded = !card.expanded
                }

                FocusRing {
                    targetRadius: 4
                }

                Row {
                    id: toggleRow
                    y: 2
                    spacing: 2

                    UiText {
                        id: descriptionToggleText
                        objectName: "descriptionToggleText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.expanded ? "По-кратко" : "Цялото описание"
                        size: 12
                        weight: Font.DemiBold
                        color: Theme.primary
                    }

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: card.expanded ? "expand_less" : "expand_more"
                        size: 16
                        color: Theme.primary
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.expanded = !card.expanded
                }
            }
        }
    }
}
