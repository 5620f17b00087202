import QtQuick
import Velmora

// The caption at the top of a section of the new-research dialog, with a
// short note beside it.
Row {
    property string text
    property string note

    spacing: 6

    UiText {
        objectName: "caption"
        text: parent.text
        size: 13
        weight: Font.DemiBold
    }

    UiText {
        objectName: "note"
        visible: parent.note !== ""
        text: parent.note
        size: 12
        color: Theme.muted2
    }
}
