import QtQuick
import Velmora

// The viewport of a method's schema: fits the canvas to the pane, zooms with
// the wheel, pans by dragging while zoomed in, comes home on a double tap,
// and keeps the working node in view while the run is followed. Behind the
// canvas a dot grid, across the top a progress line, along the edges scroll
// bars while the canvas is larger than the stage; on the canvas, bottom to
// top: stage frames, edges, edge labels, node cards.
//
// Pan and zoom move and scale the canvas as a whole: no card or edge is
// touched, and the grid is painted only when the stage changes size. The
// stage draws into a layer of its own (see the clip below), which also
// spares the software renderer from working out the window's changed
// regions item by item on every step.
Item {
    id: stage

    property real contentW: 1160
    property real contentH: 700
    // List models of node rows and edge rows (their roles fill the cards and
    // edges); `nodes` also answers lastIndexOf(role, value) and get(row).
    property var nodes: null
    property var edges: null
    property var stages: []
    property bool scripted: false
    property int progress: 0
    property string activeNode: ""
    // A pinned node keeps the stage still.
    property bool following: true

    // The run clock for the node cards.
    property int step: 0
    property int stepDuration: 2600
    property bool demo: false
    property bool playing: true

    readonly property real fit: fitNow()
    readonly property real readableScale: 11 / 11.5
    readonly property real homeZoom: homeZoomNow()
    property real zoom: 1
    property real panX: 0
    property real panY: 0
    readonly property real sc: fit * zoom
    property string shownActive: ""

    readonly property alias content: content
    readonly property alias grid: grid

    signal picked(string nodeId)
    signal dismissed(string nodeId)

    // The view functions work from the stage's own size, never from the
    // scale's binding: they run while a new size is still being handed
    // down, when the home zoom can change before the fit has. A session
    // without a schema yet has a canvas of no size: it counts as one unit,
    // so that the scale stays a number.
    function fitNow() {
        const canvasW = Math.max(1, contentW)
        const canvasH = Math.max(1, contentH)
        return Math.max(0.2, Math.min(1.25, (width - 40) / canvasW, (height - 40) / canvasH))
    }

    // A script's schema opens whole where its cards' smallest text (11.5)
    // still reads at 11 px or more; else it opens at that scale or as wide
    // as the stage, from its start, and scrolls.
    function homeZoomNow() {
        const whole = fitNow()
        const asWide = Math.min(1, (width - 40) / Math.max(1, contentW))
        const homeScale = scripted && whole >= readableScale
            ? whole : Math.max(asWide, scripted ? readableScale : 0)
        return Math.max(1, homeScale / whole)
    }

    function scaleNow() {
        return fitNow() * zoom
    }

    // How far a stretch [from, to] of the stage, `extent` long, moves to lie
    // whole inside its margins: no further than that.
    function shiftInto(from, to, extent) {
        const margin = 12
        if (from < margin)
            return margin - from
        if (to > extent - margin)
            return -Math.min(to - (extent - margin), from - margin)
        return 0
    }

    // A card reached by Tab while zoomed in comes into the stage whole,
    // moved no further than that.
    function bringIntoView(card) {
        const s = scaleNow()
        const left = (width - contentW * s) / 2 + panX
        const top = (height - contentH * s) / 2 + panY
        panX += shiftInto(left + (card.x - 3) * s, left + (card.x + card.width + 3) * s, width)
        panY += shiftInto(top + (card.y - 3) * s, top + (card.y + card.height + 3) * s, height)
        clampPan()
    }

    // The first card that `matches`, or null.
    function cardWhere(matches) {
        for (let i = 0; i < cards.count; ++i) {
            const item = cards.itemAt(i)
            if (item && matches(item))
                return item
        }
        return null
    }

    // The card of a node, or null.
    function card(id) {
        return cardWhere(item => item.nodeId === id)
    }

    function clampPan() {
        const s = scaleNow()
        const maxX = Math.max(0, (contentW * s - width) / 2 + 20)
        const maxY = Math.max(0, (contentH * s - height) / 2 + 20)
        panX = Math.min(maxX, Math.max(-maxX, panX))
        panY = Math.min(maxY, Math.max(-maxY, panY))
    }

    // Home: the canvas as wide as the stage allows, from its top left, where
    // the flow starts.
    function resetView() {
        zoom = homeZoomNow()
        panX = 1e9
        panY = 1e9
        clampPan()
        shownActive = ""
        reveal(activeNode)
        keepKeysInView()
    }

    // Brings the working node to the centre, once per node, while zoomed in;
    // at zoom 1 the whole schema shows and the node counts as shown.
    function reveal(id) {
        if (id === "" || id === shownActive || !following)
            return
        shownActive = id
        const row = nodes ? nodes.lastIndexOf("nodeId", id) : -1
        if (row < 0 || zoom <= 1)
            return
        const n = nodes.get(row)
        const s = scaleNow()
        panX = contentW * s / 2 - (n.nx + n.w / 2) * s
        panY = contentH * s / 2 - (n.ny + n.h / 2) * s
        clampPan()
        keepKeysInView()
    }

    // The card that has the keys stays in sight when the view moves by
    // itself (a new size, the working node brought to the centre).
    function keepKeysInView() {
        const focused = cardWhere(item => item.activeFocus)
        if (focused)
            bringIntoView(focused)
    }

    // Nothing on the canvas may leave the pane. The software renderer does
    // not clip a Shape under nested clips (the cards' own clip, a clipping
    // ancestor), so the stage draws into its own layer, which no renderer
    // draws past.
    clip: true
    layer.enabled: true
    onVisibleChanged: {
        if (visible)
            redraw()
    }
    onHomeZoomChanged: resetView()
    // A pane that opens or closes beside the stage leaves the card that
    // has the keys in sight.
    onWidthChanged: keepKeysInView()
    onHeightChanged: keepKeysInView()
    Component.onCompleted: resetView()

    WheelHandler {
        id: wheel
        objectName: "wheel"
        target: null
        acceptedModifiers: Qt.NoModifier
        onWheel: event => {
            const before = stage.zoom
            stage.zoom = Math.min(5, Math.max(1, stage.zoom * (event.angleDelta.y > 0 ? 1.12 : 1 / 1.12)))
            const k = stage.zoom / before
            const cx = wheel.point.position.x - stage.width / 2
            const cy = wheel.point.position.y - stage.height / 2
            stage.panX = cx - (cx - stage.panX) * k
            stage.panY = cy - (cy - stage.panY) * k
            stage.clampPan()
        }
    }

    DragHandler {
        id: drag
        objectName: "drag"

        property real x0: 0
        property real y0: 0

        target: null
        enabled: stage.zoom > 1
        onActiveChanged: {
            if (active) {
                x0 = stage.panX
                y0 = stage.panY
            }
        }
        onTranslationChanged: {
            if (!active)
                return
            stage.panX = x0 + translation.x
            stage.panY = y0 + translation.y
            stage.clampPan()
        }
    }

    TapHandler {
        objectName: "doubleTap"
        onDoubleTapped: stage.resetView()
    }

    // The layer has no backdrop of its own: the stage paints the canvas
    // colour under the grid.
    Rectangle {
        anchors.fill: parent
        color: Theme.canvas
    }

    // The dot grid is one tile repeated: a tile never changes, whereas a
    // canvas repainted on every resize inside the stage's layer could be
    // drawn from a texture it had just replaced.
    Image {
        id: grid
        objectName: "grid"
        anchors.fill: parent
        source: "qrc:/qt/qml/Velmora/resources/icons/grid-dot.png"
        fillMode: Image.Tile
        horizontalAlignment: Image.AlignLeft
        verticalAlignment: Image.AlignTop
        smooth: false
    }

    // The software renderer does not always draw the stage's layer again
    // when what lies on it changes: cards made anew where others stood, a
    // change while the stage was hidden, and a new session's diagram opened
    // showing the last one's cards. Whenever the rows, the frames or the
    // canvas change, the canvas is dimmed for one frame by an amount no one
    // sees, which draws it all again.
    // The canvas comes back a moment after the last change, in a frame of
    // its own: the change's own frame may draw the layer before the cards.
    property bool redrawing: false

    function redraw() {
        redrawing = true
        redrawTimer.restart()
    }

    Timer {
        id: redrawTimer
        interval: 50
        onTriggered: stage.redrawing = false
    }

    Connections {
        target: stage.nodes
        ignoreUnknownSignals: true

        function onDataChanged() { stage.redraw() }
        function onRowsInserted() { stage.redraw() }
        function onRowsRemoved() { stage.redraw() }
        function onModelReset() { stage.redraw() }
    }

    Connections {
        target: stage.edges
        ignoreUnknownSignals: true

        function onDataChanged() { stage.redraw() }
        function onRowsInserted() { stage.redraw() }
        function onRowsRemoved() { stage.redraw() }
        function onModelReset() { stage.redraw() }
    }

    onStagesChanged: redraw()
    onContentWChanged: redraw()
    onContentHChanged: redraw()

    Item {
        id: content
        objectName: "content"
        opacity: stage.redrawing ? 0.999 : 1
        x: (stage.width - stage.contentW * stage.sc) / 2 + stage.panX
        y: (stage.height - stage.contentH * stage.sc) / 2 + stage.panY
        width: stage.contentW
        height: stage.contentH
        scale: stage.sc
        transformOrigin: Item.TopLeft

        Repeater {
            objectName: "frames"
            model: stage.stages

            StageFrame {
                scripted: stage.scripted // qmllint disable unqualified
            }
        }

        Repeater {
            id: edgeItems
            objectName: "edges"
            model: stage.edges

            EdgeItem {
                width: content.width // qmllint disable unqualified
                height: content.height // qmllint disable unqualified
            }
        }

        Repeater {
            objectName: "labels"
            model: stage.edges

            EdgeLabel {}
        }

        Repeater {
            id: cards
            objectName: "cards"
            model: stage.nodes

            NodeCard {
                stepSeen: stage.step // qmllint disable unqualified
                stepDuration: stage.stepDuration // qmllint disable unqualified
                demo: stage.demo // qmllint disable unqualified
                playing: stage.playing // qmllint disable unqualified
                viewScale: stage.sc // qmllint disable unqualified
                onPicked: id => stage.picked(id)
                onDismissed: id => stage.dismissed(id)
                onActiveFocusChanged: {
                    if (activeFocus)
                        stage.bringIntoView(this) // qmllint disable unqualified
                }
            }
        }
    }

    // While the canvas is larger than the stage, bars show where it lies.
    StageScrollBar {
        id: hbar
        objectName: "hbar"
        orientation: Qt.Horizontal
        z: 3
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: vbar.visible ? vbar.width : 0
        anchors.bottom: parent.bottom
        extent: stage.contentW * stage.sc
        view: stage.width
        offset: content.x
        onDragged: offset => {
            stage.panX = offset - (stage.width - stage.contentW * stage.sc) / 2
            stage.clampPan()
        }
    }

    StageScrollBar {
        id: vbar
        objectName: "vbar"
        orientation: Qt.Vertical
        z: 3
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: hbar.visible ? hbar.height : 0
        extent: stage.contentH * stage.sc
        view: stage.height
        offset: content.y
        onDragged: offset => {
            stage.panY = offset - (stage.height - stage.contentH * stage.sc) / 2
            stage.clampPan()
        }
    }

    Rectangle {
        objectName: "progressLine"
        z: 2
        width: stage.width
        height: 2
        color: Qt.rgba(43 / 255, 87 / 255, 151 / 255, 0.08)

        Rectangle {
            objectName: "progressFill"
            height: 2
            width: stage.width * stage.progress / 100
            color: Theme.primary

            Behavior on width {
                NumberAnimation {
                    duration: 600
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
