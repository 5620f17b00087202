import QtQuick
import VelmoraTest

// What the reader asks of the session controller, over hand-made maps:
// results, entries by id, the overview text and the method's name. The
// results' "rows" and "dropped" fill the two row models, as the
// controller's.
QtObject {
    id: session

    property var results: ({})
    readonly property ResultRows ranking: ResultRows {}
    readonly property ResultRows dropped: ResultRows {}
    property var entries: ({})
    property string overviewText
    property string methodName
    // How often the reader asked, to tell a fetch from a held map.
    property int fetches: 0

    signal sessionSwitched()

    onResultsChanged: {
        ranking.fill(results.rows || [])
        dropped.fill(results.dropped || [])
    }

    function hypothesis(id) {
        ++fetches
        const entry = entries[id]
        return entry ? Object.assign({}, entry) : {}
    }

    function overview() {
        return overviewText
    }
}
