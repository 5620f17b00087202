import QtQuick
import QtQuick.Controls.Basic
import Velmora

// One attached file: icon, name and size. A click opens it; a file that is
// gone, or that cannot be attached (its reason in "error"), is greyed,
// struck through and cannot be opened.
Rectangle {
    id: chip

    property var file: ({})
    property bool removable: false
    property real maxWidth: 260
    // Only an explicit false marks the file missing.
    readonly property bool exists: !file || file.exists !== false
    readonly property string problem: file && file.error ? String(file.error) : ""

    readonly property string path: file && file.path ? String(file.path) : ""
    readonly property real removeRoom: removable ? 22 : 0

    signal removeRequested()

    implicitHeight: 30
    // Whole pixels keep the 1 px border crisp.
    implicitWidth: Math.min(maxWidth, Math.ceil(row.implicitWidth) + 20 + removeRoom)
    radius: 8
    color: mouse.containsMouse && exists ? Theme.hoverSoft : Theme.surface
    border.width: 1
    border.color: Theme.border

    Row {
        id: row
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Icon {
            objectName: "icon"
            anchors.verticalCenter: parent.verticalCenter
            name: chip.exists ? "description" : "draft"
            size: 16
            color: chip.exists ? Theme.primary : Theme.faint
        }

        UiText {
            id: name
            objectName: "name"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth,
                            chip.maxWidth - 20 - 22 - sizeLabel.implicitWidth - 12 - chip.removeRoom)
            text: chip.file && chip.file.name ? String(chip.file.name) : ""
            size: 12.5
            weight: Font.Medium
            color: chip.exists ? Theme.text : Theme.faint
            font.strikeout: !chip.exists
            elide: Text.ElideMiddle
        }

        // On the name's baseline: the smaller text reads as one line with it.
        UiText {
            id: sizeLabel
            objectName: "size"
            anchors.baseline: name.baseline
            text: chip.problem !== "" ? "не се прилага"
                : !chip.exists ? "липсва"
                : chip.file && chip.file.sizeText ? String(chip.file.sizeText) : ""
            size: 11.5
            color: Theme.muted2
        }
    }

    // Tab reaches a chip whose file is there; Space and Enter open it.
    activeFocusOnTab: exists || activeFocus
    Accessible.role: Accessible.Button
    Accessible.name: name.text + (sizeLabel.text !== "" ? ", " + sizeLabel.text : "")
    Accessible.focusable: true
    Keys.onSpacePressed: event => openFile(event)
    Keys.onReturnPressed: event => openFile(event)
    Keys.onEnterPressed: event => openFile(event)

    function openFile(event) {
        event.accepted = true
        if (exists && file && file.url)
            Qt.openUrlExternally(file.url)
    }

    FocusRing {
        targetRadius: chip.radius
    }

    MouseArea {
        id: mouse
        objectName: "mouse"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: chip.exists ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: {
            if (chip.exists && chip.file && chip.file.url)
                Qt.openUrlExternally(chip.file.url)
        }
    }

    IconButton {
        objectName: "remove"
        visible: chip.removable
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        radius: 6
        icon: "close"
        iconSize: 15
        iconColor: Theme.muted2
        tip: "Махни"
        Accessible.name: "Махни „" + name.text + "“"
        onClicked: chip.removeRequested()
    }

    ToolTip.visible: path !== "" && mouse.containsMouse
    ToolTip.text: problem !== "" ? "Не може да се приложи (" + problem + "): " + path
                : exists ? path : "Файлът е преместен или изтрит: " + path
    ToolTip.delay: 700
}
