import QtQuick
import Velmora

// A framed minus / value / plus control. It shows the owner's text and
// reports clicks; number, step, bounds and format belong to the owner.
Rectangle {
    id: stepper

    property string value
    property real cell: 30
    property real valueWidth: 44
    // What the value is, for a screen reader: its buttons say what they change.
    property string label

    signal decrement()
    signal increment()

    implicitWidth: 2 * cell + valueWidth + 2
    implicitHeight: cell + 2
    radius: 8
    color: Theme.surface
    border.width: 1
    border.color: Theme.border

    Row {
        anchors.centerIn: parent

        IconButton {
            objectName: "minus"
            width: stepper.cell
            height: stepper.cell
            radius: 0
            // The outer corners follow the frame inside its border, so the
            // pointer-over fill never covers the frame's rounded corner.
            topLeftRadius: stepper.radius - 1
            bottomLeftRadius: stepper.radius - 1
            icon: "remove"
            iconSize: stepper.cell > 28 ? 16 : 15
            hoverBg: Theme.hoverSoft
            Accessible.name: stepper.label !== "" ? "Намали „" + stepper.label + "“" : "Намали"
            Accessible.description: stepper.value
            onClicked: stepper.decrement()
        }

        UiText {
            objectName: "value"
            width: stepper.valueWidth
            height: stepper.cell
            text: stepper.value
            monospace: true
            size: stepper.cell > 28 ? 13.5 : 13
            weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        IconButton {
            objectName: "plus"
            width: stepper.cell
            height: stepper.cell
            radius: 0
            topRightRadius: stepper.radius - 1
            bottomRightRadius: stepper.radius - 1
            icon: "add"
            iconSize: stepper.cell > 28 ? 16 : 15
            hoverBg: Theme.hoverSoft
            Accessible.name: stepper.label !== "" ? "Увеличи „" + stepper.label + "“" : "Увеличи"
            Accessible.description: stepper.value
            onClicked: stepper.increment()
        }
    }
}
