import QtQuick
import Velmora

// Holds the diagram's place until the diagram view lands: the same signal
// and the stage's empty canvas.
Rectangle {
    signal nodePicked(string nodeId)

    color: Theme.canvas
}
