import QtQuick
import QtQuick.Controls.Basic
import Velmora

// Every script of the store, library by library, with the session's copy of
// its method on top; a row opens its script, the button makes a new one.
// The rows live in the store's model, which each change updates in place:
// the list is not built again after every save of the open script.
Rectangle {
    id: side

    // The rows shown, in order: a list model with the roles kind ("header",
    // "empty" or "script"), scriptId, name, icon, note and broken.
    property var rows: null
    property bool scripted: false
    property string methodName: ""
    property string scriptId: ""
    property bool sessionCopy: true

    // Tab enters the list on the open script's row, as the session list
    // enters on the current session; with no such row shown every row is a
    // stop, so that either end of the list takes the keys.
    readonly property bool currentShown: {
        if (sessionCopy)
            return scripted
        for (let i = 0; i < entries.count; ++i) {
            const entry = entries.itemAt(i)
            if (entry && entry.kind === "script" && entry.scriptId === scriptId)
                return true
        }
        return false
    }

    signal openRequested(string id)
    signal newRequested()

    component ScriptRow: Rectangle {
        id: row

        property string icon: "description"
        property string title
        property string note
        property bool current: false
        property bool broken: false
        property bool tabStop: true

        signal picked()

        // A row of the list's keyboard walk (KeyRows): the list is one stop
        // of the Tab order, the arrows move between its rows, Enter or Space
        // opens the script.
        readonly property bool keyRow: true
        property Item keyList

        height: texts.height + 14
        radius: 8
        color: current ? Theme.selected : rowMouse.containsMouse ? Theme.hover : "transparent"
        // A row that has the keys stays a stop until it gives them up: the
        // item refuses to leave the Tab order while it holds the focus.
        activeFocusOnTab: tabStop || activeFocus
        Accessible.role: Accessible.ListItem
        Accessible.name: row.title
        Accessible.description: row.note
        Accessible.selectable: true
        Accessible.selected: row.current
        Accessible.focusable: true
        Accessible.onPressAction: row.picked()
        Keys.onPressed: event => KeyRows.handle(event, row.keyList, row, () => row.picked())

        FocusRing {
            targetRadius: row.radius
        }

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

        FocusFollower {
            flickable: scroll
        }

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
                keyList: list
                visible: side.scripted
                icon: "science"
                title: "Това изследване"
                note: "копие на „" + side.methodName + "“"
                current: side.sessionCopy
                tabStop: current || !side.currentShown
                onPicked: side.openRequested("")
            }

            Repeater {
                id: entries
                model: side.rows

                Column {
                    id: entry

                    required property string kind
                    required property string scriptId
                    required property string name
                    required property string icon
                    required property string note
                    required property bool broken

                    width: list.width // qmllint disable unqualified

                    UiText {
                        objectName: entry.kind === "header" ? "libraryHeader" : ""
                        visible: entry.kind === "header"
                        text: entry.name.toUpperCase()
                        size: 11
                        weight: Font.DemiBold
                        color: Theme.muted
                        font.letterSpacing: 0.66
                        leftPadding: 8
                        topPadding: 12
                        bottomPadding: 4
                    }

                    UiText {
                        visible: entry.kind === "empty"
                        text: "няма скриптове"
                        size: 12
                        color: Theme.faint
                        leftPadding: 8
                        bottomPadding: 4
                    }

                    ScriptRow {
                        objectName: entry.kind === "script" ? "row:" + entry.scriptId : ""
                        visible: entry.kind === "script"
                        width: entry.width
                        keyList: list // qmllint disable unqualified
                        icon: entry.icon
                        title: entry.name
                        note: entry.note
                        broken: entry.broken
                        current: !side.sessionCopy && side.scriptId === entry.scriptId // qmllint disable unqualified
                        tabStop: current || !side.currentShown // qmllint disable unqualified
                        onPicked: side.openRequested(entry.scriptId) // qmllint disable unqualified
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
