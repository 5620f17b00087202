import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The text button: an optional left icon and a label, a rest and a
// pointer-over look, an inactive mode.
Rectangle {
    id: button

    property string icon
    property string text
    property real iconSize: 17
    property real fontSize: 13
    property int weight: Font.DemiBold
    property color fg: Theme.text2
    property color iconColor: fg
    property color bg: Theme.surface
    property color hoverBg: bg
    property color borderColor: Theme.border
    property color hoverBorderColor: Theme.primarySoft
    property real padLeft: icon !== "" ? 10 : 14
    property real padRight: 14
    property real spacing: 6
    property bool interactive: true
    property string tip
    // The focus ring's colour, for a button on a dark or accent background.
    property color ringColor: Theme.primary
    property bool spinning: false
    property bool centered: false
    // Corners of their own, as on newer Qt's Rectangle (drawn by RoundedBox).
    property real topLeftRadius: radius
    property real topRightRadius: radius
    property real bottomLeftRadius: radius
    property real bottomRightRadius: radius

    readonly property bool hovered: mouse.containsMouse && enabled
    readonly property bool hoverLook: hovered && interactive
    readonly property color currentBg: hoverLook ? hoverBg : bg
    readonly property color currentBorder: hoverLook ? hoverBorderColor : borderColor
    // Only the rest colour decides whether there is a border at all.
    readonly property int borderWidth: borderColor.a > 0 ? 1 : 0
    // The label counts in whole pixels, so that the button's edges and its
    // 1 px border fall on pixel boundaries.
    readonly property real contentWidth: (icon !== "" ? iconSize : 0)
                                         + (icon !== "" && text !== "" ? spacing : 0)
                                         + (text !== "" ? Math.ceil(label.implicitWidth) : 0)

    signal clicked()

    // Tab reaches a button that acts (Tab passes by what is hidden or off
    // by itself; one that stops acting while it has the keys keeps them till
    // they move on); Space and Enter press it while it acts and shows.
    activeFocusOnTab: interactive || activeFocus
    Keys.onSpacePressed: event => press(event)
    Keys.onReturnPressed: event => press(event)
    Keys.onEnterPressed: event => press(event)

    function press(event) {
        event.accepted = true
        if (interactive && visible)
            clicked()
    }

    // A screen reader says the label, or the tip of an icon alone; a label
    // with a tip has the tip as its description.
    Accessible.role: Accessible.Button
    Accessible.name: button.text !== "" ? button.text : button.tip
    Accessible.description: button.text !== "" ? button.tip : ""
    Accessible.focusable: true
    Accessible.onPressAction: {
        if (button.interactive && button.visible)
            button.clicked()
    }

    implicitWidth: contentWidth + padLeft + padRight
    implicitHeight: 32
    radius: 8
    color: shape.visible ? "transparent" : currentBg
    border.width: shape.visible ? 0 : borderWidth
    border.color: currentBorder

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
        borderColor: button.currentBorder
        borderWidth: button.borderWidth
    }

    Row {
        objectName: "content"
        x: button.centered ? (button.width - button.contentWidth) / 2 : button.padLeft
        anchors.verticalCenter: parent.verticalCenter
        spacing: button.spacing

        Icon {
            objectName: "icon"
            visible: button.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: button.icon
            size: button.iconSize
            color: button.iconColor
            spinning: button.spinning
        }

        UiText {
            id: label
            objectName: "label"
            visible: button.text !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            size: button.fontSize
            weight: button.weight
            color: button.fg
        }
    }

    MouseArea {
        id: mouse
        objectName: "mouse"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.interactive ? Qt.PointingHandCursor : Qt.ForbiddenCursor
        onClicked: {
            if (button.interactive)
                button.clicked()
        }
    }

    FocusRing {
        targetRadius: button.radius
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
