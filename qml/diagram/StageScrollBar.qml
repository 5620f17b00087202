import QtQuick
import QtQuick.Controls

// A scroll bar of the diagram's stage along one axis, shown while the
// scaled canvas is larger than the stage: it says where the canvas lies and
// moves it when dragged. The canvas keeps 20 of room at either end, as the
// stage's pan clamp does.
ScrollBar {
    id: bar

    // Length of the scaled canvas and of the stage along the bar, and the
    // canvas's offset from the stage's start.
    property real extent: 0
    property real view: 0
    property real offset: 0

    readonly property real span: extent + 40
    readonly property bool needed: span > view + 0.5

    // The offset the scientist dragged the canvas to.
    signal dragged(real offset)

    function shownPosition() {
        return needed ? Math.min(1 - size, Math.max(0, (20 - offset) / span)) : 0
    }

    visible: needed
    policy: ScrollBar.AlwaysOn
    size: needed ? view / span : 1
    position: shownPosition()
    onPositionChanged: {
        if (pressed)
            dragged(20 - position * span)
    }
    // A drag sets the position by hand; afterwards it follows the canvas again.
    onPressedChanged: {
        if (!pressed)
            position = Qt.binding(shownPosition)
    }
}
