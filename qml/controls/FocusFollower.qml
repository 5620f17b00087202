import QtQuick

// Keeps the control that has the keyboard focus in sight inside `flickable`:
// Tab to a control scrolled out of view brings it in, with its focus ring.
Item {
    id: follower

    required property Flickable flickable
    // Room kept around the control: its focus ring lies outside it.
    property real margin: 8

    // The view moved to show the focused control.
    signal followed()

    function follow(item) {
        if (!item || !flickable.visible)
            return
        let inside = false
        for (let p = item.parent; p && !inside; p = p.parent)
            inside = p === flickable.contentItem
        if (!inside)
            return
        const r = item.mapToItem(flickable.contentItem, -margin, -margin, item.width + 2 * margin,
                                 item.height + 2 * margin)
        let y = flickable.contentY
        if (r.y < y)
            y = r.y
        else if (r.y + r.height > y + flickable.height)
            y = Math.min(r.y, r.y + r.height - flickable.height)
        const last = flickable.originY + Math.max(0, flickable.contentHeight - flickable.height)
        y = Math.max(flickable.originY, Math.min(last, y))
        if (Math.abs(y - flickable.contentY) < 0.5)
            return
        flickable.contentY = y
        followed()
    }

    Connections {
        target: follower.Window.window
        function onActiveFocusItemChanged() {
            follower.follow(follower.Window.activeFocusItem)
        }
    }
}
