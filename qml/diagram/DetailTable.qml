import QtQuick
import Velmora

// The table of a result section: a header band and one row per record. With
// three or more columns a first column of names takes 42 % of the width; a
// first column of numbers (an island, a round) is as wide as the others. No
// column is narrower than what in it cannot break (a number with its digit
// groups and unit, a word); a table that is then wider than its box scrolls
// sideways inside it, with its scroll bar under the rows.
Rectangle {
    id: box

    // {columns: [text], rows: [[value]]}
    property var table: ({})
    // The column whose rows the arrows walk (KeyRows); a table wider than
    // its box is one of them.
    property Item keyList: null
    // The heading of its section, which a screen reader names it by.
    property string caption

    readonly property var tableColumns: Array.isArray(table.columns) ? table.columns : []
    readonly property var tableRows: Array.isArray(table.rows) ? table.rows : []

    // The cells' texts as shown, made once for the widths and the cells
    // both: a number is one piece of a line.
    readonly property var shownRows: tableRows.map(
        row => Array.isArray(row) ? row.map(value => RichText.joinNumbersText(String(value ?? ""))) : [])

    function isNumber(value) {
        if (typeof value === "number")
            return true
        const text = String(value ?? "").trim().replace(",", ".").replace("\u2212", "-")
        return text === "" || text === "\u2014" || isFinite(Number(text))
    }

    implicitHeight: tableScroll.height + 2
    radius: 10
    color: Theme.surface
    border.width: 1
    border.color: Theme.border3
    clip: true

    // The band stays where it is while the rows scroll: its top corners
    // follow the box's.
    RoundedBox {
        objectName: "headFill"
        x: 1
        y: 1
        width: box.width - 2
        height: headBand.height
        radius: 9
        bottomLeftRadius: 0
        bottomRightRadius: 0
        color: Theme.canvas
    }

    Rectangle {
        x: 1
        y: 1 + headBand.height - 1
        width: box.width - 2
        height: 1
        color: Theme.divider
    }

    SideScroll {
        id: tableScroll
        objectName: "tableScroll"
        x: 1
        y: 1
        width: box.width - 2
        contentWidth: tableCol.width
        contentHeight: tableCol.height
        keyList: box.keyList
        contentName: box.caption !== "" ? "Таблица „" + box.caption + "“"
                                        : "Таблица: " + box.tableColumns.slice(0, 3).join(", ")
                                          + (box.tableColumns.length > 3 ? "…" : "")
        // The ring follows the box's corners, just inside its border.
        ringRadius: 9

        Column {
            id: tableCol
            objectName: "tableCol"

            readonly property int n: box.tableColumns.length
            // The width the box shows.
            readonly property real shownWidth: tableScroll.width
            readonly property bool firstIsName: box.tableRows.some(row => Array.isArray(row) && row.length > 0
                                                                   && !box.isNumber(row[0]))
            readonly property real firstWidth: n > 1 ? (firstIsName ? Math.max(0.42 * shownWidth, shownWidth / n)
                                                                    : shownWidth / n)
                                                     : shownWidth
            readonly property real otherWidth: n > 1 ? (shownWidth - firstWidth) / (n - 1) : 0
            // What each column cannot do without: its widest unbreakable
            // piece, header or cell, with the cell's insets.
            readonly property var needs: {
                // About ten letters: a longer word breaks anywhere.
                const cap = 10 * 12.5
                // The header's font, the first column's and the figures' of the others.
                const needs = TextPieces.widest(box.tableColumns.map(name => String(name)), Theme.font,
                                                11.5 * Theme.pt, Font.DemiBold, cap)
                const rows = box.shownRows
                const first = TextPieces.widest(rows.map(row => row.length > 0 ? row[0] : ""), Theme.font,
                                                12.5 * Theme.pt, Font.Normal, cap)
                const others = []
                for (const row of rows) {
                    for (let i = 1; i < n; ++i)
                        others.push(i < row.length ? row[i] : "")
                }
                const figures = n > 1 ? TextPieces.widest(others, Theme.fontTabular, 12.5 * Theme.pt, Font.Normal, cap)
                                      : []
                for (let r = 0; r < rows.length; ++r) {
                    if (n > 0)
                        needs[0] = Math.max(needs[0], first[r])
                    for (let i = 1; i < n; ++i)
                        needs[i] = Math.max(needs[i], figures[r * (n - 1) + i - 1])
                }
                // With the cell's insets.
                return needs.map(w => w + 18)
            }
            // The widths above, where each column can have its share; a
            // column that needs more keeps what it needs and the others share
            // the rest as before; when nothing is left, each column has the
            // larger of its share and its need.
            readonly property var widths: {
                const spec = []
                for (let i = 0; i < n; ++i)
                    spec.push(i === 0 ? firstWidth : otherWidth)
                const fixed = spec.map(() => false)
                for (;;) {
                    let free = shownWidth
                    let share = 0
                    for (let i = 0; i < n; ++i) {
                        if (fixed[i])
                            free -= needs[i]
                        else
                            share += spec[i]
                    }
                    let changed = false
                    for (let i = 0; i < n; ++i) {
                        if (!fixed[i] && (share <= 0 || spec[i] * free / share < needs[i])) {
                            fixed[i] = true
                            changed = true
                        }
                    }
                    // A table wider than the box scrolls anyway: the names
                    // keep their share of what shows.
                    if (fixed.every(f => f))
                        return spec.map((w, i) => Math.max(w, needs[i]))
                    if (!changed)
                        return spec.map((w, i) => fixed[i] ? needs[i] : w * free / share)
                }
            }

            function columnWidth(index) {
                return index < widths.length ? widths[index] : 0
            }

            width: Math.max(shownWidth, widths.reduce((sum, w) => sum + w, 0))

            Item {
                id: headBand
                objectName: "headBand"
                width: tableCol.width
                height: headRow.height + 12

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
            }

            Repeater {
                objectName: "bodyRows"
                model: box.shownRows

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
                            model: bodyRow.modelData

                            UiText {
                                required property var modelData
                                required property int index

                                width: tableCol.columnWidth(index) // qmllint disable unqualified
                                leftPadding: 12
                                rightPadding: 6
                                text: modelData
                                size: 12.5
                                // A long word breaks inside rather than run past the edge.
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
}
