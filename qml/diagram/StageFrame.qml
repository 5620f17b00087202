import QtQuick
import Velmora

// A stage of the method's schema: a dashed, lightly filled frame with its
// title in capitals along the top.
Item {
    id: frame

    required property var modelData
    // A script's nested stages get the smaller title.
    property bool scripted: false

    x: modelData.x
    y: modelData.y
    width: modelData.w
    height: modelData.h

    DashedRect {
        anchors.fill: parent
        radius: 14
        fill: Qt.rgba(1, 1, 1, 0.55)
        dash: [3, 2.5]
        // The canvas is scaled as a whole: a texture would blur when zoomed in.
        layer.enabled: false
    }

    UiText {
        objectName: "frameTitle"
        x: frame.scripted ? 14 : 18
        y: frame.scripted ? 6 : 10
        width: frame.width - 2 * x
        text: String(frame.modelData.title ?? "").toUpperCase()
        size: frame.scripted ? 10 : 11
        weight: Font.DemiBold
        color: Theme.muted
        font.letterSpacing: 0.66
        elide: Text.ElideRight
    }
}
