import QtQuick
import QtQuick.Shapes
import Velmora

// Waves under the places of the checks, drawn over a text area. The
// highlighter marks the same characters with a wave underline, which this
// Qt's scene-graph text does not draw; the waves are drawn here instead,
// one per line that a check covers, and only on the rows shown: a long
// script with many checks costs a keystroke no more than a short one.
Item {
    id: marks

    // The text area the marks lie on; the item fills it.
    required property TextEdit editor
    // Its highlighter, which knows the waves each line shows.
    required property ScriptHighlighter highlighter
    // The rows of the text area on screen; the software renderer does not
    // clip shapes to a scrolled view, and rows out of sight cost nothing.
    property real shownTop: 0
    property real shownBottom: editor.height

    // One piece per line of each check on the rows shown: {x, y, w, warning}.
    readonly property var pieces: {
        // Laid out again with the text, so the pieces follow the glyphs.
        const layout = editor.contentWidth + editor.contentHeight + highlighter.marksRevision
        const from = editor.positionAt(0, Math.max(0, shownTop))
        const to = editor.positionAt(editor.width, Math.max(0, shownBottom))
        const list = []
        for (const m of highlighter.marksIn(from, to)) {
            const a = editor.positionToRectangle(m.from)
            // A check at the very end has no character: a short wave marks the place.
            const w = m.to > m.from ? editor.positionToRectangle(m.to).x - a.x : 8
            const y = a.y + a.height - 2
            if (y + 4 > shownTop && y < shownBottom)
                list.push({x: a.x, y: y, w: Math.max(4, w), warning: m.warning})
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
