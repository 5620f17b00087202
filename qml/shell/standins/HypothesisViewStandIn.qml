import QtQuick

// Holds the result reader's place until it lands: the same members; it
// shows nothing.
Item {
    signal openScript(string id)

    function openHypothesis(id) {
    }

    function openOverview() {
    }

    function saveCode() {
    }
}
