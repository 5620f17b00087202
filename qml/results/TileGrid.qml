import QtQuick
import Velmora

// Key figures as tiles in rows of `columns`: a name over a value. The name of
// a figure is read, not cut: it wraps to a second line, and a tile whose name
// needs more than two lines in one column takes two columns (or the row).
// A tile that no longer fits in its row starts the next one, and the tile
// before it widens to close the row.
Item {
    id: grid

    // [{k: name, v: value}], in order.
    property var tiles: []
    property int columns: 3
    property real spacing: 8
    // A tile whose name takes one line; a second line adds its height.
    property real tileHeight: 50
    property real radius: 10
    property color fill: Theme.surface
    property real padLeft: 10
    property real padRight: 10
    property real keySize: 11
    property real valueSize: 17
    // A value longer than this many characters is drawn at `longValueSize`.
    property int longValue: 1000
    property real longValueSize: 12.5
    property real valueSpacing: 1
    property string keyName: "tileKey"
    property string valueName: "tileValue"

    readonly property real cellWidth: Math.max(0, (width - spacing * (columns - 1)) / Math.max(1, columns))
    // Lines of each tile's name at one, two, … `columns` cells: [[n1, n2, …], …].
    readonly property var keyLines: {
        const lines = []
        for (let i = 0; i < meters.count; ++i) {
            const meter = meters.itemAt(i)
            lines.push(meter ? meter.lines : [1])
        }
        return lines
    }
    // Where each tile stands: {tiles: [{x, y, w, h}], height}.
    readonly property var placed: {
        // Rows of {index, span}: a tile that does not fit in what is left of
        // its row starts the next one, and the row's last tile closes it.
        const rows = []
        let row = []
        let used = 0
        for (let i = 0; i < tiles.length; ++i) {
            let span = columns
            for (let s = 1; s <= columns; ++s) {
                if (linesAt(i, s) <= 2) {
                    span = s
                    break
                }
            }
            if (used > 0 && used + span > columns) {
                row[row.length - 1].span += columns - used
                rows.push(row)
                row = []
                used = 0
            }
            row.push({ index: i, span: span })
            used += span
            if (used >= columns) {
                rows.push(row)
                row = []
                used = 0
            }
        }
        // A last row that is not full keeps its empty cells.
        if (row.length > 0)
            rows.push(row)

        const out = []
        let y = 0
        for (const cells of rows) {
            const tall = cells.some(cell => linesAt(cell.index, cell.span) > 1)
            const h = tileHeight + (tall ? keyMetrics.height : 0)
            let col = 0
            for (const cell of cells) {
                out[cell.index] = { x: col * (cellWidth + spacing), y: y, w: spanWidth(cell.span), h: h }
                col += cell.span
            }
            y += h + spacing
        }
        return { tiles: out, height: rows.length > 0 ? y - spacing : 0 }
    }

    // A name as it wraps: a range such as (1–10), and a number with the
    // words on either side of it (от 30, 2 зърна), stay on one line.
    function keyText(tile) {
        return String(tile.k ?? "").replace(/(\d)([–-])(\d)/g, "$1$2\u2060$3").replace(/ (\d)/g, "\u00a0$1")
            .replace(/(\d) /g, "$1\u00a0")
    }

    function spanWidth(span) {
        return span * cellWidth + (span - 1) * spacing
    }

    function linesAt(index, span) {
        const lines = keyLines[index]
        if (!lines || lines.length === 0)
            return 1
        return lines[Math.min(span, lines.length) - 1] || 1
    }

    implicitHeight: placed.height

    // One line of a name, to grow a tile by, and one value: a tile of
    // `tileHeight` centres them; a taller tile keeps the name at the same
    // top and the value at the same bottom, so values line up in a row.
    UiText {
        id: keyMetrics
        visible: false
        text: "Ag"
        size: grid.keySize
    }

    UiText {
        id: valueMetrics
        visible: false
        text: "0"
        size: grid.valueSize
        weight: Font.DemiBold
        tabular: true
    }

    readonly property real inset: Math.max(0, (tileHeight - keyMetrics.height - valueSpacing - valueMetrics.height) / 2)

    // How many lines each name takes at one, two, … cells. The tiles are
    // counted, not handed over: new figures of as many tiles keep every
    // tile and only change its texts.
    Repeater {
        id: meters
        model: grid.tiles.length

        Item {
            id: meter

            required property int index
            readonly property var modelData: grid.tiles[index] ?? ({}) // qmllint disable unqualified
            readonly property var lines: {
                const out = []
                for (let i = 0; i < spans.count; ++i) {
                    const text = spans.itemAt(i)
                    out.push(text ? Math.max(1, text.lineCount) : 1)
                }
                return out
            }

            visible: false

            Repeater {
                id: spans
                model: grid.columns // qmllint disable unqualified

                UiText {
                    required property int index

                    width: Math.max(1, grid.spanWidth(index + 1) - grid.padLeft - grid.padRight) // qmllint disable unqualified
                    text: grid.keyText(meter.modelData) // qmllint disable unqualified
                    size: grid.keySize // qmllint disable unqualified
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    Repeater {
        model: grid.tiles.length

        Rectangle {
            id: tile

            required property int index
            readonly property var modelData: grid.tiles[index] ?? ({}) // qmllint disable unqualified
            readonly property var place: grid.placed.tiles[index] || ({ x: 0, y: 0, w: 0, h: 0 }) // qmllint disable unqualified
            readonly property string valueText: Decimals.number(modelData.v ?? "")

            x: place.x
            y: place.y
            width: place.w
            height: place.h
            radius: grid.radius // qmllint disable unqualified
            color: grid.fill // qmllint disable unqualified
            border.width: 1
            border.color: Theme.border3

            UiText {
                objectName: grid.keyName // qmllint disable unqualified
                x: grid.padLeft // qmllint disable unqualified
                y: grid.inset // qmllint disable unqualified
                width: parent.width - grid.padLeft - grid.padRight // qmllint disable unqualified
                text: grid.keyText(tile.modelData) // qmllint disable unqualified
                size: grid.keySize // qmllint disable unqualified
                color: Theme.muted
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }

            UiText {
                objectName: grid.valueName // qmllint disable unqualified
                x: grid.padLeft // qmllint disable unqualified
                anchors.bottom: parent.bottom
                anchors.bottomMargin: grid.inset // qmllint disable unqualified
                width: parent.width - grid.padLeft - grid.padRight // qmllint disable unqualified
                text: tile.valueText
                size: tile.valueText.length > grid.longValue ? grid.longValueSize : grid.valueSize // qmllint disable unqualified
                weight: Font.DemiBold
                tabular: true
                elide: Text.ElideRight
            }
        }
    }
}
