import QtQuick

// The keys that scroll `view` while it has the keyboard focus: Up and Down
// by a line, Page Up and Page Down by a view less a line, Home and End to
// the ends. Its owner passes its key presses to `press`.
QtObject {
    required property Flickable view
    // One line of text and the gap after it.
    property real step: 40

    // True when the key scrolled (or would, at an end): it is then taken.
    function press(event) {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return false
        const first = view.originY
        const last = view.originY + Math.max(0, view.contentHeight - view.height)
        const page = Math.max(step, view.height - step)
        let to
        switch (event.key) {
        case Qt.Key_Up: to = view.contentY - step; break
        case Qt.Key_Down: to = view.contentY + step; break
        case Qt.Key_PageUp: to = view.contentY - page; break
        case Qt.Key_PageDown: to = view.contentY + page; break
        case Qt.Key_Home: to = first; break
        case Qt.Key_End: to = last; break
        default: return false
        }
        view.contentY = Math.max(first, Math.min(last, to))
        event.accepted = true
        return true
    }
}
