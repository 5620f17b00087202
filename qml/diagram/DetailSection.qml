import QtQuick
import Velmora

// One result section of a node: a heading with its note, a table and a box
// of item rows, each shown only when it has something to show.
Column {
    id: section

    // {h, note, items: [item], table?: {columns, rows}}
    required property var modelData
    // The column whose rows the arrows walk (KeyRows): its wide table and
    // the rows with a link or more to show are rows of it.
    property Item keyList: null

    readonly property string heading: String(modelData.h ?? "")
    readonly property string note: String(modelData.note ?? "")
    readonly property var table: modelData.table && typeof modelData.table === "object" ? modelData.table : null
    readonly property var items: Array.isArray(modelData.items) ? modelData.items : []

    // A section with nothing to show takes no room, nor the spacing around it.
    visible: heading !== "" || note !== "" || table !== null || items.length > 0
    spacing: 8

    Item {
        objectName: "headingLine"
        visible: section.heading !== "" || section.note !== ""
        width: section.width
        height: 16

        // A long heading is not shortened; the note is drawn over it.
        UiText {
            objectName: "heading"
            x: 2
            anchors.verticalCenter: parent.verticalCenter
            text: section.heading.toUpperCase()
            size: 11.5
            weight: Font.DemiBold
            color: Theme.muted
            font.letterSpacing: 0.69
        }

        UiText {
            objectName: "note"
            anchors.right: parent.right
            anchors.rightMargin: 2
            anchors.verticalCenter: parent.verticalCenter
            text: section.note
            size: 12
            color: Theme.muted
        }
    }

    DetailTable {
        objectName: "table"
        visible: section.table !== null
        width: section.width
        height: implicitHeight
        table: section.table ?? ({})
        caption: section.heading
        keyList: section.keyList
    }

    Rectangle {
        objectName: "itemsBox"
        visible: section.items.length > 0
        width: section.width
        height: itemsCol.height + 2
        radius: 10
        color: Theme.surface
        border.width: 1
        border.color: Theme.border3

        Column {
            id: itemsCol
            objectName: "itemsCol"
            x: 1
            y: 1
            width: parent.width - 2

            Repeater {
                model: section.items

                DetailItemRow {
                    required property var modelData
                    required property int index

                    width: itemsCol.width // qmllint disable unqualified
                    height: implicitHeight
                    item: modelData
                    isLast: index === section.items.length - 1 // qmllint disable unqualified
                    keyList: section.keyList // qmllint disable unqualified
                }
            }
        }
    }
}
