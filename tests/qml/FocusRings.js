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

// "" when the ring lies inside every clipping item above it and inside the
// window; else what cuts it.
function cut(ring) {
    const inside = (item, name) => {
        const r = ring.mapToItem(item, 0, 0, ring.width, ring.height)
        const slack = 0.5
        if (r.x >= -slack && r.y >= -slack && r.x + r.width <= item.width + slack
                && r.y + r.height <= item.height + slack)
            return ""
        return name + " cuts it: ring " + [r.x, r.y, r.width, r.height].map(Math.round).join(",")
            + " in " + [item.width, item.height].map(Math.round).join("×")
    }
    for (let p = ring.parent; p; p = p.parent) {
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
