import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The chat pane of the current session: header with the run pill, the agent
// strip, the messages and the composer. The list follows the end of the
// conversation while the scientist stays there.
Rectangle {
    id: root

    property string flashKey
    property var controller: RunController

    signal showInDiagram(string nodeId)
    signal settingsRequested()

    // Centres the last row with this key; an unknown key changes nothing.
    // Rows far from the view are placed by an estimate of the heights
    // between; once the rows around it are laid out, a second pass places it
    // where they put it (unless the list followed the end meanwhile).
    function scrollToKey(key) {
        const i = root.controller.messages.lastIndexOf("key", key)
        if (i < 0)
            return
        list.stick = false
        list.positionViewAtIndex(i, ListView.Center)
        list.settleOn = i
        settleTimer.restart()
    }

    color: Theme.surface

    Rectangle {
        id: header
        objectName: "header"
        width: parent.width
        height: 50
        color: "white"

        UiText {
            objectName: "title"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Чат с агента"
            size: 14.5
            weight: Font.DemiBold
        }

        Rectangle {
            objectName: "pill"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: runRow.implicitWidth + 20
            height: 24
            radius: 12
            color: Theme.track

            Row {
                id: runRow
                anchors.centerIn: parent
                spacing: 6

                Dot {
                    objectName: "runDot"
                    anchors.verticalCenter: parent.verticalCenter
                    color: Theme.runDot(root.controller.runState)
                }

                UiText {
                    objectName: "runLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.controller.runLabel
                    size: 12
                    color: Theme.text2
                }
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border2
        }
    }

    AgentStrip {
        id: strip
        objectName: "strip"
        anchors.top: header.bottom
        width: parent.width
        controller: root.controller
        onPicked: nodeId => root.showInDiagram(nodeId)
    }

    ListView {
        id: list
        objectName: "list"

        property int lastStep: root.controller.step
        readonly property real padX: Math.max(16, (width - 760) / 2)
        property bool stick: true
        property int settleOn: -1

        function toEnd() {
            stick = true
            Qt.callLater(list.positionViewAtEnd) // qmllint disable type
            endTimer.restart()
        }

        anchors.top: strip.bottom
        anchors.bottom: composer.top
        width: parent.width
        clip: true
        spacing: 16
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        model: root.controller.messages
        // Up, Down and the page keys that a row's control leaves scroll the
        // chat (a wide message keeps Left, Right, Home and End to move
        // across); the list's own walk of its current row is not used.
        keyNavigationEnabled: false
        Keys.onPressed: event => {
            const vertical = event.key === Qt.Key_Up || event.key === Qt.Key_Down
                || event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown
            if (vertical && scrollKeys.press(event)) {
                list.settleOn = -1
                list.stick = list.atYEnd
            }
        }
        header: Item {
            height: 18
        }
        footer: Item {
            height: 18
        }

        ScrollBar.vertical: ScrollBar {
        }

        KeyScroll {
            id: scrollKeys
            view: list
        }

        WheelScroll {
            view: list
            onScrolled: {
                list.settleOn = -1
                list.stick = list.atYEnd
            }
        }

        // Tab to a control of a row out of sight scrolls to it; the list
        // follows the end again only when that is where the control is.
        FocusFollower {
            flickable: list
            onFollowed: {
                list.settleOn = -1
                list.stick = list.atYEnd
            }
        }

        onCountChanged: toEnd()
        // A smaller window (or a taller composer) would leave the last
        // message under the composer: the end comes back while the list sticks.
        onHeightChanged: {
            if (stick)
                toEnd()
        }
        onContentHeightChanged: {
            if (stick && !moving)
                endTimer.restart()
            else if (settleOn >= 0 && !moving)
                settleTimer.restart() // rows laid out around it move the row asked for
        }
        onMovementStarted: settleOn = -1
        onMovementEnded: stick = atYEnd

        Connections {
            target: root.controller
            function onStateChanged() {
                if (root.controller.step !== list.lastStep) {
                    list.lastStep = root.controller.step
                    list.toEnd()
                }
            }
        }

        // The list resets the x of its delegates, so the message sits in a
        // wrapper at the side margin.
        delegate: Item {
            id: wrap

            // Tab follows the order in which the rows stand among their
            // siblings, which the list leaves to chance: each row takes its
            // place by index, so Tab reads the conversation top to bottom.
            function takePlace() {
                TabOrder.place(wrap, "rowIndex")
            }

            readonly property int rowIndex: index
            // A row set aside for reuse keeps its old index and stays in
            // the item tree: hidden, Tab passes it by.
            property bool pooled: false

            visible: !pooled
            ListView.onPooled: pooled = true
            ListView.onReused: pooled = false
            required property int index
            required property string key
            required property string kind
            required property string node
            required property string nodeTitle
            required property string icon
            required property string text
            required property string who
            required property string time
            required property bool typing
            required property var metrics
            required property string widget
            required property var files

            width: ListView.view ? ListView.view.width : 0
            height: msg.implicitHeight

            MessageDelegate {
                id: msg
                x: list.padX // qmllint disable unqualified
                width: wrap.width - 2 * list.padX // qmllint disable unqualified
                key: wrap.key
                kind: wrap.kind
                node: wrap.node
                nodeTitle: wrap.nodeTitle
                icon: wrap.icon
                text: wrap.text
                who: wrap.who
                time: wrap.time
                typing: wrap.typing
                metrics: wrap.metrics
                widget: wrap.widget
                files: wrap.files
                flashKey: root.flashKey // qmllint disable unqualified
                controller: root.controller // qmllint disable unqualified
                onShowInDiagram: nodeId => root.showInDiagram(nodeId)
                onSettingsRequested: root.settingsRequested() // qmllint disable unqualified
            }

            onRowIndexChanged: takePlace()
            onVisibleChanged: {
                if (visible)
                    takePlace()
            }
            Component.onCompleted: takePlace()
        }

        Component.onCompleted: toEnd()
    }

    ChatKeys {
        list: list
        above: strip
        below: composer
        onBrought: {
            list.settleOn = -1
            list.stick = list.atYEnd
        }
    }

    Timer {
        id: settleTimer
        interval: 0
        onTriggered: {
            if (!list.stick && list.settleOn >= 0 && list.settleOn < list.count)
                list.positionViewAtIndex(list.settleOn, ListView.Center)
        }
    }

    Timer {
        id: endTimer
        interval: 60
        onTriggered: {
            if (list.stick)
                list.positionViewAtEnd()
        }
    }

    Composer {
        id: composer
        objectName: "composer"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        controller: root.controller
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.border2
        z: 10
    }
}
