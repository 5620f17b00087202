import QtQuick
import Velmora

// One glyph of the icon font, chosen by its ligature name, centred in a
// square box; it can spin in place.
Text {
    id: icon

    property string name
    property real size: 24
    property bool spinning: false
    // Animated apart from `rotation`, so an icon that stops stands upright.
    property real angle

    text: name
    color: Theme.text
    width: size
    height: size
    font.family: Theme.icons
    font.pointSize: size * Theme.pt
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    rotation: spinning ? angle : 0

    NumberAnimation on angle {
        objectName: "spin"
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        running: icon.spinning
        // Hidden, it stands still: a turning icon out of sight would keep
        // the window drawing frames.
        paused: running && !icon.visible
    }
}
