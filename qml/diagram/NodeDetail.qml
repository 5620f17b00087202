import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The results and answers of one node, given as the controller builds them:
// a header with the node's state, follow and close buttons, the two tabs and
// a scrolling column. It chooses nothing itself: following, closing and
// opening in the chat go to its host.
Rectangle {
    id: root

    // The detail record {icon, title, state, status, empty, metrics, sections}.
    property var detail: ({})
    // A list model of the answers, with the roles label, time and text.
    property var answers: null
    property bool following: true
    // The node shown, sent with openInChat.
    property string nodeId: ""
    property string tab: "res"

    readonly property var metrics: Array.isArray(detail.metrics) ? detail.metrics : []
    readonly property var sections: Array.isArray(detail.sections) ? detail.sections : []
    readonly property int answerCount: answers ? answers.count : 0
    // How many sections fill the first frame, from what their records hold:
    // a row is at least 37 high, a table row about 32, so one more is made
    // than shows rather than one less.
    readonly property int firstSections: {
        let height = metrics.length > 0 ? Math.ceil(metrics.length / 3) * 62 : 0
        for (let i = 0; i < sections.length; ++i) {
            if (height > scroll.height)
                return i + 1
            const section = sections[i]
            const table = section.table && Array.isArray(section.table.rows) ? section.table.rows.length : -1
            height += 24 + (table >= 0 ? 34 + 32 * table + 8 : 0)
                + (Array.isArray(section.items) ? 37 * section.items.length : 0) + 18
        }
        return sections.length
    }
    // The panel has shown its first frame: from then on its sections are
    // all made at once, as a user may be anywhere in them.
    property bool shown: false
    // Every section is made.
    readonly property bool sectionsMade: {
        for (let i = 0; i < sectionList.count; ++i) {
            const made = sectionList.itemAt(i) as Loader
            if (!made || made.status !== Loader.Ready)
                return false
        }
        return sectionList.count === (results.width > 0 ? sections.length : 0)
    }

    signal closeRequested()
    signal openInChat(string nodeId)
    signal followClicked()

    color: Theme.panel
    // Escape from any control of the panel closes it, as its close button does.
    Keys.onEscapePressed: closeRequested()

    Connections {
        target: root.shown ? null : root.Window.window
        function onFrameSwapped() {
            root.shown = true
        }
    }

    Rectangle {
        objectName: "leftBorder"
        width: 1
        height: root.height
        color: Theme.border
    }

    Column {
        id: head
        objectName: "head"
        x: 18
        width: root.width - 28
        topPadding: 12
        bottomPadding: 10
        spacing: 10

        Row {
            id: headerRow
            width: head.width
            spacing: 10

            Rectangle {
                objectName: "iconTile"
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                radius: 8
                color: Theme.selected

                Icon {
                    objectName: "icon"
                    anchors.centerIn: parent
                    name: String(root.detail.icon ?? "")
                    size: 19
                    color: Theme.primary
                }
            }

            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: headerRow.width - 32 - follow.width - close.width - 3 * headerRow.spacing
                spacing: 1

                UiText {
                    objectName: "title"
                    width: parent.width
                    text: String(root.detail.title ?? "")
                    size: 14.5
                    weight: Font.DemiBold
                    elide: Text.ElideRight
                }

                Row {
                    spacing: 5

                    Dot {
                        objectName: "stateDot"
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.detail.state === "active" ? Theme.primary
                                                              : root.detail.state === "done" ? Theme.dotGreen
                                                                                             : Theme.dotGrey
                    }

                    UiText {
                        objectName: "status"
                        anchors.verticalCenter: parent.verticalCenter
                        text: String(root.detail.status ?? "")
                        size: 11.5
                        color: Theme.muted
                    }
                }
            }

            IconButton {
                id: follow
                objectName: "follow"
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                icon: "my_location"
                iconSize: 17
                bg: root.following ? Theme.selected : Theme.surface
                hoverBg: bg
                borderColor: root.following ? Theme.primaryBorder : Theme.border
                iconColor: root.following ? Theme.primary : Theme.text3
                tip: root.following ? "Следва агента — натиснете, за да задържите тази стъпка"
                                    : "Задържано — натиснете, за да следвате агента"
                onClicked: root.followClicked()
            }

            IconButton {
                id: close
                objectName: "close"
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                icon: "close"
                iconColor: Theme.text3
                hoverBg: Qt.rgba(127 / 255, 140 / 255, 160 / 255, 0.16)
                tip: "Затвори"
                onClicked: root.closeRequested()
            }
        }

        Segmented {
            objectName: "tabs"
            width: head.width - 8
            stretch: true
            pad: 3
            itemHeight: 28
            radius: 9
            track: Theme.tabTrack
            activeFg: Theme.text
            fontSize: 12.5
            current: root.tab
            options: [{value: "res", label: "Резултати"},
                      {value: "ans", label: "Отговори · " + root.answerCount}]
            onSelected: value => root.tab = value
        }
    }

    Rectangle {
        objectName: "divider"
        y: head.height
        width: root.width
        height: 1
        color: Theme.border
    }

    Flickable {
        id: scroll
        objectName: "scroll"
        // Bound rather than anchored: its width is there when the sections
        // are made, as anchors are not yet.
        x: 1
        y: head.height + 1
        width: Math.max(0, root.width - 1)
        height: Math.max(0, root.height - y)
        clip: true
        contentWidth: width
        contentHeight: (root.tab === "ans" ? answersCol.height : results.height) + 40
        boundsBehavior: Flickable.StopAtBounds
        // Tab reaches the results too: the arrows and page keys scroll them.
        // Tab once more goes to the first of their rows with something for
        // the keys (a table wider than the panel, a link), and the arrows
        // then move between those rows (KeyRows).
        activeFocusOnTab: true
        Accessible.role: Accessible.Pane
        Accessible.name: (root.tab === "ans" ? "Отговори" : "Резултати") + ", превъртане със стрелките"
        Accessible.focusable: true
        Keys.onPressed: event => keyScroll.press(event)

        KeyScroll {
            id: keyScroll
            view: scroll
        }

        ScrollBar.vertical: ScrollBar {}

        WheelScroll {
            view: scroll
        }

        FocusFollower {
            flickable: scroll
        }

        Column {
            id: results
            objectName: "results"
            visible: root.tab === "res"
            x: 18
            y: 16
            width: scroll.width - 36
            spacing: 18

            EmptyState {
                objectName: "emptyResults"
                visible: root.detail.empty === true
                width: results.width
                icon: "hourglass_empty"
                title: "Агентът още не е стигнал до тази стъпка"
                subtitle: "Резултатите ще се появят тук, щом бъде изпълнена."
            }

            Grid {
                objectName: "tiles"
                visible: root.metrics.length > 0
                width: results.width
                columns: 3
                spacing: 8

                Repeater {
                    model: root.metrics

                    MetricTile {
                        required property var modelData

                        width: (results.width - 16) / 3 // qmllint disable unqualified
                        k: String(modelData.k ?? "")
                        v: String(modelData.v ?? "")
                    }
                }
            }

            Repeater {
                id: sectionList
                objectName: "sections"
                // Made once the column has its width: made before (the
                // panel opens at no width, its pane gives it one at the
                // next layout), every text of them is laid out twice, first
                // a line for each word.
                model: results.width > 0 ? root.sections : []

                // When the panel opens, the sections its first frame shows
                // are made at once and the others right after that frame: a
                // node with many results opens without waiting for them.
                Loader {
                    id: sectionLoader

                    required property var modelData
                    required property int index

                    width: results.width // qmllint disable unqualified
                    active: root.shown || index < root.firstSections // qmllint disable unqualified

                    sourceComponent: DetailSection {
                        modelData: sectionLoader.modelData // qmllint disable unqualified
                        width: results.width // qmllint disable unqualified
                        keyList: results // qmllint disable unqualified
                    }
                }
            }
        }

        Column {
            id: answersCol
            objectName: "answersCol"
            visible: root.tab === "ans"
            x: 18
            y: 16
            width: scroll.width - 36
            spacing: 12

            EmptyState {
                objectName: "emptyAnswers"
                visible: root.answerCount === 0
                width: answersCol.width
                icon: "chat_bubble"
                title: "Още няма отговори от тази стъпка"
            }

            Repeater {
                model: answersCol.width > 0 ? root.answers : null

                AnswerCard {
                    required property var model

                    width: answersCol.width // qmllint disable unqualified
                    answer: model
                    onChatClicked: root.openInChat(root.nodeId) // qmllint disable unqualified
                }
            }
        }
    }

    // The scrolling area's ring lies just inside it: the panel's edges and
    // the window's would cut one drawn outside.
    FocusRing {
        objectName: "scrollRing"
        target: scroll
        x: scroll.x + 3
        y: scroll.y + 3
        width: scroll.width - 6
        height: scroll.height - 6
        targetRadius: 5
    }
}
