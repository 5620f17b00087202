import QtQuick
import Velmora

// A small pill-shaped label that grows with its text.
Rectangle {
    id: tag

    property alias text: label.text
    property color fg: Theme.muted
    property real fontSize: 11
    property real padX: 8
    property real padY: 2

    implicitWidth: Math.ceil(label.implicitWidth) + 2 * padX
    implicitHeight: Math.ceil(label.implicitHeight) + 2 * padY
    radius: height / 2
    color: Theme.cutBg

    UiText {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        size: tag.fontSize
        weight: Font.DemiBold
        color: tag.fg
    }
}
