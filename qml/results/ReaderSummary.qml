import QtQuick
import Velmora

// The upper half of an entry's page in the reader: title and direction, the
// key figures, the framed statement and a candidate's code with the action
// that saves it as a functions script.
Column {
    id: summary

    // The reader's entry and the functions script its code was saved as.
    required property var entry
    required property string savedId
    required property string savedName
    readonly property var h: entry || ({})
    readonly property bool scripted: h.scripted === true

    readonly property var tiles: {
        if (scripted) {
            const list = [{ k: "Място", v: (Number(h.rank) || 0) > 0 ? Decimals.number(Number(h.rank)) : "—" },
                          { k: h.measure || "Мярка", v: Decimals.measure(h.elo) }]
            for (const fact of h.facts || [])
                list.push({ k: String(fact.k ?? ""), v: Decimals.text(fact.v) })
            return list
        }
        const score = h.score ?? ""
        const similar = h.similarWorks
        return [{ k: "Elo", v: Decimals.number(Number(h.elo) || 0) },
                { k: "Оценка", v: score !== "" ? Decimals.text(score) + "/10" : "—" },
                { k: "Победи", v: (Number(h.wins) || 0) + "/" + (Number(h.matches) || 0) },
                { k: "Сходни трудове", v: typeof similar === "number" && similar >= 0 ? String(similar) : "—" },
                { k: "Цикъл", v: (Number(h.cycleBorn) || 0) > 0 ? String(h.cycleBorn) : "—" },
                { k: "Произход", v: h.origin ?? "" }]
    }
    // Lines of the code as the note counts them: a final line feed starts
    // one more.
    readonly property int codeLines: (h.code ?? "").split("\n").length

    signal saveRequested()
    signal openSavedRequested()

    width: parent ? parent.width : 0
    spacing: 24

    Column {
        objectName: "titleBlock"
        width: parent.width
        spacing: 6

        MathText {
            objectName: "title"
            width: parent.width
            source: summary.h.title ?? ""
            size: 21
            weight: Font.DemiBold
            color: Theme.text
        }

        UiText {
            objectName: "direction"
            visible: typeof summary.h.direction === "string" && summary.h.direction !== ""
            width: parent.width
            text: "Посока: " + (summary.h.direction ?? "")
            size: 12.5
            color: Theme.muted
            wrapMode: Text.WordWrap
        }
    }

    TileGrid {
        objectName: "stats"
        visible: summary.h.demo !== true
        width: parent.width
        height: implicitHeight
        columns: width > 600 ? 6 : 3
        tiles: summary.tiles
        tileHeight: 56
        fill: Theme.canvas
        padLeft: 11
        padRight: 7
        valueSpacing: 2
        // A value of more than nine characters is drawn smaller.
        longValue: 9
        keyName: "statKey"
        valueName: "statValue"
    }

    Rectangle {
        objectName: "statementBox"
        visible: typeof summary.h.statement === "string" && summary.h.statement !== ""
        width: parent.width
        height: statementColumn.height + 30
        radius: 10
        color: Theme.selectedSoft
        border.width: 1
        border.color: Theme.primaryBorder

        // The accent bar, cut to the box's rounded left edge.
        Item {
            width: 4
            height: parent.height
            clip: true

            Rectangle {
                width: 20
                height: parent.height
                radius: 10
                color: Theme.primary
            }
        }

        Column {
            id: statementColumn
            x: 20
            y: 15
            width: parent.width - 36
            spacing: 6

            UiText {
                objectName: "statementLabel"
                text: summary.scripted ? (summary.h.statementLabel || "Описание").toUpperCase() : "ТВЪРДЕНИЕ"
                size: 11.5
                weight: Font.DemiBold
                color: Theme.primary
                font.letterSpacing: 0.69
            }

            MathText {
                objectName: "statement"
                width: parent.width
                source: summary.h.statement ?? ""
                size: 15
                color: Theme.text
            }
        }
    }

    ReaderSection {
        objectName: "codeSection"
        heading: "Код"
        note: summary.codeLines + " реда"
        shown: typeof summary.h.code === "string" && summary.h.code !== ""

        CodeView {
            id: codeView
            objectName: "codeView"
            width: parent.width
            code: summary.h.code ?? ""
        }

        Row {
            width: parent.width
            spacing: 10

            Btn {
                objectName: "saveCode"
                height: 32
                icon: "function"
                text: "Запази като общи функции"
                tip: "Нов собствен скрипт с тази функция — за да се ползва с ВКЛЮЧИ в друг скрипт"
                onClicked: summary.saveRequested()
            }

            Btn {
                objectName: "openScript"
                visible: summary.savedId !== ""
                height: 32
                icon: "open_in_new"
                text: "Отвори"
                onClicked: summary.openSavedRequested()
            }

            UiText {
                objectName: "savedMessage"
                visible: summary.savedName !== ""
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - x)
                text: "Записано в „Общи функции“ като „" + summary.savedName + "“."
                size: 12.5
                color: Theme.okFg
                wrapMode: Text.WordWrap
            }
        }
    }
}
