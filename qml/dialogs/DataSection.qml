import QtQuick
import Velmora

// The data table a method works on: the button that chooses it, how it
// read (rows and columns, or why not) and its column names.
Column {
    id: section

    // How the chosen table read, and whether the method asks for one.
    required property var dataInfo
    required property bool wantsData
    readonly property var info: dataInfo || ({})
    readonly property string fileName: typeof info.name === "string" ? info.name : ""
    readonly property bool good: info.ok === true
    readonly property var columns: info.columns || []

    signal chooseRequested()

    width: parent ? parent.width : 0
    spacing: 6
    visible: wantsData

    FieldLabel {
        text: "Данни"
        note: "таблица във вид CSV; първият ред са имената на колоните"
    }

    Row {
        width: parent.width
        spacing: 10

        Btn {
            id: dataButton
            objectName: "dataButton"
            height: 34
            radius: 9
            icon: "table"
            fontSize: 13
            text: section.fileName !== "" ? "Смени таблицата" : "Избери таблица"
            onClicked: section.chooseRequested()
        }

        UiText {
            objectName: "dataStatus"
            visible: section.fileName !== ""
            width: parent.width - dataButton.width - parent.spacing
            anchors.verticalCenter: parent.verticalCenter
            text: section.good
                  ? section.fileName + " · " + (Number(section.info.rows) || 0) + " реда · " + section.columns.length + " колони"
                  : section.fileName + ": " + (section.info.error ?? "")
            size: 12.5
            color: section.good ? Theme.okFg : Theme.errFg
            elide: Text.ElideRight
        }
    }

    UiText {
        objectName: "dataColumns"
        visible: section.good
        width: parent.width
        text: "Колони: " + section.columns.join(", ")
        size: 12
        color: Theme.muted
        wrapMode: Text.WordWrap
    }
}
