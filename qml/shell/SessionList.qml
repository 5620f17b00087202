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

    // Session groups as RunController.sessions gives them.
    property var groups: []
    // The entry whose item menu is open; "" while it is closed.
    property string menuSessionId
    // One row per heading and per entry, in the order shown.
    readonly property var rows: {
        const out = []
        for (const group of list.groups) {
            out.push({heading: group.label})
            for (const item of group.items)
                out.push(item)
        }
        return out
    }

    // The entry the keys act on while the list has the focus; it starts on
    // the current session.
    property string keyId

    signal picked(string sessionId)
    signal menuRequested(string sessionId, string sessionTitle, Item button)
    signal deleteRequested(string sessionId, string sessionTitle)

    function entryIndex(id) {
        return rows.findIndex(row => row.heading === undefined && row.id === id)
    }

    // Makes the entry at row `at` the keys' one and shows it, with its
    // group's heading when it is the group's first.
    function showEntry(at) {
        keyId = rows[at].id
        if (at > 0 && rows[at - 1].heading !== undefined)
            view.positionViewAtIndex(at - 1, ListView.Contain)
        view.positionViewAtIndex(at, ListView.Contain)
    }

    // The keys start on the current session, and go back to it when their
    // entry is gone.
    function settleKey() {
        if (entryIndex(keyId) >= 0)
            return
        const current = rows.findIndex(row => row.heading === undefined && row.current === true)
        const first = rows.findIndex(row => row.heading === undefined)
        if (current >= 0 || first >= 0)
            showEntry(current >= 0 ? current : first)
    }

    onRowsChanged: {
        if (view.activeFocus)
            settleKey()
    }

    // The entry `delta` entries from the keys' one; the ends stay.
    function moveKey(delta) {
        for (let i = entryIndex(keyId) + delta; i >= 0 && i < rows.length; i += delta) {
            if (rows[i].heading === undefined) {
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
        // The count, not the rows: a list handed to the view is converted
        // whole, every session of a thousand; a row reads only its own.
        model: list.rows.length
        ScrollBar.vertical: ScrollBar {}

        activeFocusOnTab: true
        keyNavigationEnabled: false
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
                list.deleteRequested(list.keyId, list.rows[at].title)
            } else {
                return
            }
            event.accepted = true
        }

        delegate: Loader {
            id: row

            required property int index
            readonly property var modelData: list.rows[index] // qmllint disable unqualified

            x: 8
            width: view.width - 16 // qmllint disable unqualified
            sourceComponent: modelData.heading !== undefined ? headingRow : entryRow

            Component {
                id: headingRow

                UiText {
                    objectName: "groupHeading"
                    text: row.modelData.heading.toUpperCase() // qmllint disable unqualified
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

                    readonly property var modelData: row.modelData // qmllint disable unqualified
                    readonly property bool current: modelData.current === true
                    readonly property bool menuOpen: list.menuSessionId !== "" // qmllint disable unqualified
                                                     && list.menuSessionId === modelData.id

                    objectName: "entry_" + modelData.id
                    height: content.implicitHeight + 18
                    radius: 9
                    color: current ? Theme.selected
                                   : (hover.hovered || menuOpen ? Theme.hover : "transparent")

                    HoverHandler {
                        id: hover
                    }

                    FocusRing {
                        objectName: "entryRing"
                        visible: view.activeFocus && list.keyId === entry.modelData.id // qmllint disable unqualified
                        targetRadius: entry.radius
                    }

                    TapHandler {
                        onTapped: list.picked(entry.modelData.id) // qmllint disable unqualified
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
                                text: entry.modelData.title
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
                                        color: Theme.runDot(entry.modelData.state)
                                    }

                                    // In a narrow panel the state ends with an
                                    // ellipsis before the time.
                                    ElidedText {
                                        objectName: "entryStatus"
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: Math.min(Math.ceil(implicitWidth),
                                                        statusRow.parent.width - entryDot.width - statusRow.spacing
                                                        - entryTime.width - 8)
                                        text: entry.modelData.status
                                        size: 12
                                        color: Theme.muted
                                    }
                                }

                                UiText {
                                    id: entryTime
                                    objectName: "entryTime"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: entry.modelData.time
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
                        onClicked: list.menuRequested(entry.modelData.id, entry.modelData.title, menuButton) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
