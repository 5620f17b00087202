.pragma library

// Whether what a view draws stays inside it: the detail panel's and the
// chat's tests walk a row's items with these.

// Where an item's drawing ends on the right, in the window: a text's lines
// can run past its own width.
function drawnRight(child) {
    const lines = child.contentWidth !== undefined && child.wrapMode !== undefined
        ? (child.leftPadding ?? 0) + child.contentWidth + (child.rightPadding ?? 0) : 0
    return child.mapToItem(null, Math.max(child.width, lines), 0).x
}

// Whether an item puts anything on the screen itself: a text, an image, a
// filled or bordered box. A bare item only holds others.
function draws(item) {
    if (item.text !== undefined || item.source !== undefined)
        return true
    if (item.color === undefined)
        return false
    return item.color.a > 0 || (item.border !== undefined && item.border.width > 0 && item.border.color.a > 0)
}

// Every drawn piece under `item` that shows out of [left, right] (window
// coordinates), named. What a clipping item holds shows only inside it.
function leaks(item, left, right, clipLeft, clipRight) {
    const from = clipLeft ?? -Infinity
    const to = clipRight ?? Infinity
    const out = []
    for (let i = 0; i < item.children.length; ++i) {
        const child = item.children[i]
        if (!child.visible || child.opacity <= 0 || child.width <= 0 || child.height <= 0)
            continue
        const x = Math.max(from, child.mapToItem(null, 0, 0).x)
        const end = Math.min(to, drawnRight(child))
        if (draws(child) && x < end && (x < left - 0.5 || end > right + 0.5))
            out.push((child.objectName || String(child)) + " " + Math.round(x) + "…" + Math.round(end) + " in "
                     + Math.round(left) + "…" + Math.round(right))
        const inner = child.clip ? [Math.max(from, child.mapToItem(null, 0, 0).x),
                                    Math.min(to, child.mapToItem(null, child.width, 0).x)] : [from, to]
        out.push(...leaks(child, left, right, inner[0], inner[1]))
    }
    return out
}

// Whether two items' boxes overlap (in the window).
function overlap(a, b) {
    const ra = a.mapToItem(null, 0, 0, a.width, a.height)
    const rb = b.mapToItem(null, 0, 0, b.width, b.height)
    return ra.x < rb.x + rb.width - 0.5 && rb.x < ra.x + ra.width - 0.5
        && ra.y < rb.y + rb.height - 0.5 && rb.y < ra.y + ra.height - 0.5
}

// The sizes of the formulas of a typeset text, from their image addresses.
function formulaSizes(text) {
    const sizes = []
    const pattern = /image:\/\/math\/[di]\/([0-9.]+)\//g
    for (let m = pattern.exec(text.text); m; m = pattern.exec(text.text))
        sizes.push(Number(m[1]))
    return sizes
}
