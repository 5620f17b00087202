pragma Singleton
import QtQuick

// The parts a SideScroll makes the first time it needs them, its bar when
// its content overflows and its focus ring when it has the keys: made from
// these components, which the window holds once, as most areas need neither
// and a window holds many areas.
QtObject {
    readonly property Component bar: Qt.createComponent("SideBar.qml")
    readonly property Component ring: Qt.createComponent("FocusRing.qml")
}
