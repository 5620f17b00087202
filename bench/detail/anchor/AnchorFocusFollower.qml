import QtQuick

// Keeps the control that has the keyboard focus in sight inside `flickable`:
// Tab to a control scrolled out of view brings it in, with its focus ring.
// Every scrolling area of the window uses it, down and across alike.
Item {
    id: follower

    required property Flickable flickable
    // Room kept around the control: its focus ring lies outside it.
    property real margin: 8

    // The view moved to show the focused control.
    signal followed()

    // The position along one axis that shows [from, from + size] in a view
    // of `extent` now at `at`, within the content's bounds; an axis along
    // which everything shows stays where it is.
    function along(from, size, at, extent, origin, content) {
        if (content <= extent)
            return at
        let to = at
        if (from < at)
            to = from
        else if (from + size > at + extent)
            to = Math.min(from, from + size - extent)
        return Math.max(origin, Math.min(origin + Math.max(0, content - extent), to))
    }

    function follow(item) {
        if (!item || !flickable.visible)
            return
        let inside = false
        for (let p = item.parent; p && !inside; p = p.parent)
            inside = p === flickable.contentItem
        if (!inside)
            return
        // A list lays out the rows it reaches on the way, and the control
        // may then stand elsewhere: a few passes settle it.
        let moved = false
        for (let pass = 0; pass < 4; ++pass) {
            const r = item.mapToItem(flickable.contentItem, -margin, -margin, item.width + 2 * margin,
                                     item.height + 2 * margin)
            const y = along(r.y, r.height, flickable.contentY, flickable.height, flickable.originY,
                            flickable.contentHeight)
            const x = along(r.x, r.width, flickable.contentX, flickable.width, flickable.originX,
                            flickable.contentWidth)
            const moveY = Math.abs(y - flickable.contentY) >= 0.5
            const moveX = Math.abs(x - flickable.contentX) >= 0.5
            if (!moveY && !moveX)
                break
            if (moveY)
                flickable.contentY = y
            if (moveX)
                flickable.contentX = x
            moved = true
        }
        if (moved)
            followed()
    }

    Connections {
        target: follower.Window.window
        function onActiveFocusItemChanged() {
            follower.follow(follower.Window.activeFocusItem)
        }
    }
}
