import QtQuick
import Velmora

// The ring around a control that has the keyboard focus: Tab shows where
// Space or Enter will act. A click does not give these controls the focus,
// so the ring belongs to the keyboard.
Rectangle {
    // The control it surrounds (its parent unless told).
    property Item target: parent
    // Its corner radius; the ring keeps 2 px off it.
    property real targetRadius: 8
    // At least 3:1 against what the ring lies on: the accent on the light
    // panes, white on the title bar's accent.
    property color ringColor: Theme.primary

    objectName: "focusRing"
    visible: target ? target.activeFocus : false
    x: -3
    y: -3
    width: target ? target.width + 6 : 0
    height: target ? target.height + 6 : 0
    radius: targetRadius + 3
    color: "transparent"
    border.width: 2
    border.color: ringColor
    z: 10
}
