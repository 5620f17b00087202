import QtQuick
import QtQuick.Window
import QtQuick.Window as W
import Velmora

// The frameless window's own title bar: brand, the session's title, settings,
// the sessions toggle, the view switch and the window buttons. It keeps no
// state; the window binds it and answers its signals.
Rectangle {
    id: root

    property string title
    property string view
    property bool leftOpen: false
    property real cornerRadius: 0
    property bool chatAttention: false
    readonly property color hoverWhite: Qt.rgba(1, 1, 1, 0.14)

    signal settingsRequested()
    signal leftToggled()
    signal viewRequested(string view)

    function toggleMaximized() {
        const window = Window.window
        if (!window)
            return
        if (window.visibility === W.Window.Maximized)
            window.showNormal()
        else
            window.showMaximized()
    }

    implicitHeight: 46
    height: 46
    color: "transparent"

    RoundedBox {
        anchors.fill: parent
        color: Theme.primary
        topLeftRadius: root.cornerRadius
        topRightRadius: root.cornerRadius
        bottomLeftRadius: 0
        bottomRightRadius: 0
    }

    // Moving hands the drag to the window system; where it declines (no
    // window manager), the bar moves the window itself.
    DragHandler {
        id: mover

        property bool manual: false
        property point pressGlobal
        property point windowAt

        target: null
        onActiveChanged: {
            const window = root.Window.window
            manual = false
            if (!active || !window)
                return
            if (!window.startSystemMove()) {
                manual = true
                pressGlobal = root.mapToGlobal(centroid.pressPosition.x, centroid.pressPosition.y)
                windowAt = Qt.point(window.x, window.y)
            }
        }
        onCentroidChanged: {
            if (!manual || !active)
                return
            const at = root.mapToGlobal(centroid.position.x, centroid.position.y)
            root.Window.window.x = windowAt.x + at.x - pressGlobal.x
            root.Window.window.y = windowAt.y + at.y - pressGlobal.y
        }
    }

    TapHandler {
        onDoubleTapped: root.toggleMaximized()
    }

    Row {
        id: brand
        objectName: "brand"
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        Rectangle {
            width: 26
            height: 26
            radius: 7
            color: Theme.surface

            UiText {
                anchors.centerIn: parent
                text: "QX"
                size: 12
                weight: Font.Bold
                color: Theme.primary
            }
        }

        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Velmora"
            size: 15
            weight: Font.DemiBold
            color: "white"
        }
    }

    Item {
        id: titleArea
        anchors.left: brand.right
        anchors.leftMargin: 12
        anchors.right: buttons.left
        anchors.rightMargin: 12
        height: parent.height

        Row {
            anchors.centerIn: parent
            spacing: 8

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "account_tree"
                size: 18
                color: "white"
            }

            UiText {
                objectName: "title"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, titleArea.width - 26))
                text: root.title
                size: 13.5
                color: "white"
                opacity: 0.95
                elide: Text.ElideRight
            }
        }
    }

    Row {
        id: buttons
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        IconButton {
            objectName: "settingsButton"
            ringColor: "white"
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 32
            radius: 7
            icon: "settings"
            iconColor: "white"
            hoverBg: root.hoverWhite
            tip: "Настройки"
            onClicked: root.settingsRequested()
        }

        Item {
            width: 4
            height: 1
        }

        IconButton {
            objectName: "sessionsToggle"
            ringColor: "white"
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 32
            radius: 7
            icon: "left_panel_open"
            iconColor: "white"
            bg: root.leftOpen ? Qt.rgba(1, 1, 1, 0.16) : "transparent"
            hoverBg: Qt.rgba(1, 1, 1, 0.2)
            tip: "Сесии"
            Accessible.checkable: true
            Accessible.checked: root.leftOpen
            onClicked: root.leftToggled()
        }

        Rectangle {
            objectName: "viewSwitch"
            anchors.verticalCenter: parent.verticalCenter
            width: viewRow.width + 6
            height: 34
            radius: 9
            color: Qt.rgba(0, 0, 0, 0.18)

            Row {
                id: viewRow
                anchors.centerIn: parent
                spacing: 2

                Repeater {
                    model: [
                        { id: "chat", label: "Чат", icon: "forum" },
                        { id: "diagram", label: "Схема", icon: "account_tree" },
                        { id: "script", label: "Скрипт", icon: "code" }
                    ]

                    Btn {
                        id: viewButton

                        required property var modelData
                        readonly property bool on: root.view === modelData.id // qmllint disable unqualified

                        objectName: "view_" + modelData.id
                        ringColor: "white"
                        width: 92
                        height: 28
                        radius: 6
                        text: modelData.label
                        icon: modelData.icon
                        fontSize: 12.5
                        centered: true
                        bg: on ? Theme.surface : "transparent"
                        hoverBg: on ? Theme.surface : Qt.rgba(1, 1, 1, 0.22)
                        fg: on ? Theme.primary : "white"
                        borderColor: "transparent"
                        hoverBorderColor: "transparent"
                        Accessible.checkable: true
                        Accessible.checked: on
                        onClicked: root.viewRequested(modelData.id) // qmllint disable unqualified

                        Rectangle {
                            objectName: "attention"
                            visible: viewButton.modelData.id === "chat" && root.chatAttention
                                     && !viewButton.on
                            x: parent.width - 8 - width
                            y: 5
                            width: 8
                            height: 8
                            radius: 4
                            color: Theme.dotAmber
                            border.width: 1
                            border.color: Theme.primary
                        }
                    }
                }
            }
        }

        Item {
            width: 6
            height: 1
        }

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 1
            height: 20
            color: Qt.rgba(1, 1, 1, 0.25)
        }

        Item {
            width: 6
            height: 1
        }

        IconButton {
            objectName: "minimizeButton"
            ringColor: "white"
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 34
            radius: 6
            icon: "remove"
            iconSize: 18
            iconColor: "white"
            hoverBg: root.hoverWhite
            Accessible.name: "Минимизирай"
            onClicked: root.Window.window.showMinimized()
        }

        IconButton {
            objectName: "maximizeButton"
            ringColor: "white"
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 34
            radius: 6
            icon: "crop_square"
            iconSize: 16
            iconColor: "white"
            hoverBg: root.hoverWhite
            Accessible.name: root.cornerRadius > 0 ? "Максимизирай" : "Възстанови"
            onClicked: root.toggleMaximized()
        }

        IconButton {
            objectName: "closeButton"
            ringColor: "white"
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 34
            radius: 6
            topRightRadius: root.cornerRadius > 0 ? 9 : 6
            icon: "close"
            iconSize: 18
            iconColor: "white"
            hoverBg: Theme.danger
            Accessible.name: "Затвори"
            onClicked: root.Window.window.close()
        }
    }
}
