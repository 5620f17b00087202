import QtQuick
import Velmora

// A stand-in for the main window, for tests and pictures of the results: a
// title bar, a chat area, the results column at its right and the reader,
// wired as the shell wires them, over a hand-made session.
Rectangle {
    id: host

    property alias session: session
    property alias scripts: scripts
    property alias pane: pane
    property alias reader: reader
    property bool finished: true
    property int resultsWidth: 340
    // The last script the reader asked the window to open.
    property string openedScript

    width: 1440
    height: 900
    color: Theme.canvas

    FakeSession {
        id: session
    }

    FakeScripts {
        id: scripts
    }

    Rectangle {
        id: titleBar
        width: parent.width
        height: 46
        color: Theme.primary

        UiText {
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            text: "Velmora"
            size: 15
            weight: Font.DemiBold
            color: "white"
        }
    }

    Rectangle {
        y: titleBar.height
        width: 260
        height: parent.height - titleBar.height
        color: Theme.panel

        Rectangle {
            x: parent.width - 1
            width: 1
            height: parent.height
            color: Theme.border
        }
    }

    Column {
        x: 300
        y: titleBar.height + 40
        width: parent.width - 300 - host.resultsWidth - 40
        spacing: 14

        Repeater {
            model: [0.92, 0.74, 0.86, 0.55]

            Rectangle {
                required property real modelData

                width: parent.width * modelData
                height: 54
                radius: 12
                color: Theme.surface
                border.width: 1
                border.color: Theme.border3
            }
        }
    }

    ResultsPane {
        id: pane
        objectName: "pane"
        x: parent.width - width
        y: titleBar.height
        width: host.resultsWidth
        height: parent.height - titleBar.height
        r: session.results
        ranking: session.ranking
        dropped: session.dropped
        finished: host.finished
        onOpenHypothesis: id => reader.openHypothesis(id)
        onOpenOverview: reader.openOverview()
    }

    HypothesisReader {
        id: reader
        source: session
        store: scripts
        onOpenScript: id => host.openedScript = id
    }
}
