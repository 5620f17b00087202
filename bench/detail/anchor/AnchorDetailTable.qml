import QtQuick
import Velmora

// The table of a result section: a header band and one row per record. With
// three or more columns a first column of names takes 42 % of the width; a
// first column of numbers (an island, a round) is as wide as the others.
Rectangle {
    id: box

    // {columns: [text], rows: [[value]]}
    property var table: ({})

    readonly property var tableColumns: Array.isArray(table.columns) ? table.columns : []
    readonly property var tableRows: Array.isArray(table.rows) ? table.rows : []

    function isNumber(value) {
        if (typeof value === "number")
            return true
        const text = String(value ?? "").trim().replace(",", ".").replace("\u2212", "-")
        return text === "" || text === "\u2014" || isFinite(Number(text))
    }

    implicitHeight: tableCol.height + 2
    radius: 10
    color: Theme.surface
    border.width: 1
    border.color: Theme.border3
    clip: true

    Column {
        id: tableCol
        objectName: "tableCol"

        readonly property int n: box.tableColumns.length
        readonly property bool firstIsName: box.tableRows.some(row => Array.isArray(row) && row.length > 0
                                                               && !box.isNumber(row[0]))
        readonly property real firstWidth: n > 1 ? (firstIsName ? Math.max(0.42 * width, width / n) : width / n) : width
        readonly property real otherWidth: n > 1 ? (width - firstWidth) / (n - 1) : 0

        function columnWidth(index) {
            return index === 0 ? firstWidth : otherWidth
        }

        x: 1
        y: 1
        width: box.width - 2

        // The band follows the box's top corners; its lower part is square.
        Item {
            objectName: "headBand"
            width: tableCol.width
            height: headRow.height + 12

            RoundedBox {
                anchors.fill: parent
                radius: 9
                bottomLeftRadius: 0
                bottomRightRadius: 0
                color: Theme.canvas
            }

            Row {
                id: headRow
                objectName: "headRow"
                y: 6

                Repeater {
                    model: box.tableColumns

                    UiText {
                        required property var modelData
                        required property int index

                        width: tableCol.columnWidth(index) // qmllint disable unqualified
                        leftPadding: 12
                        rightPadding: 6
                        text: String(modelData)
                        size: 11.5
                        weight: Font.DemiBold
                        color: Theme.muted
                        // A two-word header takes two lines rather than an ellipsis.
                        wrapMode: Text.WordWrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                    }
                }
            }

            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.divider
            }
        }

        Repeater {
            objectName: "bodyRows"
            model: box.tableRows

            Item {
                id: bodyRow

                required property var modelData
                required property int index

                width: tableCol.width // qmllint disable unqualified
                height: cells.height + 14

                Row {
                    id: cells
                    objectName: "cells"
                    y: 7

                    Repeater {
                        model: Array.isArray(bodyRow.modelData) ? bodyRow.modelData : []

                        UiText {
                            required property var modelData
                            required property int index

                            width: tableCol.columnWidth(index) // qmllint disable unqualified
                            leftPadding: 12
                            rightPadding: 6
                            text: modelData === null || modelData === undefined ? "" : String(modelData)
                            size: 12.5
                            // A long number breaks inside rather than run past the edge.
                            wrapMode: Text.Wrap
                            tabular: index > 0
                        }
                    }
                }

                Rectangle {
                    objectName: "rowLine"
                    visible: bodyRow.index < box.tableRows.length - 1 // qmllint disable unqualified
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.divider
                }
            }
        }
    }
}
