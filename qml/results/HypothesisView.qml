import QtQuick
import Velmora

// The reader as the main window holds it: entries and overview of the
// current session, code saved into the user's script library.
HypothesisReader {
    source: RunController
    store: ScriptStore
}
