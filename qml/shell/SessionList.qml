import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The research sessions grouped by the day they were made, newest first,
// as RunController.sessions gives them; the current one marked. A tap picks
// an entry; its menu button asks the panel for the item menu. Only the rows
// in sight are made, so a thousand sessions cost no more than a few.
// By the keyboard the list is one stop of the Tab order: the arrows move
// between the entries, Enter opens one, Delete asks to delete it.
Item {
    id: list

    // The rows shown, in order: a list model with the roles heading (a day
    // group's name on its heading row, else ""), sessionId, title, status,
    // state, time and current.
    property var rows: null
    // The entry whose item menu is open; "" while it is closed.
    property string menuSessionId

    // The entry the keys act on while the list has the focus. It follows the
    // current session whenever that changes (a new, opened, deleted or
    // restored one), so Delete never acts on the one that was current before.
    property string keyId
    // The current session as the rows last named it.
    property string currentId
    // The list holds the keys, and no entry's menu button inside it: only
    // then does the entry show its ring, so one ring shows at a time.
    readonly property bool keysHere: view.activeFocus && !(view.Window.activeFocusItem
                                                           && view.Window.activeFocusItem.objectName === "menuButton")

    // The title of the entry the keys are on, which a screen reader says for
    // the list.
    readonly property string keyTitle: {
        const revision = rows ? Number(rows.revision) : 0 // read again as the rows change
        const at = entryIndex(keyId)
        return revision >= 0 && at >= 0 ? String(rows.get(at).title ?? "") : ""
    }

    signal picked(string sessionId)
    signal menuRequested(string sessionId, string sessionTitle, Item button)
    signal deleteRequested(string sessionId, string sessionTitle)

    function entryIndex(id) {
        return id !== "" && rows ? rows.lastIndexOf("sessionId", id) : -1
    }

    function isEntry(at) {
        return rows.get(at).heading === ""
    }

    // Makes the entry at row `at` the keys' one and shows it, with its
    // group's heading when it is the group's first.
    function showEntry(at) {
        keyId = rows.get(at).sessionId
        if (at > 0 && !isEntry(at - 1))
            view.positionViewAtIndex(at - 1, ListView.Contain)
        view.positionViewAtIndex(at, ListView.Contain)
    }

    // The keys start on the current session, and go back to it when their
    // entry is gone.
    function settleKey() {
        if (!rows || entryIndex(keyId) >= 0)
            return
        const current = rows.lastIndexOf("current", true)
        const first = rows.values("heading").indexOf("")
        if (current >= 0 || first >= 0)
            showEntry(current >= 0 ? current : first)
    }

    function followCurrent() {
        const at = rows ? rows.lastIndexOf("current", true) : -1
        const id = at >= 0 ? rows.get(at).sessionId : ""
        if (id === currentId)
            return
        currentId = id
        if (id === "")
            return
        keyId = id
        if (view.activeFocus)
            showEntry(at)
    }

    function rowsRead() {
        followCurrent()
        if (view.activeFocus)
            settleKey()
    }

    onRowsChanged: rowsRead()
    Component.onCompleted: followCurrent()

    Connections {
        target: list.rows
        ignoreUnknownSignals: true

        function onRevisionChanged() {
            list.rowsRead()
        }
    }

    // The entry `delta` entries from the keys' one; the ends stay.
    function moveKey(delta) {
        for (let i = entryIndex(keyId) + delta; i >= 0 && i < rows.count; i += delta) {
            if (isEntry(i)) {
                showEntry(i)
                return
            }
        }
    }

    ListView {
        id: view
        objectName: "groups"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        bottomMargin: 12
        spacing: 2
        // Rows are a few dozen pixels high: a screenful made ahead each way
        // keeps scrolling smooth.
        cacheBuffer: 600
        model: list.rows
        ScrollBar.vertical: ScrollBar {}

        activeFocusOnTab: true
        keyNavigationEnabled: false
        Accessible.role: Accessible.List
        Accessible.name: list.keyTitle !== "" ? "Изследване „" + list.keyTitle + "“" : "Изследвания"
        Accessible.description: "Стрелките местят между изследванията, Enter отваря, Delete изтрива."
        Accessible.focusable: true
        onActiveFocusChanged: {
            if (activeFocus)
                list.settleKey()
        }
        Keys.onPressed: event => {
            const at = list.entryIndex(list.keyId)
            if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                list.moveKey(event.key === Qt.Key_Down ? 1 : -1)
            } else if (at < 0) {
                return
            } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                list.picked(list.keyId)
            } else if (event.key === Qt.Key_Delete) {
                list.deleteRequested(list.keyId, list.rows.get(at).title)
            } else {
                return
            }
            event.accepted = true
        }

        delegate: Loader {
            id: row

            required property var model

            x: 8
            width: view.width - 16 // qmllint disable unqualified
            sourceComponent: model.heading !== "" ? headingRow : entryRow

            Component {
                id: headingRow

                UiText {
                    objectName: "groupHeading"
                    text: row.model.heading.toUpperCase() // qmllint disable unqualified
                    size: 11
                    weight: Font.DemiBold
                    color: Theme.muted
                    font.letterSpacing: 0.66
                    leftPadding: 10
                    topPadding: 12
                    bottomPadding: 6
                }
            }

            Component {
                id: entryRow

                Rectangle {
                    id: entry

                    readonly property var model: row.model // qmllint disable unqualified
                    readonly property bool current: model.current === true
                    readonly property bool menuOpen: list.menuSessionId !== "" // qmllint disable unqualified
                                                     && list.menuSessionId === model.sessionId

                    objectName: "entry_" + model.sessionId
                    height: content.implicitHeight + 18
                    radius: 9
                    color: current ? Theme.selected
                                   : (hover.hovered || menuOpen ? Theme.hover : "transparent")

                    HoverHandler {
                        id: hover
                    }

                    FocusRing {
                        objectName: "entryRing"
                        visible: list.keysHere && list.keyId === entry.model.sessionId // qmllint disable unqualified
                        targetRadius: entry.radius
                    }

                    TapHandler {
                        onTapped: list.picked(entry.model.sessionId) // qmllint disable unqualified
                    }

                    Row {
                        id: content
                        x: 10
                        y: 9
                        width: entry.width - 18
                        spacing: 10

                        Icon {
                            y: 1
                            name: "account_tree"
                            size: 18
                            color: entry.current ? Theme.primary : Theme.muted
                        }

                        Column {
                            width: content.width - 28
                            spacing: 4

                            UiText {
                                objectName: "entryTitle"
                                width: parent.width - 24
                                text: entry.model.title
                                weight: entry.current ? Font.DemiBold : Font.Medium
                                // Breaks inside a word only where it has no
                                // break point: the menu button stays clear.
                                wrapMode: Text.Wrap
                                lineHeight: 1.15
                            }

                            Item {
                                width: parent.width
                                height: 16

                                Row {
                                    id: statusRow
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 6

                                    Dot {
                                        id: entryDot
                                        objectName: "entryDot"
                                        anchors.verticalCenter: parent.verticalCenter
                                        color: Theme.runDot(entry.model.state)
                                    }

                                    // In a narrow panel the state ends with an
                                    // ellipsis before the time.
                                    ElidedText {
                                        objectName: "entryStatus"
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: Math.min(Math.ceil(implicitWidth),
                                                        statusRow.parent.width - entryDot.width - statusRow.spacing
                                                        - entryTime.width - 8)
                                        text: entry.model.status
                                        size: 12
                                        color: Theme.muted
                                    }
                                }

                                UiText {
                                    id: entryTime
                                    objectName: "entryTime"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: entry.model.time
                                    size: 12
                                    color: Theme.muted
                                    tabular: true
                                }
                            }
                        }
                    }

                    IconButton {
                        id: menuButton
                        objectName: "menuButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.top: parent.top
                        anchors.topMargin: 5
                        width: 26
                        height: 26
                        radius: 7
                        icon: "more_vert"
                        iconSize: 18
                        iconColor: Theme.muted
                        bg: entry.menuOpen ? Theme.hoverStrong : "transparent"
                        hoverBg: Theme.hoverStrong
                        tip: "Още"
                        visible: hover.hovered || entry.menuOpen || entry.current
                        onClicked: list.menuRequested(entry.model.sessionId, entry.model.title, menuButton) // qmllint disable unqualified
                        // Shift+Tab goes back to the list it lies in; this Qt
                        // would pass over the list to the control before it.
                        Keys.onBacktabPressed: view.forceActiveFocus(Qt.BacktabFocusReason) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
