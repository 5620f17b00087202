import QtQuick
import Velmora

// The results column as the main window places it: the current session's
// results from the session controller.
ResultsPane {
    r: RunController.results
    ranking: RunController.ranking
    dropped: RunController.dropped
    finished: RunController.finished
}
