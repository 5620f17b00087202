import QtQuick

// Tab through the conversation reaches every row, also those the list has
// not made yet (it makes only the rows near the view). Where the keys would
// leave the rows it has made for the composer below while rows lie after
// them, or for the strip above while rows lie before them, or come in from
// the strip past rows before them, the list makes the rows in between and
// the keys go to the nearest control there.
Item {
    id: keys

    required property ListView list
    // What Tab reaches just before the rows, and just after them.
    required property Item above
    required property Item below

    // The row that holds the keys (-1: none), and the control.
    property int row: -1
    property Item holder: null
    property bool moving: false

    // The keys went to a row the list made for them.
    signal brought()

    function holds(ancestor, item) {
        for (let at = item; at; at = at.parent) {
            if (at === ancestor)
                return true
        }
        return false
    }

    function rowOf(item) {
        for (let at = item; at; at = at.parent) {
            if (at.parent === list.contentItem)
                return at["rowIndex"] ?? -1
        }
        return -1
    }

    // The first (or last) control of row `at` in the Tab order, made if
    // need be; null when the row has none.
    function controlOf(at, first) {
        list.positionViewAtIndex(at, ListView.Contain)
        const made = list.itemAtIndex(at)
        let found = null
        for (let next = made ? made.nextItemInFocusChain(true) : null; next && holds(made, next) && next !== found;
             next = next.nextItemInFocusChain(true)) {
            if (first)
                return next
            found = next
        }
        return found
    }

    // The nearest control from row `from` on, a row at a time in `step`,
    // before row `end`.
    function reach(from, step, end) {
        for (let at = from; at !== end && at >= 0 && at < list.count; at += step) {
            const control = controlOf(at, step > 0)
            if (control)
                return control
        }
        return null
    }

    function follow(item) {
        if (moving)
            return
        const before = row
        const from = holder
        row = rowOf(item)
        holder = item
        let target = null
        if (before >= 0 && row < 0) {
            // The composer's field also takes the keys by a click: only Tab counts.
            const byTab = item && item["focusReason"] !== undefined ? item["focusReason"] === Qt.TabFocusReason : true
            if (byTab && holds(below, item) && before + 1 < list.count)
                target = reach(before + 1, 1, list.count)
            else if (holds(above, item) && before > 0)
                target = reach(before - 1, -1, -1)
        } else if (before < 0 && row > 0 && from && holds(above, from) && !("cursorPosition" in item)) {
            target = reach(0, 1, row)
        }
        // After the focus change under way: given in the middle of it, the
        // focus would end where that change takes it.
        if (target)
            Qt.callLater(keys.bring, target)
    }

    function bring(target) {
        moving = true
        target.forceActiveFocus(Qt.TabFocusReason)
        moving = false
        row = rowOf(target)
        holder = target
        brought()
    }

    Connections {
        target: keys.Window.window
        function onActiveFocusItemChanged() {
            keys.follow(keys.Window.activeFocusItem)
        }
    }
}
