import QtQuick
import Velmora

// The files attached to the new session: one removable chip each and the
// button that attaches more.
Column {
    id: block

    // The attached files, and whether the method asks for a task instead.
    required property var files
    required property bool wantsTask

    signal removeRequested(int index)
    signal chooseRequested()

    width: parent ? parent.width : 0
    spacing: 8
    visible: !wantsTask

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
                maxWidth: block.width // qmllint disable unqualified
                onRemoveRequested: block.removeRequested(index) // qmllint disable unqualified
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
        onClicked: block.chooseRequested()
    }
}
