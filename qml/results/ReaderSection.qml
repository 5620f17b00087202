import QtQuick
import Velmora

// A titled block of the reader's page: an upper-case heading with a note at
// the right, then the items declared inside it.
Column {
    id: section

    property string heading
    property string note
    property bool shown: true
    default property alias content: contentColumn.data

    width: parent ? parent.width : 0
    spacing: 10
    visible: shown

    Item {
        width: parent.width
        height: 16

        UiText {
            objectName: "heading"
            anchors.verticalCenter: parent.verticalCenter
            text: section.heading.toUpperCase()
            size: 11.5
            weight: Font.DemiBold
            color: Theme.muted
            font.letterSpacing: 0.69
        }

        UiText {
            objectName: "note"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: section.note
            size: 12
            color: Theme.muted
        }
    }

    Column {
        id: contentColumn
        width: parent.width
        spacing: 8
    }
}
