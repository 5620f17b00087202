pragma Singleton
import QtQuick

// Numbers as the results show them: the shortest form that reads back as the
// same number, with the decimal comma of Bulgarian text.
QtObject {
    // A number (or a text that holds one) for display; anything else as text.
    function number(value) {
        if (typeof value === "number")
            return isFinite(value) ? String(value).replace(".", ",") : ""
        return text(value)
    }

    // A text that is one plain decimal number ("7.5") gets the comma; any
    // other text stays as written.
    function text(value) {
        if (value === undefined || value === null)
            return ""
        return String(value).replace(/^([+-]?\d+)\.(\d+)$/, "$1,$2")
    }
}
