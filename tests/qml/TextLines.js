.pragma library

// How a rich text item broke its lines: the chat's and the reader's tests
// read a table's words with these.

// The text of a rich text item as its positions hold it, one character
// each (a cell's end is a line end), spaces that hold read as spaces.
function positionsText(text) {
    let out = ""
    for (let i = 0; i < text.length; ++i) {
        const c = text.getText(i, i + 1)
        out += c.length === 1 ? c.replace("\u00a0", " ") : "\n"
    }
    return out
}

// The words of a rich text item that its lines break inside: their first
// and last letters on lines of their own.
function brokenWords(text) {
    const plain = positionsText(text)
    const out = []
    const pattern = /[^\s]+/g
    for (let m = pattern.exec(plain); m; m = pattern.exec(plain)) {
        const first = text.positionToRectangle(m.index)
        const last = text.positionToRectangle(m.index + m[0].length - 1)
        if (Math.abs(first.y - last.y) > 1)
            out.push(m[0])
    }
    return out
}
