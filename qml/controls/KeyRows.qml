pragma Singleton
import QtQuick

// The rows of a list walked by the keyboard: the arrows move between them,
// Home and End go to the first and the last, Tab leaves the list. A row
// marks itself with `keyRow: true`; rows are found in the order shown, in
// nested columns and repeaters too. A list view makes only the rows near its
// view: its rows are walked by index instead.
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

    // The row inside a list view's delegate (the delegate itself or its
    // first row).
    function rowOf(item) {
        if (!item)
            return null
        if (item["keyRow"] === true)
            return item
        const rows = rowsIn(item)
        return rows.length > 0 ? rows[0] : null
    }

    // Gives the focus to the row `delta` places from `index` in `view`, made
    // and scrolled into sight first; stops at the ends.
    function stepView(view, index, delta) {
        if (view.count === 0)
            return null
        const to = Math.max(0, Math.min(view.count - 1, index + delta))
        view.positionViewAtIndex(to, ListView.Contain)
        const row = rowOf(view.itemAtIndex(to))
        if (row)
            row.forceActiveFocus(delta > 0 ? Qt.TabFocusReason : Qt.BacktabFocusReason)
        return row
    }

    // Tab leaves a list view after its last row made, Shift+Tab before its
    // first: its delegates stand in index order among the view's items
    // (TabOrder), so the window's Tab order goes on from there.
    function leaveView(view, forward) {
        let edge = null
        const items = view.contentItem.children
        for (let i = 0; i < items.length; ++i) {
            const item = items[i]
            const at = item["rowIndex"]
            if (!item.visible || typeof at !== "number" || at < 0 || at >= view.count)
                continue
            if (!edge || (forward ? at > edge.rowIndex : at < edge.rowIndex))
                edge = item
        }
        const row = rowOf(edge)
        const next = row ? row.nextItemInFocusChain(forward) : null
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // The keys every such row shares; true when the event was one of them.
    // `act` runs on Enter, Return and Space.
    function handle(event, container, row, act) {
        return keys(event, delta => step(container, row, delta), forward => leave(container, forward), act)
    }

    // The same keys for the row at `index` of a list view.
    function handleView(event, view, index, act) {
        return keys(event, delta => stepView(view, index, delta), forward => leaveView(view, forward), act)
    }

    function keys(event, move, out, act) {
        switch (event.key) {
        case Qt.Key_Down:
            move(1)
            break
        case Qt.Key_Up:
            move(-1)
            break
        // To the first and the last row: the list's own ends, so the row
        // with the keys stays in sight (the view around follows it).
        case Qt.Key_Home:
            move(-Number.MAX_SAFE_INTEGER)
            break
        case Qt.Key_End:
            move(Number.MAX_SAFE_INTEGER)
            break
        case Qt.Key_Tab:
            out(true)
            break
        case Qt.Key_Backtab:
            out(false)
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
