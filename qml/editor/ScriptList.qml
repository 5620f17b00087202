import QtQuick
import QtQuick.Controls.Basic
import Velmora

// Every script of the store, library by library, with the session's copy of
// its method on top; a row opens its script, the button makes a new one.
Rectangle {
    id: side

    // The store's library blocks [{name, scripts: [info]}].
    property var libraries: []
    property bool scripted: false
    property string methodName: ""
    property string scriptId: ""
    property bool sessionCopy: true

    signal openRequested(string id)
    signal newRequested()

    component ScriptRow: Rectangle {
        id: row

        property string icon: "description"
        property string title
        property string note
        property bool current: false
        property bool broken: false

        signal picked()

        height: texts.height + 14
        radius: 8
        color: current ? Theme.selected : rowMouse.containsMouse ? Theme.hover : "transparent"

        Icon {
            objectName: "rowIcon"
            x: 8
            y: 8
            size: 16
            name: row.icon
            color: row.broken ? Theme.errFg : row.current ? Theme.primary : Theme.muted
        }

        Column {
            id: texts
            x: 32
            y: 7
            width: row.width - 40
            spacing: 1

            UiText {
                objectName: "rowTitle"
                width: parent.width
                text: row.title
                size: 13
                weight: row.current ? Font.DemiBold : Font.Medium
                elide: Text.ElideRight
            }

            UiText {
                objectName: "rowNote"
                visible: text !== ""
                width: parent.width
                text: row.note
                size: 11.5
                color: Theme.muted2
                elide: Text.ElideRight
            }
        }

        MouseArea {
            id: rowMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.picked()
        }
    }

    function noteOf(info) {
        let note = info.builtin ? "вграден" : "собствен"
        if (info.isFunctions)
            note += " · общи функции"
        else if (info.isTask)
            note += " · задача"
        if (info.schemaOnly)
            note += " · само схема"
        if (info.errors > 0)
            note += " · грешки: " + info.errors
        return note
    }

    width: 250
    color: Theme.panel

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.border
    }

    Flickable {
        id: scroll
        objectName: "listScroll"
        width: side.width - 1
        anchors.top: parent.top
        anchors.bottom: newButton.top
        anchors.bottomMargin: 8
        contentHeight: list.height + 12
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}

        Column {
            id: list
            objectName: "list"
            x: 8
            y: 8
            width: scroll.width - 16
            spacing: 2

            ScriptRow {
                objectName: "sessionRow"
                width: list.width
                visible: side.scripted
                icon: "science"
                title: "Това изследване"
                note: "копие на „" + side.methodName + "“"
                current: side.sessionCopy
                onPicked: side.openRequested("")
            }

            Repeater {
                model: side.libraries

                Column {
                    id: block

                    required property var modelData

                    width: list.width // qmllint disable unqualified
                    spacing: 2

                    UiText {
                        objectName: "libraryHeader"
                        text: String(block.modelData.name).toUpperCase()
                        size: 11
                        weight: Font.DemiBold
                        color: Theme.muted
                        font.letterSpacing: 0.66
                        leftPadding: 8
                        topPadding: 12
                        bottomPadding: 4
                    }

                    UiText {
                        visible: block.modelData.scripts.length === 0
                        text: "няма скриптове"
                        size: 12
                        color: Theme.faint
                        leftPadding: 8
                        bottomPadding: 4
                    }

                    Repeater {
                        model: block.modelData.scripts

                        ScriptRow {
                            required property var modelData

                            objectName: "row:" + modelData.id
                            width: block.width // qmllint disable unqualified
                            icon: modelData.isFunctions ? "function" : modelData.isTask ? "flag" : "account_tree"
                            title: modelData.name
                            note: side.noteOf(modelData) // qmllint disable unqualified
                            broken: modelData.errors > 0
                            current: !side.sessionCopy && side.scriptId === modelData.id // qmllint disable unqualified
                            onPicked: side.openRequested(modelData.id) // qmllint disable unqualified
                        }
                    }
                }
            }
        }
    }

    Btn {
        id: newButton
        objectName: "newScript"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 13
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        height: 36
        radius: 9
        icon: "add"
        text: "Нов скрипт"
        centered: true
        onClicked: side.newRequested()
    }
}
