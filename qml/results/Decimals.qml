pragma Singleton
import QtQuick

// Numbers as the results show them: the shortest form that reads back as the
// same number, with the decimal comma of Bulgarian text and the typographic
// minus (−) that the methods' own texts and badges use.
QtObject {
    // A number (or a text that holds one) for display; anything else as text.
    function number(value) {
        if (typeof value === "number")
            return isFinite(value) ? String(value).replace(".", ",").replace(/-/g, "\u2212") : ""
        return text(value)
    }

    // A candidate's measure: its number, or „—“ where the method gave none
    // (an untested hypothesis), which must not read as 0.
    function measure(value) {
        return typeof value === "number" && isFinite(value) ? number(value) : "\u2014"
    }

    // Whether a row has a measure to place on the bar scale.
    function measured(value) {
        return typeof value === "number" && isFinite(value)
    }

    // A text that is one plain decimal number ("7.5", "-3,25") gets the
    // comma and the minus; any other text stays as written.
    function text(value) {
        if (value === undefined || value === null)
            return ""
        const match = /^([+\-\u2212]?)(\d+)(?:[.,](\d+))?$/.exec(String(value))
        if (!match)
            return String(value)
        const sign = match[1] === "" || match[1] === "+" ? match[1] : "\u2212"
        return sign + match[2] + (match[3] !== undefined ? "," + match[3] : "")
    }
}
