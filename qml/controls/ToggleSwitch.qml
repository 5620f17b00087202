import QtQuick
import Velmora

// An on/off switch that shows its owner's state: a click only reports
// `toggled`, and the knob moves when the owner flips `checked`.
Rectangle {
    id: toggle

    property bool checked: false

    signal toggled()

    // Tab reaches it; Space and Enter flip it.
    activeFocusOnTab: true
    Keys.onSpacePressed: event => flip(event)
    Keys.onReturnPressed: event => flip(event)
    Keys.onEnterPressed: event => flip(event)

    function flip(event) {
        event.accepted = true
        toggled()
    }

    // Its user names it (Accessible.name): what it switches on.
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: toggle.checked
    Accessible.focusable: true
    Accessible.onToggleAction: toggle.toggled()
    Accessible.onPressAction: toggle.toggled()

    implicitWidth: 38
    implicitHeight: 22
    radius: height / 2
    color: checked ? Theme.primary : Theme.dotIdle

    Behavior on color {
        ColorAnimation {
            duration: 200
            easing.type: Easing.Linear
        }
    }

    Rectangle {
        objectName: "knob"
        x: toggle.checked ? 19 : 3
        y: 3
        width: 16
        height: 16
        radius: 8
        color: Theme.surface

        Behavior on x {
            NumberAnimation {
                duration: 200
                easing.type: Easing.OutCubic
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.toggled()
    }

    FocusRing {
        targetRadius: toggle.radius
    }
}
