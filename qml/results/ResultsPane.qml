import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The results column of the chat view, drawn from the results' summary and
// their two row models: the round reached, the summary tiles, the overview
// card, the ranking and the hypotheses that dropped out. Built-in, demo and
// scripted results alike: texts only a scripted method gives fall back to the
// built-in ones. A row's delegate lives as long as its row. It changes
// nothing; clicks are raised as signals.
Rectangle {
    id: panel

    // The summary, the ranking best first, the rows that dropped out and
    // whether the run has ended (ResultsPanel binds the session controller's).
    property var r: ({})
    property RowModel ranking: null
    property RowModel dropped: null
    property bool finished: false
    // Kept across new maps and sessions, changed only by its toggle.
    property bool showDropped: false

    readonly property int rankedCount: ranking ? ranking.count : 0
    readonly property int droppedCount: dropped ? dropped.count : 0
    readonly property bool scripted: r ? r.scripted === true : false
    // The bar scale spans the measured rows of the ranking; a row without a
    // measure has no bar. Read again whenever a row changes.
    readonly property var measuredElo: {
        const out = []
        if (ranking && ranking.revision >= 0) {
            for (const elo of ranking.values("elo")) {
                if (Decimals.measured(elo))
                    out.push(elo)
            }
        }
        return out
    }
    readonly property real eloMin: measuredElo.length > 0 ? Math.min(...measuredElo) : 0
    readonly property real eloMax: measuredElo.length > 0 ? Math.max(...measuredElo) : 0
    readonly property int cycle: r ? Number(r.cycle) || 0 : 0
    readonly property string cycleText: r && r.cycleLabel ? r.cycleLabel : "Цикъл " + cycle
    // The name of what the ranking is ordered by, under each value and in the
    // ranking label.
    readonly property string measureName: !scripted ? "Elo" : (r.unit || r.measure || "")
    readonly property string rankingLabel: "по " + (scripted ? (measureName || "мярката") : "Elo")
    readonly property var tiles: {
        // A script's own figures, even none; the built-in method's are counted here.
        if (r && r.tiles !== undefined && (scripted || r.tiles.length > 0))
            return r.tiles
        return [{ k: "Хипотези", v: rankedCount },
                { k: "Рецензирани", v: (r && Number(r.reviewed)) || 0 },
                { k: "Мачове", v: (r && Number(r.matches)) || 0 }]
    }
    readonly property var emptyTexts: {
        // The document is the card above only when the method wrote one.
        if (scripted && finished)
            return r.hasOverview === true
                ? ["Методът няма класация", "Резултатът му е в документа по-горе и във възлите на схемата."]
                : ["Методът няма класация", "Не остави и документ: резултатите му са в чата и във възлите на схемата."]
        if (scripted)
            return ["Още няма класация", "Появява се, щом методът стигне до КЛАСАЦИЯ."]
        if (r && r.demo === true)
            return ["Още няма хипотези", "В примерното изследване класацията се появява след Турнира."]
        return ["Още няма хипотези", "Класацията се появява след Генерирането и се подрежда в турнира."]
    }

    signal openHypothesis(string id)
    signal openOverview()

    // [background, text] of a row's status tag; merged rows stay grey
    // whatever their verdict.
    function tone(row) {
        if (row.status === "merged")
            return [Theme.cutBg, Theme.muted2]
        if (row.verdict === "accept")
            return [Theme.okBg, Theme.okFg]
        if (row.verdict === "revise")
            return [Theme.warnBg, Theme.warnFg]
        if (row.verdict === "reject" || row.status === "rejected")
            return [Theme.errBg, Theme.errFg]
        return [Theme.cutBg, Theme.muted]
    }

    color: Theme.panel

    Item {
        id: titleBar
        width: parent.width
        height: 50

        UiText {
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            text: "Резултати"
            size: 14.5
            weight: Font.DemiBold
        }

        Tag {
            objectName: "cycleTag"
            visible: panel.cycle > 0
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: panel.cycleText
            color: Theme.selected
            fg: Theme.primary
            padX: 9
            padY: 3
        }

        Rectangle {
            y: parent.height - 1
            width: parent.width
            height: 1
            color: Theme.border2
        }
    }

    // The scroll area is a list of the ranking's rows, with the blocks above
    // them as its header and the dropped list below as its footer: only rows
    // near the view exist, however long the ranking grows.
    ListView {
        id: scroll
        objectName: "scroll"
        x: 1
        y: titleBar.height
        width: parent.width - 1
        height: parent.height - titleBar.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: false
        // A focused row is the list's current one, kept while out of sight.
        highlightFollowsCurrentItem: false
        currentIndex: -1
        model: panel.ranking

        ScrollBar.vertical: ScrollBar {}

        FocusFollower {
            flickable: scroll
        }

        // The ranking card, from under the header to the footer: the rows
        // lie on it.
        Rectangle {
            objectName: "rankingCard"
            parent: scroll.contentItem
            visible: panel.rankedCount > 0
            z: -1
            x: 14
            y: scroll.headerItem ? scroll.headerItem.y + scroll.headerItem.height - 1 : 0
            width: scroll.width - 28
            height: scroll.footerItem ? scroll.footerItem.y + 1 - y : 0
            radius: 10
            color: Theme.surface
            border.width: 1
            border.color: Theme.border3
        }

        header: Item {
            // Before every row in the Tab order (TabOrder).
            readonly property int rowIndex: -1

            width: scroll.width // qmllint disable unqualified
            height: 14 + body.height + (panel.rankedCount > 0 ? 8 + 1 : 0) // qmllint disable unqualified
            Component.onCompleted: TabOrder.place(this, "rowIndex")

            Column {
                id: body
                objectName: "body"
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 14

                TileGrid {
                    objectName: "tiles"
                    visible: panel.rankedCount > 0 // qmllint disable unqualified
                    width: parent.width
                    height: implicitHeight
                    tiles: panel.tiles // qmllint disable unqualified
                }

                Rectangle {
                    objectName: "overviewCard"
                    visible: panel.r ? panel.r.hasOverview === true : false // qmllint disable unqualified
                    width: parent.width
                    height: 58
                    radius: 10
                    color: overviewMouse.containsMouse || activeFocus ? Theme.selected : Theme.selectedSoft
                    border.width: 1
                    border.color: Theme.primaryBorder
                    // A stop of the Tab order before the ranking: Enter or Space
                    // opens the overview as a click does.
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: (panel.r && panel.r.overviewTitle) || "Изследователски обзор" // qmllint disable unqualified
                    Accessible.description: (panel.r && panel.r.overviewSub) || "Целите, планът и литературата" // qmllint disable unqualified
                    Accessible.focusable: true
                    Accessible.onPressAction: panel.openOverview() // qmllint disable unqualified
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                            event.accepted = true
                            panel.openOverview()
                        }
                    }

                    FocusRing {
                        targetRadius: 10
                    }

                    Row {
                        x: 12
                        width: parent.width - 22
                        height: parent.height
                        spacing: 10

                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 32
                            height: 32
                            radius: 8
                            color: Theme.surface

                            Icon {
                                anchors.centerIn: parent
                                name: "article"
                                size: 19
                                color: Theme.primary
                            }
                        }

                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 32 - 20 - 20
                            spacing: 1

                            UiText {
                                objectName: "overviewTitle"
                                width: parent.width
                                text: (panel.r && panel.r.overviewTitle) || "Изследователски обзор" // qmllint disable unqualified
                                size: 13.5
                                weight: Font.DemiBold
                                elide: Text.ElideRight
                            }

                            UiText {
                                objectName: "overviewSub"
                                width: parent.width
                                text: (panel.r && panel.r.overviewSub) || "Целите, планът и литературата" // qmllint disable unqualified
                                size: 11.5
                                color: Theme.muted
                                elide: Text.ElideRight
                            }
                        }

                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "chevron_right"
                            size: 20
                            color: Theme.primary
                        }
                    }

                    MouseArea {
                        id: overviewMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panel.openOverview() // qmllint disable unqualified
                    }
                }

                Column {
                    id: rankingBlock
                    width: parent.width
                    spacing: 8

                    Item {
                        width: parent.width
                        height: 16

                        UiText {
                            id: rankingHeading
                            objectName: "rankingHeading"
                            x: 2
                            anchors.verticalCenter: parent.verticalCenter
                            text: "КЛАСАЦИЯ"
                            size: 11.5
                            weight: Font.DemiBold
                            color: Theme.muted
                            font.letterSpacing: 0.69
                        }

                        // A method's long unit ends with an ellipsis before the
                        // heading instead of running over it.
                        ElidedText {
                            objectName: "rankingLabel"
                            visible: panel.rankedCount > 0 // qmllint disable unqualified
                            anchors.right: parent.right
                            anchors.rightMargin: 2
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(Math.ceil(implicitWidth),
                                            parent.width - 2 - rankingHeading.width - 12 - 2)
                            horizontalAlignment: Text.AlignRight
                            text: panel.rankingLabel // qmllint disable unqualified
                            size: 12
                            color: Theme.muted
                        }
                    }

                    EmptyState {
                        objectName: "emptyRanking"
                        visible: panel.rankedCount === 0 // qmllint disable unqualified
                        width: parent.width
                        icon: "leaderboard"
                        title: panel.emptyTexts[0] // qmllint disable unqualified
                        subtitle: panel.emptyTexts[1] // qmllint disable unqualified
                    }
                }
            }
        }

        // The list gives the keys to its current delegate whenever the row
        // moves in the ranking: a scope passes them on to the row.
        delegate: FocusScope {
            id: wrap

            required property int index
            required property var model
            // Tab reads the rows as they stand, whatever order the list made
            // them in.
            readonly property int rowIndex: index

            // The list resets its delegates' x: the row sits in a wrapper.
            width: scroll.width // qmllint disable unqualified
            height: ranked.height
            onRowIndexChanged: TabOrder.place(wrap, "rowIndex")
            Component.onCompleted: TabOrder.place(wrap, "rowIndex")

            HypRow {
                id: ranked
                focus: true
                x: 15
                width: wrap.width - 30
                model: wrap.model
                index: wrap.index
                keyView: scroll // qmllint disable unqualified
                scripted: panel.scripted // qmllint disable unqualified
                unit: panel.measureName // qmllint disable unqualified
                eloMin: panel.eloMin // qmllint disable unqualified
                eloMax: panel.eloMax // qmllint disable unqualified
                listCount: panel.rankedCount // qmllint disable unqualified
                rankedCount: panel.rankedCount // qmllint disable unqualified
                tones: panel.tone(wrap.model) // qmllint disable unqualified
                onActivated: panel.openHypothesis(String(wrap.model.id ?? "")) // qmllint disable unqualified
            }
        }

        footer: Item {
            // After every row in the Tab order.
            readonly property int rowIndex: 2147483647

            width: scroll.width // qmllint disable unqualified
            height: (panel.rankedCount > 0 ? 1 : 0) + (droppedBlock.visible ? 14 + droppedBlock.height : 0) + 18 // qmllint disable unqualified
            Component.onCompleted: TabOrder.place(this, "rowIndex")

            Column {
                id: droppedBlock
                objectName: "droppedBlock"
                visible: panel.droppedCount > 0 // qmllint disable unqualified
                x: 14
                y: panel.rankedCount > 0 ? 15 : 14 // qmllint disable unqualified
                width: parent.width - 28
                spacing: 8

                Item {
                    objectName: "droppedToggle"
                    width: parent.width
                    height: 22

                    Row {
                        x: 2
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4

                        UiText {
                            objectName: "droppedLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "ОТПАДНАЛИ · " + panel.droppedCount // qmllint disable unqualified
                            size: 11.5
                            weight: Font.DemiBold
                            color: Theme.muted
                            font.letterSpacing: 0.69
                        }

                        Icon {
                            objectName: "droppedIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            name: panel.showDropped ? "expand_less" : "expand_more" // qmllint disable unqualified
                            size: 18
                            color: Theme.muted
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panel.showDropped = !panel.showDropped // qmllint disable unqualified
                    }
                }

                Rectangle {
                    id: droppedCard
                    objectName: "droppedCard"
                    visible: panel.showDropped // qmllint disable unqualified
                    width: parent.width
                    height: droppedColumn.height + 2
                    radius: 10
                    color: Theme.surface
                    border.width: 1
                    border.color: Theme.border3

                    Column {
                        id: droppedColumn
                        x: 1
                        y: 1
                        width: parent.width - 2

                        Repeater {
                            objectName: "droppedRows"
                            // Rows exist only while the list is open.
                            model: panel.showDropped ? panel.dropped : null // qmllint disable unqualified

                            HypRow {
                                droppedRow: true
                                scripted: panel.scripted // qmllint disable unqualified
                                unit: panel.measureName // qmllint disable unqualified
                                eloMin: panel.eloMin // qmllint disable unqualified
                                eloMax: panel.eloMax // qmllint disable unqualified
                                listCount: panel.droppedCount // qmllint disable unqualified
                                rankedCount: panel.rankedCount // qmllint disable unqualified
                                tones: panel.tone(model) // qmllint disable unqualified
                                onActivated: panel.openHypothesis(String(model.id ?? "")) // qmllint disable unqualified
                            }
                        }
                    }
                }
            }
        }
    }

    // The left border lies over everything, the scroll bar included.
    Rectangle {
        z: 1
        width: 1
        height: parent.height
        color: Theme.border
    }
}
