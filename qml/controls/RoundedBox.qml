import QtQuick

// A filled, optionally bordered box whose four corners may have radii of
// their own (this Qt's Rectangle has only one). Each quadrant shows the
// matching corner of a full-size rectangle with that corner's radius, so
// edges and borders line up exactly, translucent fills never overlap and the
// corners keep the Rectangle's own antialiasing.
Item {
    id: box

    property color color: "white"
    property real radius: 0
    property real topLeftRadius: radius
    property real topRightRadius: radius
    property real bottomLeftRadius: radius
    property real bottomRightRadius: radius
    property color borderColor: "transparent"
    property real borderWidth: 0

    readonly property bool uniform: topLeftRadius === radius && topRightRadius === radius
                                    && bottomLeftRadius === radius && bottomRightRadius === radius

    // Whole pixels, so that the clips of two quadrants meet without a seam.
    readonly property real splitX: Math.floor(width / 2)
    readonly property real splitY: Math.floor(height / 2)

    // The inside of an opaque box, clear of the rounded corners and the
    // border: square, so the software renderer knows the box covers what
    // lies behind it. Otherwise a change behind a rounded (so blended) box
    // repaints the box over the opaque items laid on it, such as 1 px rules,
    // and those are not repainted.
    readonly property bool solid: color.a >= 1
    readonly property real coreTop: Math.max(topLeftRadius, topRightRadius, borderWidth)
    readonly property real coreBottom: Math.max(bottomLeftRadius, bottomRightRadius, borderWidth)
    readonly property real coreLeft: Math.max(topLeftRadius, bottomLeftRadius, borderWidth)
    readonly property real coreRight: Math.max(topRightRadius, bottomRightRadius, borderWidth)

    Rectangle {
        visible: box.uniform
        anchors.fill: parent
        color: box.color
        radius: box.radius
        border.color: box.borderColor
        border.width: box.borderWidth
    }

    Repeater {
        objectName: "core"
        model: box.solid ? [
            { x: box.borderWidth, y: box.coreTop,
              w: box.width - 2 * box.borderWidth, h: box.height - box.coreTop - box.coreBottom },
            { x: box.coreLeft, y: box.borderWidth,
              w: box.width - box.coreLeft - box.coreRight, h: box.height - 2 * box.borderWidth }
        ] : []

        Rectangle {
            required property var modelData

            visible: modelData.w > 0 && modelData.h > 0
            x: modelData.x
            y: modelData.y
            width: modelData.w
            height: modelData.h
            color: box.color // qmllint disable unqualified
        }
    }

    Repeater {
        model: box.uniform ? [] : [
            { x: 0, y: 0, r: box.topLeftRadius },
            { x: 1, y: 0, r: box.topRightRadius },
            { x: 0, y: 1, r: box.bottomLeftRadius },
            { x: 1, y: 1, r: box.bottomRightRadius }
        ]

        Item {
            id: quadrant

            required property var modelData

            // Each quadrant reaches 2 px past the box on its outer sides, so a
            // box of fractional size keeps its last column and row of border.
            x: modelData.x ? box.splitX : -2
            y: modelData.y ? box.splitY : -2
            width: modelData.x ? box.width - box.splitX + 2 : box.splitX + 2
            height: modelData.y ? box.height - box.splitY + 2 : box.splitY + 2
            clip: true

            Rectangle {
                x: -parent.x
                y: -parent.y
                width: box.width // qmllint disable unqualified
                height: box.height // qmllint disable unqualified
                color: box.color // qmllint disable unqualified
                radius: quadrant.modelData.r
                border.color: box.borderColor // qmllint disable unqualified
                border.width: box.borderWidth // qmllint disable unqualified
            }
        }
    }
}
