pragma Singleton
import QtQuick

// The rows of a list walked by the keyboard: the arrows move between them,
// Tab leaves the list. A row marks itself with `keyRow: true`; rows are
// found in the order shown, in nested columns and repeaters too.
QtObject {
    // The shown rows under `container`, in order.
    function rowsIn(container) {
        const out = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (!child.visible)
                    continue
                if (child["keyRow"] === true)
                    out.push(child)
                else
                    walk(child)
            }
        }
        if (container)
            walk(container)
        return out
    }

    // Gives the focus to the row `delta` places from `row` (the first or the
    // last row when `row` is not one of them); stops at the ends.
    function step(container, row, delta) {
        const rows = rowsIn(container)
        if (rows.length === 0)
            return null
        const at = rows.indexOf(row)
        const to = at < 0 ? (delta > 0 ? 0 : rows.length - 1)
                          : Math.max(0, Math.min(rows.length - 1, at + delta))
        rows[to].forceActiveFocus(delta > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return rows[to]
    }

    // Tab from any row goes on after the last row, Shift+Tab back before the
    // first: the list is one stop of the window's Tab order.
    function leave(container, forward) {
        const rows = rowsIn(container)
        if (rows.length === 0)
            return
        const next = forward ? rows[rows.length - 1].nextItemInFocusChain(true)
                             : rows[0].nextItemInFocusChain(false)
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // The keys every such row shares; true when the event was one of them.
    // `act` runs on Enter, Return and Space.
    function handle(event, container, row, act) {
        switch (event.key) {
        case Qt.Key_Down:
            step(container, row, 1)
            break
        case Qt.Key_Up:
            step(container, row, -1)
            break
        case Qt.Key_Tab:
            leave(container, true)
            break
        case Qt.Key_Backtab:
            leave(container, false)
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Space:
            act()
            break
        default:
            return false
        }
        event.accepted = true
        return true
    }
}
