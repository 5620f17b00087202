import QtQuick

// A list model of hand-made rows with the two look-ups the diagram asks of
// the controller's models.
ListModel {
    id: model

    function lastIndexOf(role, value) {
        for (let row = count - 1; row >= 0; --row)
            if (get(row)[role] === value)
                return row
        return -1
    }

    function fill(rows) {
        clear()
        for (const row of rows)
            append(row)
    }
}
