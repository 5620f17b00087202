import QtQuick
import Velmora

// Holds the detail panel's place until it lands: the same signals, a close
// button and the panel's state before the agent reaches a step.
Rectangle {
    id: root

    signal closeRequested()
    signal openInChat(string nodeId)

    color: Theme.surface

    Rectangle {
        width: 1
        height: parent.height
        color: Theme.border
    }

    IconButton {
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 10
        icon: "close"
        tip: "Затвори"
        onClicked: root.closeRequested()
    }

    EmptyState {
        x: 16
        y: 56
        width: parent.width - 32
        icon: "hourglass_empty"
        title: "Агентът още не е стигнал до тази стъпка"
        subtitle: "Резултатите ще се появят тук, щом бъде изпълнена."
    }
}
