import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The research sessions grouped by the day they were made, newest first,
// as RunController.sessions gives them; the current one marked. A tap picks
// an entry; its menu button asks the panel for the item menu. Only the rows
// in sight are made, so a thousand sessions cost no more than a few.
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

    signal picked(string sessionId)
    signal menuRequested(string sessionId, string sessionTitle, Item button)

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
