import QtQuick
import QtQuick.Shapes
import Velmora

// One arrow of a method diagram: the route as the controller wrote it (SVG
// path text in canvas units) and a filled head at its end. A hot arrow is
// thicker, in the primary colour, with dashes flowing towards the head. The
// host makes the item as large as the canvas and draws the labels.
Item {
    id: edge

    required property string path
    required property bool hot
    required property bool dashed
    required property real endX
    required property real endY
    required property real endAngle

    readonly property real sw: hot ? 2.2 : 1.4
    readonly property color stroke: hot ? Theme.primary : Theme.edge

    // No layer: the canvas is scaled as a whole and the route is triangulated
    // once per change of its row, never per frame of a pan or zoom.
    Shape {
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            id: line
            objectName: "line"
            strokeColor: edge.stroke
            strokeWidth: edge.sw
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            strokeStyle: edge.hot || edge.dashed ? ShapePath.DashLine : ShapePath.SolidLine
            // In units of the stroke width: dashes 6 and gaps 4 when hot,
            // 5 and 4 otherwise.
            dashPattern: edge.hot ? [6 / 2.2, 4 / 2.2] : [5 / 1.4, 4 / 1.4]

            PathSvg {
                path: edge.path
            }
        }
    }

    // Two dash periods of a hot line per loop, so the repeats join smoothly.
    NumberAnimation {
        objectName: "flow"
        target: line
        property: "dashOffset"
        from: 20 / 2.2
        to: 0
        duration: 700
        loops: Animation.Infinite
        running: edge.hot
        // Out of sight the line does not flow, and the window draws no frames for it.
        paused: running && !edge.visible
    }

    // The tip is the item's origin, turned along the last segment.
    Item {
        objectName: "head"
        x: edge.endX
        y: edge.endY
        rotation: edge.endAngle
        transformOrigin: Item.TopLeft

        Shape {
            id: arrow
            objectName: "arrow"

            readonly property real k: 0.7 * edge.sw

            antialiasing: true

            ShapePath {
                fillColor: edge.stroke
                strokeWidth: 0
                strokeColor: "transparent"
                startX: -9 * arrow.k
                startY: -4 * arrow.k

                // Left open: the fill closes it, and this Qt's OpenGL renderer
                // fills nothing of a triangle whose last point repeats its first.
                PathLine { x: 0; y: 0 }
                PathLine { x: -9 * arrow.k; y: 4 * arrow.k }
            }
        }
    }
}
