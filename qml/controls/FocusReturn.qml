import QtQuick
import QtQuick.Templates as T

// Gives the keys back, when `popup` closes, to the control that had them
// when it opened: on this Qt they would go to no control of the window, and
// the next Tab would start from the top.
QtObject {
    id: keeper

    required property T.Popup popup
    property Item before: null

    property Connections watch: Connections {
        target: keeper.popup
        function onAboutToShow() {
            const over = keeper.popup.parent
            keeper.before = over ? over.Window.activeFocusItem : null
        }
        function onClosed() {
            const item = keeper.before
            keeper.before = null
            if (item && item.visible)
                item.forceActiveFocus(Qt.OtherFocusReason)
        }
    }
}
