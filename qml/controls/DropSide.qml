pragma Singleton
import QtQuick

// Where a drop-down opens, as a combo box's list does: under its box while
// it fits there, else above the box when there is more room above; and the
// height it may take on that side, inside the window's margins.
QtObject {
    // {up, room} for a list `wanted` high, `gap` off `box`, kept `margin`
    // inside the window.
    function place(box, wanted, gap, margin) {
        const window = box ? box.Window.window : null
        if (!window)
            return { up: false, room: wanted }
        const top = box.mapToItem(null, 0, 0).y
        const below = window.height - (top + box.height + gap) - margin
        const above = top - gap - margin
        const up = wanted > below && above > below
        return { up: up, room: Math.max(0, up ? above : below) }
    }
}
