import QtQuick

// The bar under the content of a SideScroll: its handle shows which part of
// the content the area shows and how much of it; dragging the handle, or
// pressing beside it, moves the content across. It looks as the style's
// scroll bars do (a rounded handle, darker while pressed) but is an item of
// its own: a panel holds many such areas, and the style's control costs
// more to make than all the rest of one.
Item {
    id: bar

    required property SideScroll area

    readonly property real size: Math.min(1, area.visibleArea.widthRatio)
    readonly property real position: area.visibleArea.xPosition
    readonly property bool pressed: press.pressed
    // The handle never gets shorter than the bar is high.
    readonly property real minimumSize: width > 0 ? height / width : 0
    readonly property real shownSize: Math.max(size, minimumSize)
    readonly property real shownPosition: size < minimumSize && size < 1
        ? position / (1 - size) * (1 - minimumSize) : position
    readonly property real track: Math.max(0, width - 4)

    visible: area.overflows
    y: area.contentHeight + 2
    width: area.width
    implicitHeight: 10

    // The share of the content at `x` of the bar.
    function positionAt(x) {
        return track > 0 ? (x - 2) / track : 0
    }

    function moveTo(position) {
        area.moveTo(area.originX + position * area.contentWidth)
    }

    Rectangle {
        objectName: "handle"
        x: 2 + bar.shownPosition * bar.track
        y: 2
        width: bar.shownSize * bar.track
        height: 6
        radius: 3
        // The colours of the style's scroll bars.
        color: bar.pressed ? "#353637" : "#bdbdbd"
        opacity: 0.75
    }

    MouseArea {
        id: press

        // Where in the handle the press took it; a press beside the handle
        // brings the handle's near end there.
        property real offset: 0

        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => {
            offset = Math.max(0, Math.min(bar.size, bar.positionAt(mouse.x) - bar.position))
            bar.moveTo(bar.positionAt(mouse.x) - offset)
        }
        onPositionChanged: mouse => {
            if (pressed)
                bar.moveTo(bar.positionAt(mouse.x) - offset)
        }
    }
}
