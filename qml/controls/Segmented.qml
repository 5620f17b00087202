import QtQuick
import Velmora

// Mutually exclusive options as segments on a rounded track. The caller owns
// the choice: a click reports `selected`, `current` is never changed here.
Rectangle {
    id: segmented

    property var options: []
    property var current
    property real itemHeight: 26
    property real itemPadding: 10
    property real fontSize: 12
    property real pad: 2
    property color track: Theme.track
    property color activeFg: Theme.primary
    property bool stretch: false
    // What is chosen, for a screen reader ("Доставчик"); it hears that and
    // the chosen option.
    property string label
    readonly property string chosenLabel: {
        const at = options.findIndex(option => option.value === current)
        return at >= 0 ? String(options[at].label) : ""
    }

    signal selected(var value)

    // Tab reaches the choice as one control; the arrow keys move it.
    activeFocusOnTab: true
    Keys.onLeftPressed: event => step(-1, event)
    Keys.onRightPressed: event => step(1, event)

    function step(delta, event) {
        event.accepted = true
        const at = options.findIndex(option => option.value === current)
        const next = at < 0 ? 0 : Math.max(0, Math.min(options.length - 1, at + delta))
        if (next < options.length && next !== at)
            selected(options[next].value)
    }

    Accessible.role: Accessible.ComboBox
    Accessible.name: label !== "" && chosenLabel !== "" ? label + ": " + chosenLabel : (label || chosenLabel || "Избор")
    Accessible.description: "Избор със стрелките наляво и надясно: " + options.map(option => option.label).join(", ")
    Accessible.focusable: true

    implicitWidth: row.implicitWidth + 2 * pad
    implicitHeight: itemHeight + 2 * pad
    radius: 8
    color: track

    Row {
        id: row
        x: segmented.pad
        y: segmented.pad
        spacing: 2

        Repeater {
            model: segmented.options

            Rectangle {
                id: segment

                required property var modelData
                required property int index
                // Strict: the number 3 and the string "3" are different values.
                readonly property bool on: modelData.value === segmented.current

                objectName: "segment" + index
                width: segmented.stretch // qmllint disable unqualified
                       ? (segmented.width - 2 * segmented.pad - 2 * (segmented.options.length - 1))
                         / segmented.options.length
                       : Math.ceil(label.implicitWidth) + 2 * segmented.itemPadding
                height: segmented.itemHeight // qmllint disable unqualified
                radius: 6
                color: on ? Theme.surface : "transparent"
                border.width: on ? 0.5 : 0
                border.color: Qt.rgba(28 / 255, 36 / 255, 51 / 255, 0.12)

                UiText {
                    id: label
                    anchors.centerIn: parent
                    text: segment.modelData.label
                    size: segmented.fontSize // qmllint disable unqualified
                    weight: Font.DemiBold
                    color: segment.on ? segmented.activeFg : Theme.muted // qmllint disable unqualified
                }

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: segmented.selected(segment.modelData.value) // qmllint disable unqualified
                }
            }
        }
    }

    FocusRing {
        targetRadius: segmented.radius
    }
}
