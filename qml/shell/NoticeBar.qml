import QtQuick
import Velmora

// Under the title bar: what the program kept aside, renamed or could not
// save, one line per notice, each until the scientist closes it. A closed
// notice comes back only when its source says something new.
Rectangle {
    id: root

    // {"key", "text"} each, in the order shown; an empty text shows nothing.
    property var notices: []
    // Key → the text the scientist closed under it.
    property var closed: ({})
    readonly property var shown: (notices ?? []).filter(n => (n.text ?? "") !== "" && closed[n.key] !== n.text)

    function dismiss(key, text) {
        const next = Object.assign({}, closed)
        next[key] = text
        closed = next
    }

    visible: shown.length > 0
    implicitHeight: visible ? column.implicitHeight : 0
    color: Theme.warnBg

    Column {
        id: column
        width: parent.width

        Repeater {
            model: root.shown

            delegate: Item {
                id: row
                objectName: "notice"

                required property var modelData
                readonly property string key: modelData.key
                readonly property string text: modelData.text

                width: column.width // qmllint disable unqualified
                implicitHeight: Math.max(40, label.implicitHeight + 18)

                Icon {
                    id: mark
                    x: 16
                    y: Math.min(12, (row.height - height) / 2)
                    name: "warning"
                    size: 18
                    color: Theme.warnFg
                }

                UiText {
                    id: label
                    objectName: "noticeText"
                    x: mark.x + mark.width + 10
                    width: closeButton.x - x - 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.text
                    size: 13
                    color: Theme.text2
                    wrapMode: Text.Wrap
                }

                IconButton {
                    id: closeButton
                    objectName: "noticeClose"
                    x: row.width - width - 10
                    y: Math.min(4, (row.height - height) / 2)
                    icon: "close"
                    iconSize: 17
                    iconColor: Theme.warnFg
                    tip: "Затвори известието"
                    onClicked: root.dismiss(row.key, row.text) // qmllint disable unqualified
                }

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Theme.border
                }
            }
        }
    }
}
