import QtQuick
import Velmora

// The files attached to the new session: one removable chip each and the
// button that attaches more.
Column {
    id: block

    required property var dialog
    readonly property var files: dialog.files || []

    width: parent ? parent.width : 0
    spacing: 8
    visible: !dialog.wantsTask

    FieldLabel {
        objectName: "filesLabel"
        text: "Файлове"
        note: block.files.length > 0 ? block.files.length + " бр." : "по желание"
    }

    Flow {
        objectName: "chips"
        visible: block.files.length > 0
        width: parent.width
        spacing: 6

        Repeater {
            model: block.files

            FileChip {
                required property var modelData
                required property int index

                file: modelData
                removable: true
                maxWidth: block.width
                onRemoveRequested: block.dialog.removeFile(index)
            }
        }
    }

    Btn {
        objectName: "attachButton"
        height: 34
        radius: 9
        icon: "attach_file"
        text: "Добави файлове"
        fontSize: 13
        onClicked: block.dialog.chooseFiles()
    }
}
