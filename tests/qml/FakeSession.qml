import QtQuick

// What the reader asks of the session controller, over hand-made maps:
// results, entries by id, the overview text and the method's name.
QtObject {
    property var results: ({})
    property var entries: ({})
    property string overviewText
    property string methodName
    // How often the reader asked, to tell a fetch from a held map.
    property int fetches: 0

    signal sessionSwitched()

    function hypothesis(id) {
        ++fetches
        const entry = entries[id]
        return entry ? Object.assign({}, entry) : {}
    }

    function overview() {
        return overviewText
    }
}
