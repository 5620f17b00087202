import QtQuick
import QtQuick.Layouts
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

    implicitHeight: Math.max(textCol.height, 19) + 18

    Rectangle {
        objectName: "hoverBg"
        visible: it.hovered
        anchors.fill: parent
        anchors.margins: 3
        radius: 8
        color: Theme.hoverSoft
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 9
        anchors.leftMargin: 12 + 16 * it.lvl
        anchors.rightMargin: 12
        spacing: 8

        UiText {
            objectName: "marker"
            visible: it.lvl > 0
            Layout.alignment: Qt.AlignTop
            text: "└"
            monospace: true
            size: 12
            color: Theme.dashed
        }

        Column {
            id: textCol
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 2

            UiText {
                objectName: "t"
                width: parent.width
                text: String(it.item.t ?? "")
                size: 13
                weight: it.item.bold === true ? Font.DemiBold : Font.Normal
                font.strikeout: it.cut
                color: it.cut ? Theme.faint : it.hovered ? Theme.primary : Theme.text
                wrapMode: Text.WordWrap
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1.12
            }

            UiText {
                objectName: "sub"
                visible: text !== ""
                width: parent.width
                text: String(it.item.sub ?? "")
                size: 11.5
                color: Theme.muted
                wrapMode: Text.WordWrap
            }
        }

        Tag {
            objectName: "tag"
            visible: text !== ""
            Layout.alignment: Qt.AlignTop
            text: String(it.item.tag ?? "")
            color: it.toneColors[0]
            fg: it.toneColors[1]
        }

        UiText {
            objectName: "val"
            visible: text !== ""
            Layout.alignment: Qt.AlignTop
            text: String(it.item.val ?? "")
            monospace: true
            size: 13
            weight: Font.DemiBold
            tabular: true
        }

        Icon {
            objectName: "linkMark"
            visible: it.linked
            Layout.alignment: Qt.AlignTop
            name: String(it.item.icon ?? "") || "open_in_new"
            size: 16
            color: it.hovered ? Theme.primary : Theme.faint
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
