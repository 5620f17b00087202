import QtQuick
import Velmora

// The frame around a text field of the new-research dialog; it takes the
// accent colour while the field inside has the keyboard focus.
Rectangle {
    property bool focused: false

    radius: 9
    color: Theme.surface
    border.width: 1
    border.color: focused ? Theme.primarySoft : Theme.border
}
