import QtQuick
import Velmora

// One figure of a node: a short caption over its value.
Rectangle {
    id: tile

    property string k
    property string v

    height: 54
    radius: 10
    color: Theme.surface
    border.width: 1
    border.color: Theme.border3

    Column {
        x: 11
        width: tile.width - 22
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1

        UiText {
            objectName: "k"
            width: parent.width
            text: tile.k
            size: 11
            color: Theme.muted
            elide: Text.ElideRight
        }

        UiText {
            objectName: "v"
            width: parent.width
            text: tile.v
            size: 19
            weight: Font.DemiBold
            tabular: true
            elide: Text.ElideRight
        }
    }
}
