import QtQuick

// Lets a Flickable scroll only by wheel (and its scroll bar), so that a mouse
// drag selects text in it instead of moving it. Declared inside the view.
WheelHandler {
    id: wheel

    required property Flickable view

    signal scrolled()

    target: null
    enabled: !view.interactive

    onWheel: event => {
        const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y
        const last = view.originY + Math.max(0, view.contentHeight - view.height)
        view.contentY = Math.max(view.originY, Math.min(last, view.contentY - delta))
        wheel.scrolled()
    }

    Component.onCompleted: {
        // Newer Qt keeps the view's own wheel scrolling and only stops mouse
        // drags; this one has no such switch, so the handler takes over.
        if ("acceptedButtons" in view)
            view["acceptedButtons"] = Qt.NoButton
        else
            view.interactive = false
    }
}
