import QtQuick

// A halo that grows out of its parent's outline and fades, once every 1.6 s,
// beneath the element that is active now (users put it at z -1).
Rectangle {
    id: ring

    property real baseRadius: 10
    property bool running: true
    property real spread: 0
    property real alpha: 0.45

    anchors.fill: parent
    anchors.margins: -spread
    visible: running
    radius: baseRadius + spread
    color: "transparent"
    border.width: spread
    border.color: Qt.rgba(43 / 255, 87 / 255, 151 / 255, alpha)

    SequentialAnimation {
        objectName: "pulse"
        running: ring.running
        // Out of sight (a pane not shown) it waits: it would keep the window
        // drawing frames for nothing.
        paused: running && !ring.visible
        loops: Animation.Infinite

        ParallelAnimation {
            NumberAnimation {
                target: ring
                property: "spread"
                from: 0
                to: 10
                duration: 1120
                easing.type: Easing.Linear
            }
            NumberAnimation {
                target: ring
                property: "alpha"
                from: 0.45
                to: 0
                duration: 1120
                easing.type: Easing.Linear
            }
        }
        PauseAnimation {
            duration: 480
        }
    }
}
