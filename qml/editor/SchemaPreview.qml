import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The diagram a method script declares, laid out by the script library and
// drawn without running anything: every node in its finished look, no arrow
// lit. It fits itself to the pane, or to the width for a long method, and a
// zoom box overrides that. A method that can only be shown says why on top.
Rectangle {
    id: preview

    // {nodes, edges, stages, width, height} as the script library lays it out.
    property var schema: ({nodes: [], edges: [], stages: [], width: 1, height: 1})
    // {schemaOnly, schemaReason} of the open script.
    property var info: ({})
    // The scale chosen with the zoom box; 0 is automatic.
    property real userScale: 0

    readonly property var nodes: Array.isArray(schema.nodes) ? schema.nodes : []
    readonly property var edges: Array.isArray(schema.edges) ? schema.edges : []
    readonly property var stages: Array.isArray(schema.stages) ? schema.stages : []
    // A schema without a block comes with no size: it counts as one unit.
    readonly property real schemaW: Math.max(1, Number(schema.width) || 0)
    readonly property real schemaH: Math.max(1, Number(schema.height) || 0)
    readonly property real fitBoth: Math.min((width - 40) / schemaW, (height - notice.height - 40) / schemaH)
    readonly property real autoScale: fitBoth >= 0.7 ? Math.min(1.25, fitBoth)
                                                     : Math.min(1, Math.max(0.5, (width - 40) / schemaW))
    readonly property real sc: userScale > 0 ? userScale : autoScale
    readonly property alias flick: previewFlick

    function zoom(factor) {
        userScale = Math.min(2, Math.max(0.3, sc * factor))
    }

    // A newly opened script starts at the automatic scale, at its top left.
    function reset() {
        userScale = 0
        previewFlick.contentX = 0
        previewFlick.contentY = 0
    }

    color: Theme.canvas
    clip: true

    EmptyState {
        objectName: "empty"
        visible: preview.nodes.length === 0
        anchors.centerIn: parent
        width: Math.min(420, preview.width - 48)
        icon: "account_tree"
        title: "Скриптът няма схема"
        subtitle: "Блокът СХЕМА … КРАЙ описва възлите и връзките, които се виждат в изгледа „Схема“."
    }

    Rectangle {
        id: notice
        objectName: "notice"
        visible: preview.info.schemaOnly === true
        width: preview.width
        height: visible ? noticeText.height + 16 : 0
        color: Theme.selectedSoft

        Icon {
            x: 16
            y: 8
            name: "info"
            size: 16
            color: Theme.primary
        }

        UiText {
            id: noticeText
            objectName: "noticeText"
            x: 40
            y: 8
            width: preview.width - 56
            text: "Само схема: " + String(preview.info.schemaReason ?? "")
                  + ", затова методът не се пуска. Схемата следва фигурите на статията."
            size: 12.5
            color: Theme.text3
            wrapMode: Text.WordWrap
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border2
        }
    }

    Flickable {
        id: previewFlick
        objectName: "previewFlick"
        anchors.fill: parent
        anchors.topMargin: notice.height
        contentWidth: Math.max(width, preview.schemaW * preview.sc + 40)
        contentHeight: Math.max(height, preview.schemaH * preview.sc + 40)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}
        ScrollBar.horizontal: ScrollBar {}

        Item {
            id: drawing
            objectName: "drawing"
            x: (previewFlick.contentWidth - preview.schemaW * preview.sc) / 2
            y: (previewFlick.contentHeight - preview.schemaH * preview.sc) / 2
            width: preview.schemaW
            height: preview.schemaH
            scale: preview.sc
            transformOrigin: Item.TopLeft

            Repeater {
                objectName: "frames"
                model: preview.stages

                StageFrame {
                    scripted: true
                }
            }

            Repeater {
                objectName: "edges"
                model: preview.edges

                EdgeItem {
                    required property var modelData

                    width: drawing.width // qmllint disable unqualified
                    height: drawing.height // qmllint disable unqualified
                    path: String(modelData.path ?? "")
                    hot: false
                    dashed: modelData.dashed === true
                    endX: Number(modelData.endX) || 0
                    endY: Number(modelData.endY) || 0
                    endAngle: Number(modelData.endAngle) || 0
                }
            }

            Repeater {
                objectName: "labels"
                model: preview.edges

                EdgeLabel {
                    required property var modelData

                    label: String(modelData.label ?? "")
                    lx: Number(modelData.lx) || 0
                    ly: Number(modelData.ly) || 0
                    labelStart: modelData.labelStart === true
                    hot: false
                }
            }

            Repeater {
                objectName: "cards"
                model: preview.nodes

                NodeCard {
                    required property var modelData

                    enabled: false
                    nodeId: String(modelData.nodeId ?? "")
                    nx: Number(modelData.nx) || 0
                    ny: Number(modelData.ny) || 0
                    w: Number(modelData.w) || 0
                    h: Number(modelData.h) || 0
                    icon: String(modelData.icon ?? "")
                    title: String(modelData.title ?? "")
                    sub: String(modelData.sub ?? "")
                    lines: String(modelData.lines ?? "")
                    kind: String(modelData.kind ?? "")
                    tot: ""
                    totOutline: false
                    phase: "done"
                    selected: false
                    badge: ""
                }
            }
        }
    }

    Rectangle {
        objectName: "zoomBox"
        visible: preview.nodes.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 18
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: zoomRow.width + 8
        height: 36
        radius: 9
        color: Theme.surface
        border.width: 1
        border.color: Theme.border

        Row {
            id: zoomRow
            objectName: "zoomRow"
            anchors.centerIn: parent
            spacing: 2

            IconButton {
                objectName: "zoomOut"
                width: 30
                height: 28
                radius: 6
                icon: "remove"
                iconSize: 18
                iconColor: Theme.text3
                tip: "Намали"
                onClicked: preview.zoom(1 / 1.25)
            }

            UiText {
                objectName: "percent"
                width: 44
                height: 28
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: Math.floor(preview.sc * 100 + 0.5) + "%"
                size: 12
                color: Theme.muted
                tabular: true
            }

            IconButton {
                objectName: "zoomIn"
                width: 30
                height: 28
                radius: 6
                icon: "add"
                iconSize: 18
                iconColor: Theme.text3
                tip: "Увеличи"
                onClicked: preview.zoom(1.25)
            }

            IconButton {
                objectName: "fit"
                width: 30
                height: 28
                radius: 6
                icon: "fit_screen"
                iconSize: 17
                iconColor: Theme.text3
                tip: "Побери"
                onClicked: preview.userScale = 0
            }
        }
    }
}
