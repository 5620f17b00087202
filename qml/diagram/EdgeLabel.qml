import QtQuick
import Velmora

// The label of one arrow, on its baseline at (lx, ly), outlined in the canvas
// colour so that it stays legible where it crosses a line.
UiText {
    id: edgeLabel

    required property string label
    required property real lx
    required property real ly
    required property bool labelStart
    required property bool hot

    visible: edgeLabel.label !== ""
    x: labelStart ? lx : lx - width / 2
    y: ly - baselineOffset
    text: edgeLabel.label
    size: 11
    weight: hot ? Font.DemiBold : Font.Normal
    color: hot ? Theme.primary : Theme.muted
    style: Text.Outline
    styleColor: Theme.canvas
}
