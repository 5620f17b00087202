import QtQuick
import Velmora

// Waves under the places of the checks, drawn over a text area. The
// highlighter marks the same characters with a wave underline, which this
// Qt's scene-graph text does not draw; the waves are drawn here instead,
// one per line that a check covers, and only on the rows shown: a long
// script with many checks costs a keystroke no more than a short one. The
// waves keep their items as the text moves under them.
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

    anchors.fill: editor

    WaveRows {
        id: rows
        editor: marks.editor
        highlighter: marks.highlighter
        shownTop: marks.shownTop
        shownBottom: marks.shownBottom
    }

    Repeater {
        objectName: "waves"
        model: rows.rows

        WaveLine {
            required property real waveX
            required property real waveY
            required property real waveWidth
            required property bool warning

            x: waveX
            y: waveY
            width: waveWidth
            height: 4
            color: warning ? "#d98a1f" : "#d93b3b"
        }
    }
}
