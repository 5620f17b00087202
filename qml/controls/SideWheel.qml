import QtQuick

// Sideways wheel and touchpad turns scroll `view` across; up and down turns
// go on to the view around it. Declared inside a Flickable that moves only
// sideways and does not take a drag, so that a press still reaches the
// content (a selection in a text, a click on a row).
WheelHandler {
    id: wheel

    required property Flickable view

    orientation: Qt.Horizontal
    target: null
    // Taking no event for itself: for a moment after a turn this handler
    // takes turns of either direction, and the view around must still get
    // the up and down ones.
    blocking: false
    enabled: view.contentWidth > view.width + 0.5

    onWheel: event => {
        const delta = event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x
        const last = view.originX + Math.max(0, view.contentWidth - view.width)
        view.contentX = Math.max(view.originX, Math.min(last, view.contentX - delta))
    }
}
