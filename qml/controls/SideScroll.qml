import QtQuick
import Velmora

// An area that moves only sideways: content wider than it (a long formula,
// a wide table) scrolls inside it, by the scroll bar under the content, a
// sideways wheel, or the keys while it has them. It takes no drag, so that a
// press still reaches the content (a selection in a text, a click on a row).
// Its height is its content's, and the bar's while it shows.
Flickable {
    id: box

    readonly property bool overflows: width > 0 && contentWidth > width + 0.5
    // The bar under the content, once the content is wider than the area
    // (most never are), and the focus ring, once the area has the keys.
    property Item sideBar: null
    property Item ring: null
    // Tab reaches the area while it overflows; there Left and Right move
    // the content across by `step`, Home and End to its ends. Off where the
    // row around it takes the keys for it.
    property bool keyStop: true
    property real step: Math.max(40, Math.round(width / 3))
    // The list whose rows the arrows and Tab walk (KeyRows), when the area
    // is one of its rows; none: Tab goes on in the window's order.
    property Item keyList: null
    readonly property bool keyRow: keyList !== null && keyStop && overflows
    // The corner radius of the focus ring, drawn just inside the area (set
    // before the area first has the keys).
    property real ringRadius: 6
    // What the content is, for a screen reader ("Таблица: Обект, Бюджет…");
    // it hears that and how to move it.
    property string contentName

    Accessible.role: Accessible.Pane
    Accessible.name: (contentName !== "" ? contentName : "Широко съдържание") + ", превъртане настрани със стрелките"
    Accessible.focusable: true
    Accessible.ignored: !activeFocusOnTab

    implicitHeight: contentHeight + (overflows && sideBar ? sideBar.height + 2 : 0)
    height: implicitHeight
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    interactive: false
    clip: overflows
    // A stop that has the keys stays one until they move on.
    activeFocusOnTab: (keyStop && overflows) || activeFocus

    // True when the key moved the content across (or would, at an end):
    // it is then taken.
    function sideKey(event) {
        if (!overflows || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
            return false
        switch (event.key) {
        case Qt.Key_Left: moveTo(contentX - step); break
        case Qt.Key_Right: moveTo(contentX + step); break
        case Qt.Key_Home: moveTo(originX); break
        case Qt.Key_End: moveTo(originX + contentWidth); break
        default: return false
        }
        event.accepted = true
        return true
    }

    // Moves the content to `x`, held between its two ends.
    function moveTo(x) {
        const last = originX + Math.max(0, contentWidth - width)
        contentX = Math.max(originX, Math.min(last, x))
    }

    Keys.onPressed: event => {
        if (!sideKey(event) && keyList)
            KeyRows.handle(event, keyList, box, () => {})
    }

    // The bar and the ring are made the first time they show, on the area
    // itself, not in the content that moves; the ring lies inside the edge,
    // as the area clips what lies outside it.
    onOverflowsChanged: {
        if (overflows && !sideBar)
            sideBar = OnDemand.sideBar.createObject(box, {area: box, objectName: "sideBar"})
    }
    onActiveFocusChanged: {
        if (activeFocus && !ring)
            ring = OnDemand.ringInside(box, 0, ringRadius)
    }

    // Sideways wheel and touchpad turns move the content across; up and
    // down turns go on to the view around.
    WheelHandler {
        orientation: Qt.Horizontal
        target: null
        // Taking no event for itself: for a moment after a turn this handler
        // takes turns of either direction, and the view around must still
        // get the up and down ones.
        blocking: false
        enabled: box.overflows

        onWheel: event => {
            const delta = event.pixelDelta.x !== 0 ? event.pixelDelta.x : event.angleDelta.x
            box.moveTo(box.contentX - delta)
        }
    }
}
