.pragma library

// The focus rings a window shows and whether each one is drawn whole: the
// keyboard tests walk the Tab order with them.

function isRing(item) {
    return item["ringColor"] !== undefined && item["targetRadius"] !== undefined
}

// Every ring shown under `root`, popups included when `root` is the
// window's content item (the overlay lies under it).
function shown(root) {
    const out = []
    const walk = item => {
        if (!item.visible || item.opacity <= 0)
            return
        if (isRing(item))
            out.push(item)
        for (let i = 0; i < item.children.length; ++i)
            walk(item.children[i])
    }
    if (root)
        walk(root)
    return out
}

// "" when `shown` (a ring, or a control with the focus) lies inside every
// clipping item above it and inside the window; else what cuts it. Along a
// side where it is larger than the clip (a long text field), it only has
// to reach into it.
function cut(shown) {
    const inside = (item, name) => {
        const r = shown.mapToItem(item, 0, 0, shown.width, shown.height)
        const slack = 0.5
        const fits = (from, size, extent) => size > extent
            ? from < extent && from + size > 0
            : from >= -slack && from + size <= extent + slack
        if (fits(r.x, r.width, item.width) && fits(r.y, r.height, item.height))
            return ""
        return name + " cuts it: " + [r.x, r.y, r.width, r.height].map(Math.round).join(",")
            + " in " + [item.width, item.height].map(Math.round).join("×")
    }
    for (let p = shown.parent; p; p = p.parent) {
        if (p.clip) {
            const why = inside(p, "a clipping " + (p.objectName || String(p)))
            if (why !== "")
                return why
        }
        if (!p.parent) {
            const why = inside(p, "the window")
            if (why !== "")
                return why
        }
    }
    return ""
}

// What is wrong with how the window shows the focus on `item`: out of
// sight, more than one ring, or a ring cut.
function problem(window, item) {
    if (!item)
        return "no control has the focus"
    const name = item.objectName || String(item)
    const away = cut(item)
    if (away !== "")
        return name + " is out of sight: " + away
    const rings = shown(window.contentItem)
    if (rings.length > 1)
        return name + ": " + rings.length + " rings show"
    for (const ring of rings) {
        const why = cut(ring)
        if (why !== "")
            return name + ": its ring is cut, " + why
    }
    return ""
}

// Relative luminance contrast of two colours (WCAG).
function contrast(a, b) {
    const channel = c => c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4)
    const lum = c => 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b)
    const la = lum(a)
    const lb = lum(b)
    return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05)
}

// "" when `ring` is drawn on all four sides in `image`, a grab of `root`,
// each side at least 3:1 against what lies just outside it.
function drawnWhole(image, root, ring) {
    const r = ring.mapToItem(root, 0, 0, ring.width, ring.height)
    const line = ring.border.width / 2
    const cx = r.x + r.width / 2
    const cy = r.y + r.height / 2
    const sides = [["top", cx, r.y + line, cx, r.y - 2],
                   ["bottom", cx, r.y + r.height - line, cx, r.y + r.height + 2],
                   ["left", r.x + line, cy, r.x - 2, cy],
                   ["right", r.x + r.width - line, cy, r.x + r.width + 2, cy]]
    for (const [side, x, y, outX, outY] of sides) {
        const drawn = image.pixel(Math.floor(x), Math.floor(y))
        const around = image.pixel(Math.floor(outX), Math.floor(outY))
        const ratio = contrast(drawn, around)
        if (ratio < 3)
            return side + " side: " + drawn + " on " + around + " (" + ratio.toFixed(2) + ":1)"
    }
    return ""
}
