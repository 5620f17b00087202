import QtQuick
import QtQuick.Window

// The eight resize grips of a frameless window: bands along the edges and
// squares at the corners. A press hands the resize to the window system;
// where it declines (no window manager), the grip resizes the window itself,
// within the window's minimum size.
Item {
    id: grips

    required property Window window
    property bool active: true
    property real grip: 5

    anchors.fill: parent
    z: 100

    Repeater {
        model: [
            { edges: Qt.LeftEdge, cursor: Qt.SizeHorCursor },
            { edges: Qt.RightEdge, cursor: Qt.SizeHorCursor },
            { edges: Qt.TopEdge, cursor: Qt.SizeVerCursor },
            { edges: Qt.BottomEdge, cursor: Qt.SizeVerCursor },
            { edges: Qt.LeftEdge | Qt.TopEdge, cursor: Qt.SizeFDiagCursor },
            { edges: Qt.RightEdge | Qt.BottomEdge, cursor: Qt.SizeFDiagCursor },
            { edges: Qt.RightEdge | Qt.TopEdge, cursor: Qt.SizeBDiagCursor },
            { edges: Qt.LeftEdge | Qt.BottomEdge, cursor: Qt.SizeBDiagCursor }
        ]

        MouseArea {
            id: area

            required property var modelData
            readonly property int edges: modelData.edges
            readonly property bool horizontal: (edges & (Qt.LeftEdge | Qt.RightEdge)) !== 0
            readonly property bool vertical: (edges & (Qt.TopEdge | Qt.BottomEdge)) !== 0
            property bool manual: false
            property point pressGlobal
            property rect startGeometry

            objectName: "grip_" + edges
            x: (edges & Qt.RightEdge) ? grips.width - grips.grip : 0
            y: (edges & Qt.BottomEdge) ? grips.height - grips.grip : 0
            width: horizontal ? grips.grip : grips.width // qmllint disable unqualified
            height: vertical ? grips.grip : grips.height // qmllint disable unqualified
            z: horizontal && vertical ? 101 : 100
            visible: grips.active // qmllint disable unqualified
            cursorShape: modelData.cursor

            onPressed: mouse => {
                manual = !grips.window.startSystemResize(edges)
                if (manual) {
                    pressGlobal = mapToGlobal(mouse.x, mouse.y)
                    startGeometry = Qt.rect(grips.window.x, grips.window.y, grips.window.width,
                                            grips.window.height)
                }
            }
            onPositionChanged: mouse => {
                if (!manual || !pressed)
                    return
                const at = mapToGlobal(mouse.x, mouse.y)
                const dx = at.x - pressGlobal.x
                const dy = at.y - pressGlobal.y
                const w = grips.window
                const g = startGeometry
                if (edges & Qt.RightEdge)
                    w.width = Math.max(w.minimumWidth, g.width + dx)
                if (edges & Qt.BottomEdge)
                    w.height = Math.max(w.minimumHeight, g.height + dy)
                if (edges & Qt.LeftEdge) {
                    const width = Math.max(w.minimumWidth, g.width - dx)
                    w.x = g.x + g.width - width
                    w.width = width
                }
                if (edges & Qt.TopEdge) {
                    const height = Math.max(w.minimumHeight, g.height - dy)
                    w.y = g.y + g.height - height
                    w.height = height
                }
            }
            onReleased: manual = false
        }
    }
}
