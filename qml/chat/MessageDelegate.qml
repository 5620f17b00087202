import QtQuick
import Velmora

// One row of the chat: the scientist's bubble with files, or an agent's
// message with its header, text, typing dots, metric chips, results button
// and, on card rows, the card. Only the layout of the row's kind is built.
Item {
    id: root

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
    property string flashKey
    // The session controller the embedded cards talk to.
    property var controller: RunController

    signal showInDiagram(string nodeId)
    // The stop message's way to the API keys.
    signal settingsRequested()

    implicitHeight: layout.item ? (layout.item as Item).implicitHeight : 0

    Rectangle {
        objectName: "flash"
        anchors.fill: parent
        anchors.margins: -4
        radius: 10
        color: root.flashKey !== "" && root.flashKey === root.key ? Theme.selectedSoft : "transparent"

        Behavior on color {
            ColorAnimation {
                duration: 400
            }
        }
    }

    Loader {
        id: layout
        objectName: "layout"
        width: root.width
        sourceComponent: root.kind === "user" ? scientistLayout : agentLayout
    }

    Component {
        id: scientistLayout

        Column {
            id: scientist
            objectName: "scientist"
            readonly property real w: root.width // qmllint disable unqualified
            spacing: 5

            Item {
                // The natural width of the text, unwrapped, sizes the bubble.
                width: 0
                height: 0
                visible: false

                UiText {
                    id: natural
                    text: root.text // qmllint disable unqualified
                    lineHeight: 1.15
                }
            }

            RoundedBox {
                id: bubble
                objectName: "bubble"
                visible: root.text !== "" // qmllint disable unqualified
                x: scientist.w - width
                width: Math.min(0.88 * scientist.w, Math.ceil(natural.implicitWidth) + 26)
                height: bubbleText.height + 18
                color: Theme.primary
                radius: 14
                bottomRightRadius: 4

                UiText {
                    id: bubbleText
                    objectName: "bubbleText"
                    x: 13
                    y: 9
                    width: Math.min(Math.ceil(natural.implicitWidth), 0.88 * scientist.w - 26)
                    text: root.text // qmllint disable unqualified
                    color: "white"
                    wrapMode: Text.Wrap
                    lineHeight: 1.15
                }
            }

            Column {
                objectName: "files"
                visible: root.files && root.files.length > 0 // qmllint disable unqualified
                x: scientist.w - width
                spacing: 4

                Repeater {
                    model: root.files // qmllint disable unqualified

                    FileChip {
                        required property var modelData
                        anchors.right: parent ? parent.right : undefined
                        file: modelData
                        maxWidth: 0.6 * scientist.w // qmllint disable unqualified
                    }
                }
            }

            UiText {
                objectName: "sender"
                x: scientist.w - width
                text: root.who + " · " + root.time // qmllint disable unqualified
                size: 11
                color: Theme.muted2
                tabular: true
            }

            // A question whose reply a quit or a crash cut off: said so under
            // it, and asked again from here.
            Column {
                objectName: "unanswered"
                visible: root.widget === "unanswered" // qmllint disable unqualified
                x: scientist.w - width
                spacing: 6

                Row {
                    anchors.right: parent.right
                    spacing: 4

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "error"
                        size: 15
                        color: Theme.warnFg
                    }

                    UiText {
                        objectName: "unansweredNote"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Отговорът не пристигна: програмата беше затворена."
                        size: 11.5
                        color: Theme.warnFg
                    }
                }

                Btn {
                    objectName: "askAgainAction"
                    anchors.right: parent.right
                    height: 30
                    radius: 8
                    icon: "refresh"
                    iconSize: 16
                    text: "Попитай отново"
                    fontSize: 12.5
                    fg: Theme.primary
                    onClicked: root.controller.askAgain(root.text, root.time) // qmllint disable unqualified
                }
            }
        }
    }

    Component {
        id: agentLayout

        Row {
            objectName: "agent"
            spacing: 10

            Avatar {
            }

            Column {
                id: column
                readonly property bool isBot: root.kind === "bot" // qmllint disable unqualified
                readonly property bool isWidget: root.kind === "widget" // qmllint disable unqualified
                width: root.width - 36 // qmllint disable unqualified
                spacing: isWidget ? 8 : 6

                AgentHeader {
                    objectName: "header"
                    nodeTitle: root.nodeTitle // qmllint disable unqualified
                    icon: root.icon // qmllint disable unqualified
                    time: root.time // qmllint disable unqualified
                    onPicked: root.showInDiagram(root.node) // qmllint disable unqualified
                }

                Row {
                    objectName: "typingRow"
                    visible: root.typing // qmllint disable unqualified
                    spacing: 5
                    topPadding: 4
                    bottomPadding: 4

                    Repeater {
                        model: 3

                        Rectangle {
                            id: dot
                            required property int index
                            // How far the dot has lit up above its resting 0.25.
                            property real glow

                            anchors.verticalCenter: parent.verticalCenter
                            width: 6
                            height: 6
                            radius: 3
                            color: Theme.primary
                            opacity: 0.25 + glow

                            SequentialAnimation on glow {
                                running: root.typing // qmllint disable unqualified
                                paused: running && !dot.visible
                                loops: Animation.Infinite
                                PauseAnimation {
                                    duration: dot.index * 200
                                }
                                NumberAnimation {
                                    to: 0.75
                                    duration: 480
                                }
                                NumberAnimation {
                                    to: 0
                                    duration: 480
                                }
                                PauseAnimation {
                                    duration: 240 + (2 - dot.index) * 200
                                }
                            }
                        }
                    }

                    UiText {
                        objectName: "typingText"
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 4
                        text: root.text // qmllint disable unqualified
                        size: 13
                        color: Theme.muted2
                    }
                }

                // A card's row may say nothing before its card: its body is
                // there, empty, and takes no line between header and card.
                // A formula wider than the column scrolls sideways in it.
                ScrollingMathText {
                    objectName: "bodyScroll"
                    textName: "body"
                    visible: !root.typing // qmllint disable unqualified
                    width: column.width
                    source: root.text // qmllint disable unqualified
                }

                Flow {
                    objectName: "metrics"
                    visible: column.isBot && !root.typing && root.metrics && root.metrics.length > 0 // qmllint disable unqualified
                    width: column.width
                    spacing: 6

                    Repeater {
                        model: column.isBot && !root.typing ? root.metrics : [] // qmllint disable unqualified

                        Chip {
                            required property var modelData
                            k: modelData.k
                            v: modelData.v
                            valueFirst: true
                        }
                    }
                }

                // A stopped or refused run: go on from here, and where the key
                // is missing or refused, the way to it first.
                Row {
                    objectName: "stopActions"
                    visible: column.isBot && (root.widget === "stopped" || root.widget === "key") // qmllint disable unqualified
                    spacing: 8

                    Btn {
                        objectName: "settingsAction"
                        visible: root.widget === "key" // qmllint disable unqualified
                        height: 30
                        radius: 8
                        icon: "key"
                        iconSize: 16
                        text: "Към настройките"
                        fontSize: 12.5
                        onClicked: root.settingsRequested() // qmllint disable unqualified
                    }

                    Btn {
                        objectName: "playAction"
                        height: 30
                        radius: 8
                        icon: "play_arrow"
                        iconSize: 17
                        text: "Пусни отново"
                        fontSize: 12.5
                        fg: Theme.primary
                        onClicked: root.controller.togglePlay() // qmllint disable unqualified
                    }
                }

                Btn {
                    objectName: "resultsButton"
                    visible: column.isBot && !root.typing // qmllint disable unqualified
                    x: -6
                    height: 26
                    radius: 6
                    padLeft: 6
                    padRight: 8
                    spacing: 5
                    icon: "right_panel_open"
                    iconSize: 15
                    text: "Резултати в диаграмата"
                    fontSize: 12
                    weight: Font.Normal
                    fg: Theme.muted
                    bg: "transparent"
                    hoverBg: Qt.rgba(127 / 255, 140 / 255, 160 / 255, 0.16)
                    borderColor: "transparent"
                    hoverBorderColor: "transparent"
                    onClicked: root.showInDiagram(root.node) // qmllint disable unqualified
                }

                Loader {
                    id: card
                    objectName: "card"
                    active: column.isWidget
                    visible: active
                    width: Math.min(column.width, 560)
                    sourceComponent: root.widget === "ask" || root.widget === "limit" ? askCard : paramCard // qmllint disable unqualified
                }

                Component {
                    id: askCard

                    AskCard {
                        objectName: "askCard"
                        kind: root.widget // qmllint disable unqualified
                        controller: root.controller // qmllint disable unqualified
                    }
                }

                Component {
                    id: paramCard

                    ParamCard {
                        objectName: "paramCard"
                        widget: root.widget // qmllint disable unqualified
                        controller: root.controller // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
