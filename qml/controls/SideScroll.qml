import QtQuick
import QtQuick.Controls.Basic

// An area that moves only sideways: content wider than it (a long formula,
// a wide table) scrolls inside it, by the scroll bar under the content or a
// sideways wheel, instead of running past its edge. It takes no drag, so
// that a press still reaches the content (a selection in a text, a click on
// a row). Its height is its content's, and the bar's while it shows.
Flickable {
    id: box

    readonly property alias sideBar: bar
    readonly property bool overflows: width > 0 && contentWidth > width + 0.5

    implicitHeight: contentHeight + (overflows ? bar.height + 2 : 0)
    height: implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    interactive: false
    clip: overflows

    ScrollBar.horizontal: ScrollBar {
        id: bar
        objectName: "sideBar"
        policy: box.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    // Sideways wheel and touchpad turns move the content across; up and
    // down turns go on to the view around.
    WheelHandler {
        orientation: Qt.Horizontal
        target: null
        // Taking no event for itself: for a moment after a turn this handler
        // takes turns of either direction, and the view around must still
        // get the up and down ones.
        blocking: false
        enabled: box.overflows

        onWheel: event => {
            const delta = event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x
            const last = box.originX + Math.max(0, box.contentWidth - box.width)
            box.contentX = Math.max(box.originX, Math.min(last, box.contentX - delta))
        }
    }
}
