import QtQuick
import Velmora

// One row of a result section: main text with an optional second line,
// indented by its level, then a tag, a value and, for a link, its mark. The
// session views decide which links may open (web pages, the session's own
// files) and mark a refused one with `canOpen` false; the row also never
// hands any other scheme to the desktop. A row with something for the keys
// (a link, a tag cut short, a text wider than the row) is a row of the
// panel's keyboard walk (KeyRows): Enter or Space opens its link, Left,
// Right, Home and End move its wide text across, and while it has the keys
// its tag shows its whole text.
Item {
    id: it

    property var item: ({})
    property bool isLast: false
    // The column whose rows the arrows walk.
    property Item keyList: null

    readonly property string url: String(item.url ?? "")
    readonly property bool linked: url !== "" && item.canOpen !== false && /^(https?|file):/i.test(url)
    readonly property int lvl: Math.max(0, Number(item.lvl ?? 0) || 0)
    readonly property bool cut: item.cut === true
    readonly property bool hovered: linked && itemMouse.containsMouse
    readonly property var toneColors: Theme.tone(String(item.tone ?? ""))
    readonly property string subText: String(item.sub ?? "")
    readonly property string tagText: String(item.tag ?? "")
    readonly property string valText: String(item.val ?? "")

    // The tag and the value share at most 45 % of the row's room right of
    // its level marker, less the link mark; the text keeps the rest. The
    // value, a figure, keeps its width and line; the tag takes at most 40 %
    // and wraps past it. When the two do not fit side by side, the tag
    // stands under the value.
    readonly property real room: content.width - (lvl > 0 ? marker.width + 8 : 0)
    readonly property real endsRoom: Math.max(0, 0.45 * room - (linked ? 16 + 8 : 0))
    readonly property bool hasTag: tagText !== ""
    readonly property bool hasVal: valText !== ""
    readonly property real valWidth: hasVal ? Math.min(Math.ceil(val.implicitWidth), endsRoom) : 0
    readonly property bool sideBySide: !hasTag || !hasVal || tag.naturalWidth + 8 + valWidth <= endsRoom
    readonly property real tagWidth: hasTag
        ? Math.max(0, Math.min(tag.naturalWidth, 0.4 * room, hasVal && sideBySide ? endsRoom - 8 - valWidth
                                                                                 : endsRoom))
        : 0
    // Where the tag, the value and the link mark begin, from the right.
    readonly property real markX: content.width - (linked ? 16 : 0)
    readonly property real figuresRight: linked ? markX - 8 : content.width
    readonly property real endsX: Math.min(markX, hasVal ? val.x : markX, hasTag ? tag.x : markX)
    readonly property real endsHeight: Math.max(linked ? linkMark.height : 0, hasVal ? val.y + val.height : 0,
                                                hasTag ? tag.y + tag.height : 0)

    // The texts wider than the row, which the keys move across.
    readonly property SideScroll mainScroll: main.scroll
    readonly property SideScroll subScroll: sub.scroll
    readonly property bool keyRow: linked || tag.truncated || (mainScroll?.overflows ?? false)
                                   || (subScroll?.overflows ?? false)
    // Lit as under the pointer: the link Enter opens.
    readonly property bool lit: hovered || (linked && activeFocus)

    implicitHeight: Math.max(textCol.height, endsHeight, 19) + 18
    activeFocusOnTab: keyRow || activeFocus
    Accessible.role: linked ? Accessible.Link : Accessible.ListItem
    Accessible.name: String(item.t ?? "")

    function open() {
        if (linked)
            Qt.openUrlExternally(url)
    }

    Keys.onPressed: event => {
        let moved = false
        for (const text of [mainScroll, subScroll]) {
            if (text)
                moved = text.sideKey(event) || moved
        }
        if (!moved && keyList)
            KeyRows.handle(event, keyList, it, () => it.open())
    }

    Rectangle {
        objectName: "hoverBg"
        visible: it.linked && it.lit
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
        height: Math.max(textCol.height, it.endsHeight)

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
            width: Math.max(0, it.endsX - (it.endsX < content.width ? 8 : 0) - x)
            height: it.subText !== "" ? sub.y + sub.height : main.height

            DetailText {
                id: main
                name: "t"
                width: textCol.width
                source: String(it.item.t ?? "")
                size: 13
                weight: it.item.bold === true ? Font.DemiBold : Font.Normal
                strikeout: it.cut
                color: it.cut ? Theme.faint : it.lit ? Theme.primary : Theme.text
                lineHeight: 1.12
                keyStop: false
            }

            DetailText {
                id: sub
                name: "sub"
                visible: it.subText !== ""
                y: main.height + 2
                width: textCol.width
                source: it.subText
                size: 11.5
                color: Theme.muted
                keyStop: false
            }
        }

        // The tag, the value and the link mark, each only when it has one,
        // at the row's right end and top.
        Tag {
            id: tag
            objectName: "tag"
            visible: it.hasTag
            x: it.figuresRight - width - (it.hasVal && it.sideBySide ? it.valWidth + 8 : 0)
            y: it.hasVal && !it.sideBySide ? val.height + 4 : 0
            text: it.tagText
            maxWidth: it.tagWidth
            // A linked row's mouse area lies over the tag.
            pointed: it.hovered && contains(mapFromItem(itemMouse, itemMouse.mouseX, itemMouse.mouseY))
            focused: it.activeFocus
            color: it.toneColors[0]
            fg: it.toneColors[1]
        }

        UiText {
            id: val
            objectName: "val"
            visible: it.hasVal
            x: it.figuresRight - width
            width: it.valWidth
            text: RichText.joinNumbersText(it.valText)
            monospace: true
            size: 13
            weight: Font.DemiBold
            tabular: true
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignRight
        }

        Icon {
            id: linkMark
            objectName: "linkMark"
            visible: it.linked
            x: it.markX
            name: String(it.item.icon ?? "") || "open_in_new"
            size: 16
            color: it.lit ? Theme.primary : Theme.faint
        }
    }

    // Whether (x, y) of the row lies on the sideways scroll bar of a text.
    function onSideBar(x, y) {
        for (const text of [mainScroll, subScroll]) {
            const bar = text && text.overflows ? text.sideBar : null
            if (bar && bar.contains(bar.mapFromItem(it, x, y)))
                return true
        }
        return false
    }

    MouseArea {
        id: itemMouse
        objectName: "itemMouse"
        visible: it.linked
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        // A press on a formula's scroll bar moves the bar, not the link.
        onPressed: mouse => mouse.accepted = !it.onSideBar(mouse.x, mouse.y)
        onClicked: it.open()
    }

    Rectangle {
        objectName: "separator"
        visible: !it.isLast
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }

    // Inside the row, as the box around the rows lies close; made when the
    // row first has the keys, as most rows never do.
    property Item ring: null

    onActiveFocusChanged: {
        if (activeFocus && !ring)
            ring = OnDemand.ringInside(it, 1, 10)
    }
}
