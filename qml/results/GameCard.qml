import QtQuick
import QtQuick.Layouts
import Velmora

// One tournament game of a hypothesis: won or lost, against whom (a click
// opens the opponent), whether a debate decided it, in which cycle, and the
// judge's reasoning.
Rectangle {
    id: card

    required property var modelData

    signal openOpponent(string id)

    width: parent ? parent.width : 0
    height: column.height + 24
    radius: 10
    color: Theme.canvas
    border.width: 1
    border.color: Theme.border3

    Column {
        id: column
        x: 14
        y: 12
        width: card.width - 28
        spacing: 6

        RowLayout {
            width: parent.width
            spacing: 8

            Tag {
                objectName: "result"
                Layout.alignment: Qt.AlignVCenter
                text: card.modelData.won === true ? "победа" : "загуба"
                color: card.modelData.won === true ? Theme.okBg : Theme.errBg
                fg: card.modelData.won === true ? Theme.okFg : Theme.errFg
                padX: 7
                padY: 1
            }

            UiText {
                objectName: "opponent"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: "срещу " + (card.modelData.opponent ?? "") + " · "
                      + RichText.plain(card.modelData.opponentTitle ?? "")
                size: 13
                weight: Font.Medium
                elide: Text.ElideRight
                color: opponentMouse.containsMouse ? Theme.primary : Theme.text

                MouseArea {
                    id: opponentMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: card.openOpponent(String(card.modelData.opponent ?? ""))
                }
            }

            UiText {
                objectName: "cycle"
                Layout.alignment: Qt.AlignVCenter
                text: (card.modelData.debate === true ? "дебат · " : "") + "цикъл " + (Number(card.modelData.cycle) || 0)
                size: 11.5
                color: Theme.muted
            }
        }

        MathText {
            objectName: "rationale"
            visible: (card.modelData.rationale ?? "") !== ""
            width: parent.width
            source: card.modelData.rationale ?? ""
            size: 12.5
            color: Theme.text3
        }
    }
}
