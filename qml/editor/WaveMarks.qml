import QtQuick
import QtQuick.Shapes
import Velmora

// Waves under the places of the checks, drawn over a text area. The
// highlighter marks the same characters with a wave underline, which this
// Qt's scene-graph text does not draw; the waves are drawn here instead,
// one per line that a check covers.
Item {
    id: marks

    // The text area the marks lie on; the item fills it.
    required property TextEdit editor
    // Diagnostic records {line, offset, length, warning}.
    property var diagnostics: []
    // The rows of the text area on screen: waves outside them stay hidden,
    // since the software renderer does not clip shapes to a scrolled view.
    property real shownTop: -Infinity
    property real shownBottom: Infinity

    // One piece per line of each check: {x, y, w, warning}.
    readonly property var pieces: {
        const text = editor.text
        // Laid out again with the text, so the pieces follow the glyphs.
        const layout = editor.contentWidth + editor.contentHeight
        const list = []
        for (const d of diagnostics) {
            if (!(d.line >= 1))
                continue
            let from = Math.min(text.length, Math.max(0, Number(d.offset) || 0))
            const to = Math.min(text.length, from + Math.max(1, Number(d.length) || 0))
            // A check at the very end (the script stops mid-expression) has
            // no character to lie under: a short wave marks the place.
            if (from === to) {
                const at = editor.positionToRectangle(from)
                list.push({x: at.x, y: at.y + at.height - 2, w: 8, warning: d.warning === true})
                continue
            }
            while (from < to) {
                let end = text.indexOf("\n", from)
                if (end < 0 || end > to)
                    end = to
                if (end > from) {
                    const a = editor.positionToRectangle(from)
                    const b = editor.positionToRectangle(end)
                    list.push({x: a.x, y: a.y + a.height - 2, w: Math.max(4, b.x - a.x), warning: d.warning === true})
                }
                from = end + 1
            }
        }
        return layout >= 0 ? list : list
    }

    anchors.fill: editor

    Repeater {
        objectName: "waves"
        model: marks.pieces

        Shape {
            id: wave

            required property var modelData

            x: modelData.x
            y: modelData.y
            width: modelData.w
            height: 4
            visible: y + height > marks.shownTop && y < marks.shownBottom // qmllint disable unqualified
            antialiasing: true

            ShapePath {
                strokeColor: wave.modelData.warning ? "#d98a1f" : "#d93b3b"
                strokeWidth: 1
                fillColor: "transparent"

                PathSvg {
                    // Half waves of 2 px up and down along the piece.
                    path: {
                        let p = "M0 2"
                        for (let x = 0; x < wave.width; x += 4)
                            p += " Q" + (x + 1) + " " + 0 + " " + (x + 2) + " 2 Q" + (x + 3) + " 4 " + (x + 4) + " 2"
                        return p
                    }
                }
            }
        }
    }
}
