import QtQuick
import QtQuick.Controls.Basic
import Velmora

// An icon-only button: a background under the pointer, an optional tool tip.
Rectangle {
    id: button

    property string icon
    property real iconSize: 19
    property color iconColor: Theme.text3
    property color bg: "transparent"
    property color hoverBg: Theme.hover
    property color borderColor: "transparent"
    property string tip
    // The focus ring's colour, for a button on a dark or accent background.
    property color ringColor: Theme.primary
    // Corners of their own, as on newer Qt's Rectangle (drawn by RoundedBox).
    property real topLeftRadius: radius
    property real topRightRadius: radius
    property real bottomLeftRadius: radius
    property real bottomRightRadius: radius

    readonly property bool hovered: mouse.containsMouse && enabled
    readonly property color currentBg: hovered ? hoverBg : bg

    signal clicked()

    // Tab reaches it (Tab passes by what is hidden or off by itself); Space
    // and Enter press it, unless it went out of sight with the keys.
    activeFocusOnTab: true
    Keys.onSpacePressed: event => press(event)
    Keys.onReturnPressed: event => press(event)
    Keys.onEnterPressed: event => press(event)

    function press(event) {
        event.accepted = true
        if (visible)
            clicked()
    }

    // A screen reader says the tip; a button without one is named by its user.
    Accessible.role: Accessible.Button
    Accessible.name: button.tip
    Accessible.focusable: true
    Accessible.onPressAction: {
        if (button.visible)
            button.clicked()
    }

    implicitWidth: 32
    implicitHeight: 32
    radius: 8
    color: shape.visible ? "transparent" : currentBg
    border.width: shape.visible || borderColor.a <= 0 ? 0 : 1
    border.color: borderColor

    RoundedBox {
        id: shape
        anchors.fill: parent
        visible: !uniform
        color: button.currentBg
        radius: button.radius
        topLeftRadius: button.topLeftRadius
        topRightRadius: button.topRightRadius
        bottomLeftRadius: button.bottomLeftRadius
        bottomRightRadius: button.bottomRightRadius
        borderColor: button.borderColor
        borderWidth: button.borderColor.a > 0 ? 1 : 0
    }

    Icon {
        objectName: "icon"
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: button.iconColor
    }

    MouseArea {
        id: mouse
        objectName: "mouse"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }

    // Round where any corner is: a stepper's end cell keeps its ring whole
    // and round.
    FocusRing {
        targetRadius: Math.max(button.radius, button.topLeftRadius, button.topRightRadius,
                               button.bottomLeftRadius, button.bottomRightRadius)
        ringColor: button.ringColor
    }

    // The shared tip shows the text it had when it was asked for, and is
    // asked again whenever its `visible` is re-read: a click that changes the
    // tip (⏸/▶) while it shows or waits to show must reach it directly.
    readonly property bool hasTip: tip !== ""
    ToolTip.visible: hasTip && hovered
    ToolTip.text: tip
    ToolTip.delay: 600
    onTipChanged: {
        if (ToolTip.toolTip.parent === button)
            ToolTip.toolTip.text = tip
    }
}
