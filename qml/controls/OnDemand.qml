pragma Singleton
import QtQuick

// Parts that controls make the first time they need them: a sideways area's
// bar once its content overflows, a focus ring once the control has the
// keys. Most never need them and a window holds many such controls, so the
// window holds these components once instead of each control its own.
QtObject {
    readonly property Component sideBar: Qt.createComponent("SideBar.qml")
    readonly property Component ring: Qt.createComponent("FocusRing.qml")

    // Makes the ring of `target` inside its edges, `inset` in, with corners
    // of `radius`: drawn outside, it would be cut by what clips it.
    function ringInside(target, inset, radius) {
        const made = ring.createObject(target, {target: target, x: inset, y: inset, targetRadius: radius - 3})
        // Set once it is made: its own size follows the target's, outside.
        made.width = Qt.binding(() => target.width - 2 * inset)
        made.height = Qt.binding(() => target.height - 2 * inset)
        return made
    }
}
