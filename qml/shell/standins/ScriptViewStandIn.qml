import QtQuick
import Velmora

// Holds the script view's place until it lands: the same members and the
// view's state for a research without a script.
Rectangle {
    id: root

    property string pane: "text"

    signal newResearch(string scriptId)

    function openScript(id) {
    }

    function checkTask() {
    }

    color: Theme.canvas

    EmptyState {
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 48)
        icon: "code"
        title: "Скриптовете описват методите на изследване"
        subtitle: "Изберете скрипт от библиотеките отляво или натиснете „Нов скрипт“. Това изследване върви с вградените агенти."
    }
}
