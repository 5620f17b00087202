import QtQuick
import Velmora

// One row of a result section: main text with an optional second line,
// indented by its level, then a tag, a value and, for a link, its mark. The
// session views decide which links may open (web pages, the session's own
// files) and mark a refused one with `canOpen` false; the row also never
// hands any other scheme to the desktop.
Item {
    id: it

    property var item: ({})
    property bool isLast: false

    readonly property string url: String(item.url ?? "")
    readonly property bool linked: url !== "" && item.canOpen !== false && /^(https?|file):/i.test(url)
    readonly property int lvl: Math.max(0, Number(item.lvl ?? 0) || 0)
    readonly property bool cut: item.cut === true
    readonly property bool hovered: linked && itemMouse.containsMouse
    readonly property var toneColors: Theme.tone(String(item.tone ?? ""))
    readonly property string subText: String(item.sub ?? "")

    implicitHeight: Math.max(textCol.height, 19) + 18

    Rectangle {
        objectName: "hoverBg"
        visible: it.hovered
        anchors.fill: parent
        anchors.margins: 3
        radius: 8
        color: Theme.hoverSoft
    }

    // Every position follows from the row's own width, with no layout pass
    // between: a row made while the panel had no width yet is right as soon
    // as the width arrives.
    Item {
        id: content
        x: 12 + 16 * it.lvl
        y: 9
        width: Math.max(0, it.width - x - 12)
        height: textCol.height

        UiText {
            id: marker
            objectName: "marker"
            visible: it.lvl > 0
            text: "└"
            monospace: true
            size: 12
            color: Theme.dashed
        }

        Item {
            id: textCol
            objectName: "textCol"
            x: it.lvl > 0 ? marker.width + 8 : 0
            width: Math.max(0, ends.x - (ends.width > 0 ? 8 : 0) - x)
            height: it.subText !== "" ? sub.y + sub.height : main.height

            AnchorDetailText {
                id: main
                name: "t"
                width: textCol.width
                text: String(it.item.t ?? "")
                size: 13
                weight: it.item.bold === true ? Font.DemiBold : Font.Normal
                strikeout: it.cut
                color: it.cut ? Theme.faint : it.hovered ? Theme.primary : Theme.text
                lineHeight: 1.12
            }

            AnchorDetailText {
                id: sub
                name: "sub"
                active: it.subText !== ""
                visible: active
                y: main.height + 2
                width: textCol.width
                text: it.subText
                size: 11.5
                color: Theme.muted
            }
        }

        // The tag, the value and the link mark, each only when it has one,
        // at the row's right end and top.
        Row {
            id: ends
            anchors.right: parent.right
            spacing: 8

            AnchorTag {
                objectName: "tag"
                visible: text !== ""
                text: String(it.item.tag ?? "")
                color: it.toneColors[0]
                fg: it.toneColors[1]
            }

            UiText {
                objectName: "val"
                visible: text !== ""
                text: String(it.item.val ?? "")
                monospace: true
                size: 13
                weight: Font.DemiBold
                tabular: true
            }

            Icon {
                objectName: "linkMark"
                visible: it.linked
                name: String(it.item.icon ?? "") || "open_in_new"
                size: 16
                color: it.hovered ? Theme.primary : Theme.faint
            }
        }
    }

    MouseArea {
        id: itemMouse
        objectName: "itemMouse"
        visible: it.linked
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: Qt.openUrlExternally(it.url)
    }

    Rectangle {
        objectName: "separator"
        visible: !it.isLast
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }
}
