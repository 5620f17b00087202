import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The checks of the open script, or the log of the method the session runs,
// along the foot of the script view; a click takes the editor to the place.
Rectangle {
    id: problems

    // Diagnostic records {line, offset, text, warning} in a list, or the run's
    // log as a model of rows with the roles line, text and time, kept in place
    // as lines come.
    property var rows: []
    // The rows are the session run's log lines.
    property bool log: false

    signal picked(var record)

    visible: (log ? rows.count : rows.length) > 0
    height: visible ? Math.min(170, problemList.contentHeight + 34) : 0
    color: Theme.surface

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.border2
    }

    UiText {
        objectName: "header"
        x: 16
        y: 9
        text: problems.log ? "ЛОГ НА МЕТОДА" : "ПРОВЕРКИ"
        size: 10.5
        weight: Font.DemiBold
        color: Theme.muted
        font.letterSpacing: 0.66
    }

    ListView {
        id: problemList
        objectName: "problemList"
        anchors.fill: parent
        anchors.topMargin: 30
        anchors.bottomMargin: 4
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: problems.rows

        ScrollBar.vertical: ScrollBar {}

        delegate: Item {
            id: problemRow

            required property int index
            required property var model
            // A check as it came, or a log line read by its roles.
            readonly property var record: problems.log ? { // qmllint disable unqualified
                                                             "line": problemRow.model.line,
                                                             "text": problemRow.model.text,
                                                             "time": problemRow.model.time
                                                         } : problems.rows[problemRow.index] // qmllint disable unqualified

            width: problemList.width // qmllint disable unqualified
            height: problemText.height + 10

            Rectangle {
                anchors.fill: parent
                color: problemMouse.containsMouse ? Theme.hover : "transparent"
            }

            Icon {
                objectName: "icon"
                x: 14
                y: 5
                size: 15
                name: problems.log ? "notes" : problemRow.record.warning === true ? "warning" : "error" // qmllint disable unqualified
                color: problems.log ? Theme.muted // qmllint disable unqualified
                                    : problemRow.record.warning === true ? Theme.warnFg : Theme.errFg
            }

            UiText {
                id: problemText
                objectName: "problemText"
                x: 38
                y: 5
                width: problemRow.width - 52
                size: 12.5
                wrapMode: Text.WordWrap
                text: problems.log ? problemRow.record.time + " · ред " + problemRow.record.line + ": " // qmllint disable unqualified
                                     + problemRow.record.text
                                   : String(problemRow.record.text ?? "")
            }

            MouseArea {
                id: problemMouse
                objectName: "problemMouse"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: problems.picked(problemRow.record) // qmllint disable unqualified
            }
        }
    }
}
