import QtQuick
import Velmora

// One entry of the ranking (or of the dropped list): place, id, tags, the
// title as one plain line, a meta line, the Elo or measure value and a bar
// that places it in the ranking's range.
Item {
    id: row

    // The row's roles, by name (a row of RunController.ranking or .dropped).
    required property var model
    required property int index
    property bool droppedRow: false
    // What the panel tells every row.
    property bool scripted: false
    property string unit: "Elo"
    property real eloMin: 0
    property real eloMax: 0
    // Rows in this row's own list, and in the ranking (for the bar).
    property int listCount: 0
    property int rankedCount: 0
    property var tones: [Theme.cutBg, Theme.muted]
    // The list view the row is made by, whose rows exist only near the view;
    // without one the arrows walk the row's siblings.
    property ListView keyView: null

    readonly property int rank: Number(model.rank) || 0
    readonly property bool leading: rank >= 1 && rank <= 3
    readonly property real elo: Number(model.elo) || 0
    readonly property string tagText: {
        const status = model.status ?? ""
        const statusLabel = model.statusLabel ?? ""
        const verdictLabel = model.verdictLabel ?? ""
        if (status === "merged" || status === "rejected")
            return statusLabel
        return verdictLabel !== "" ? verdictLabel : statusLabel
    }
    readonly property string meta: {
        const parts = []
        const score = model.score ?? ""
        if (score !== "")
            parts.push("оценка " + Decimals.text(score))
        const matches = Number(model.matches) || 0
        if (matches > 0)
            parts.push((Number(model.wins) || 0) + "/" + matches + " победи")
        if (model.scientist === true)
            parts.push("от учения")
        return parts.join(" · ")
    }
    readonly property real fill: eloMax > eloMin ? 0.06 + 0.94 * (elo - eloMin) / (eloMax - eloMin) : 0.5

    signal activated()

    // The rows of one list are one stop of the Tab order (KeyRows): the
    // arrows move between them, Enter or Space opens the entry.
    readonly property bool keyRow: true

    width: parent ? parent.width : 0
    height: textColumn.implicitHeight + 24
    activeFocusOnTab: true
    Accessible.role: Accessible.ListItem
    Accessible.name: (rank > 0 ? rank + ". " : "") + titleText.text
    Accessible.description: meta
    Accessible.focusable: true
    Accessible.onPressAction: row.activated()
    Keys.onPressed: event => {
        if (row.keyView)
            KeyRows.handleView(event, row.keyView, row.index, () => row.activated())
        else
            KeyRows.handle(event, row.parent, row, () => row.activated())
    }
    // The view keeps its current row while it scrolls out of sight, so the
    // keys stay where they were.
    onActiveFocusChanged: {
        if (activeFocus && keyView)
            keyView.currentIndex = index
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        anchors.margins: 3
        radius: 8
        color: mouse.containsMouse || row.activeFocus ? Theme.hoverSoft : "transparent"

        FocusRing {
            target: row
            x: 0
            y: 0
            width: surface.width
            height: surface.height
            targetRadius: surface.radius - 3
        }
    }

    Rectangle {
        objectName: "badge"
        visible: !row.droppedRow
        x: 12
        y: 12
        width: 24
        height: 24
        radius: 7
        color: row.leading ? Theme.primary : Theme.track

        UiText {
            anchors.centerIn: parent
            text: row.rank
            size: 12
            weight: Font.DemiBold
            tabular: true
            color: row.leading ? "white" : Theme.muted
        }
    }

    Column {
        id: textColumn
        objectName: "textColumn"
        x: row.droppedRow ? 14 : 46
        y: 11
        width: row.width - x - eloColumn.width - 22
        spacing: 3

        Row {
            spacing: 6

            UiText {
                objectName: "id"
                anchors.verticalCenter: parent.verticalCenter
                text: row.model.id ?? ""
                monospace: true
                size: 11.5
                weight: Font.DemiBold
                color: row.droppedRow ? Theme.muted : Theme.primary
            }

            Tag {
                objectName: "statusTag"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.tagText !== ""
                text: row.tagText
                fontSize: 10.5
                padX: 6
                padY: 1
                color: row.tones[0]
                fg: row.tones[1]
            }

            Tag {
                objectName: "freshTag"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.model.fresh === true && !row.droppedRow
                text: "нова"
                fontSize: 10.5
                padX: 6
                padY: 1
                color: Theme.selected
                fg: Theme.primary
            }
        }

        UiText {
            id: titleText
            objectName: "title"
            width: parent.width
            text: RichText.plain(row.model.title ?? "")
            size: 13
            weight: Font.Medium
            color: row.droppedRow ? Theme.muted : Theme.text
            // Words stay whole; only a word longer than the line breaks.
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 1.1
        }

        UiText {
            objectName: "meta"
            width: parent.width
            text: row.meta
            size: 11.5
            color: Theme.muted
            elide: Text.ElideRight
        }
    }

    Column {
        id: eloColumn
        objectName: "eloColumn"

        // A long unit must not squeeze the title: of the row's text area
        // (right of the badge, inside the right margin) two thirds stay the
        // title's; the column takes the rest but the 10 px gap, and never cuts
        // the value itself.
        readonly property real textArea: row.width - 46 - 12
        readonly property real room: textArea - Math.ceil(textArea * 2 / 3) - 10

        visible: !row.droppedRow
        // Above the row's mouse area, so a cut unit hears the pointer.
        z: 1
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: 11
        width: Math.max(Math.ceil(valueText.implicitWidth),
                        Math.min(Math.ceil(unitText.implicitWidth), room))

        UiText {
            id: valueText
            objectName: "elo"
            anchors.right: parent.right
            text: Decimals.measure(row.model.elo)
            monospace: true
            size: 14
            weight: Font.DemiBold
            tabular: true
        }

        ElidedText {
            id: unitText
            objectName: "unit"
            anchors.right: parent.right
            width: Math.min(Math.ceil(implicitWidth), eloColumn.width)
            horizontalAlignment: Text.AlignRight
            text: row.unit
            size: 10.5
            color: Theme.faint
        }
    }

    Rectangle {
        id: track
        objectName: "bar"
        visible: !row.droppedRow && row.rankedCount > 1 && Decimals.measured(row.model.elo)
        x: 46
        y: row.height - 7 - height
        width: row.width - 58
        height: 3
        radius: 1.5
        color: Theme.track

        Rectangle {
            objectName: "barFill"
            width: track.width * row.fill
            height: parent.height
            radius: 1.5
            color: row.leading ? Theme.primarySoft : Theme.dashed
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.activated()
    }

    Rectangle {
        objectName: "divider"
        visible: row.index < row.listCount - 1
        x: 12
        y: row.height - 1
        width: row.width - 24
        height: 1
        color: Theme.divider
    }
}
