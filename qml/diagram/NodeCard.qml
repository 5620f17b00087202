import QtQuick
import Velmora

// One node of a method diagram: kind, state, tree-of-thoughts tag, badge and,
// while the node works, a halo and a bar that runs for one step. Its parent
// is the diagram's canvas: the card places itself in schema units and the
// host scales the canvas as a whole. The run clock comes from the host; the
// schema preview leaves it alone and disables the card.
Item {
    id: node

    required property string nodeId
    required property real nx
    required property real ny
    required property real w
    required property real h
    required property string icon
    required property string title
    required property string sub
    required property string lines
    required property string kind
    required property string tot
    required property bool totOutline
    required property string phase
    required property bool selected
    required property string badge

    // The run clock: a change of step restarts the bar of a node that stays
    // active (the same node can work in two steps in a row).
    property int stepSeen: 0
    property int stepDuration: 2600
    // The example session's steps last exactly one pass of the bar; a real
    // agent's bar keeps sweeping while it works.
    property bool demo: false
    property bool playing: true
    // The scale the host draws the canvas at: the focus ring keeps its
    // width on screen.
    property real viewScale: 1

    readonly property bool active: phase === "active"
    readonly property bool done: phase === "done"
    readonly property bool dashedBorder: kind === "ext" || kind === "store"
    readonly property bool hovered: mouse.containsMouse && enabled

    signal picked(string nodeId)
    // Escape on the card that is shown in the detail panel.
    signal dismissed(string nodeId)

    x: nx
    y: ny
    width: w
    height: h

    // Tab reaches the card: Enter or Space opens its detail as a click
    // does, Escape closes it again.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: title + (active ? ", работи" : done ? ", готово" : "")
    Accessible.description: sub
    Accessible.focusable: true
    Accessible.onPressAction: node.picked(node.nodeId)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            event.accepted = true
            node.picked(node.nodeId)
        } else if (event.key === Qt.Key_Escape && node.selected) {
            event.accepted = true
            node.dismissed(node.nodeId)
        }
    }

    // The halo, the dashed outline and the bar are made only while shown:
    // a diagram's cards are most of the first frame's work, and few of them
    // work or are drawn dashed at a time.
    Loader {
        z: -1
        anchors.fill: parent
        active: node.active
        sourceComponent: PulseRing {
            objectName: "halo"
            running: node.active // qmllint disable unqualified
        }
    }

    Rectangle {
        objectName: "ring"
        visible: node.selected
        anchors.fill: parent
        anchors.margins: -5
        radius: 15
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(43 / 255, 87 / 255, 151 / 255, 0.35)
    }

    Rectangle {
        id: card
        objectName: "card"

        readonly property int borderWidth: node.dashedBorder && !node.active && !node.hovered
                                           ? 0 : (node.active ? 2 : 1)

        anchors.fill: parent
        radius: 10
        clip: true
        color: node.active ? Theme.surface
                           : node.kind === "human" ? Theme.selectedSoft
                                                   : node.kind === "out" ? "#F1F8F4" : Theme.surface
        border.width: borderWidth
        border.color: node.hovered ? Theme.primarySoft
                                   : node.active ? Theme.primary
                                                 : node.done ? Theme.dotIdle : Theme.border

        Loader {
            anchors.fill: parent
            active: card.borderWidth === 0
            sourceComponent: DashedRect {
                objectName: "dashedOutline"
                strokeColor: Theme.disabledLine
                // The canvas is scaled as a whole: a texture of the outline
                // would blur when zoomed in.
                layer.enabled: false
            }
        }

        Column {
            id: body

            // How far the texts reach, for the badge to keep clear of them.
            readonly property real textRight: x + Math.max(ic.width + titleRow.spacing + titleText.width
                                                           + (totTag.visible ? totTag.width + 6 : 0),
                                                           subText.visible ? subText.contentWidth : 0,
                                                           linesText.visible ? linesText.contentWidth : 0)
            readonly property real textBottom: y + height

            x: 12
            y: 9
            width: card.width - 24
            spacing: 3

            Row {
                id: titleRow
                width: parent.width
                spacing: 6

                Icon {
                    id: ic
                    objectName: "ic"
                    anchors.verticalCenter: parent.verticalCenter
                    name: node.icon
                    size: 17
                    color: node.active ? Theme.primary : node.done ? Theme.text3 : Theme.faint
                }

                UiText {
                    id: titleText
                    objectName: "title"
                    anchors.verticalCenter: parent.verticalCenter
                    // Keeps the title and the tag at least 12 clear of the
                    // status icon.
                    width: Math.min(Math.ceil(implicitWidth),
                                    titleRow.width - ic.width - status.width
                                    - (totTag.visible ? totTag.width + 6 : 0) - 18)
                    text: node.title
                    weight: Font.DemiBold
                    color: node.done || node.active ? Theme.text : Theme.muted
                    wrapMode: Text.WordWrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    lineHeightMode: Text.ProportionalHeight
                    lineHeight: 1.05
                    // One long word in a narrow card cannot wrap: it reads
                    // whole a little smaller, down to 11 px.
                    fontSizeMode: node.title.indexOf(" ") < 0 ? Text.HorizontalFit : Text.FixedSize
                    minimumPointSize: 11 * Theme.pt
                }

                Rectangle {
                    id: totTag
                    objectName: "totTag"
                    visible: node.tot !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.ceil(totText.implicitWidth) + 8
                    height: 15
                    radius: 4
                    color: node.totOutline ? Theme.surface : Theme.tot
                    border.width: 1
                    border.color: Theme.tot

                    UiText {
                        id: totText
                        objectName: "totText"
                        anchors.centerIn: parent
                        text: node.tot
                        size: 10
                        weight: Font.Bold
                        color: node.totOutline ? Theme.totText : "white"
                    }
                }
            }

            UiText {
                id: subText
                objectName: "sub"
                visible: node.sub !== ""
                text: node.sub
                monospace: true
                size: 10.5
                color: Theme.muted2
            }

            UiText {
                id: linesText
                objectName: "lines"
                visible: node.lines !== ""
                width: parent.width
                text: node.lines
                size: 11.5
                color: Theme.text3
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1.1
            }
        }

        Icon {
            id: status
            objectName: "status"
            anchors.top: parent.top
            anchors.topMargin: 9
            anchors.right: parent.right
            anchors.rightMargin: 12
            size: 16
            name: node.active ? "progress_activity" : node.done ? "check_circle" : "radio_button_unchecked"
            color: node.active ? Theme.primary : node.done ? Theme.check : Theme.dotIdle
            spinning: node.active
        }

        // The bar lies on the card's bottom edge; each part shows the bottom
        // strip of a card-sized rounded box, so it follows the corners.
        Loader {
            id: barLoader
            anchors.bottom: parent.bottom
            width: card.width
            height: 3
            active: node.active
            sourceComponent: Item {
                id: bar
                objectName: "bar"

                clip: true

                Connections {
                    target: node // qmllint disable unqualified
                    function onStepSeenChanged() {
                        if (node.active) // qmllint disable unqualified
                            fillAnim.restart()
                    }
                }

                Rectangle {
                    y: bar.height - card.height // qmllint disable unqualified
                    width: card.width // qmllint disable unqualified
                    height: card.height // qmllint disable unqualified
                    radius: card.radius // qmllint disable unqualified
                    color: Qt.rgba(43 / 255, 87 / 255, 151 / 255, 0.12)
                }

                Item {
                    id: fill
                    objectName: "fill"
                    height: bar.height
                    width: 0
                    clip: true

                    Rectangle {
                        y: bar.height - card.height // qmllint disable unqualified
                        width: card.width // qmllint disable unqualified
                        height: card.height // qmllint disable unqualified
                        radius: card.radius // qmllint disable unqualified
                        color: Theme.primary
                    }
                }

                NumberAnimation {
                    id: fillAnim
                    objectName: "fillAnim"
                    target: fill
                    property: "width"
                    from: 0
                    // The card's own size: the body's is not laid out yet when
                    // a card starts out active.
                    to: node.w // qmllint disable unqualified
                    duration: node.stepDuration // qmllint disable unqualified
                    loops: node.demo ? 1 : Animation.Infinite // qmllint disable unqualified
                    running: node.active // qmllint disable unqualified
                    // Also while the diagram is not shown, which would
                    // otherwise draw frames for it.
                    paused: running && (!node.playing || !node.visible) // qmllint disable unqualified
                }
            }
        }
    }

    // The badge sits in the card's bottom right corner; where the card's
    // texts reach that corner it moves onto the bottom edge, so it never
    // covers a word.
    Tag {
        id: badgeTag
        objectName: "badge"

        readonly property real insideY: node.height - 7 - height
        readonly property bool onEdge: body.textBottom > insideY && body.textRight > x - 4

        visible: node.badge !== ""
        x: node.width - 8 - width
        y: onEdge ? node.height - height / 2 : insideY
        text: node.badge
        color: node.active ? Theme.primary : Theme.okBg
        fg: node.active ? "white" : Theme.okFg
        border.width: onEdge ? 1 : 0
        border.color: Theme.surface
    }

    // Hover and cursor only: presses go on to the tap below and to the
    // stage, so a drag that starts on a card still pans the diagram.
    MouseArea {
        id: mouse
        objectName: "mouse"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        objectName: "tap"
        acceptedButtons: Qt.LeftButton
        onTapped: node.picked(node.nodeId)
    }

    // Outside the card, whose own clip would cut it.
    FocusRing {
        readonly property real px: 1 / Math.max(0.01, node.viewScale)

        x: -3 * px
        y: -3 * px
        width: node.width + 6 * px
        height: node.height + 6 * px
        radius: card.radius + 3 * px
        border.width: 2 * px
    }
}
