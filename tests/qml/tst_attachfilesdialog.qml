import QtQuick
import QtQuick.Templates as T
import QtTest
import Velmora

// The file picker by the keyboard: the file Qt's own dialog highlights is
// the one „Отваряне“ opens, from the moment the dialog opens, and the
// arrows choose another.
TestCase {
    id: testCase
    name: "AttachFilesDialog"
    width: 1024
    height: 640
    when: windowShown
    visible: true

    Item {
        id: host
        anchors.fill: parent
    }

    AttachFilesDialog {
        id: picker
        host: host
        parentWindow: testCase.Window.window
        currentFolder: Qt.resolvedUrl("data")
    }

    SignalSpy {
        id: accepted
        target: picker
        signalName: "accepted"
    }

    function part(item, matches) {
        for (let i = 0; item && i < item.children.length; ++i) {
            const child = item.children[i]
            if (matches(child))
                return child
            const found = part(child, matches)
            if (found)
                return found
        }
        return null
    }

    function test_highlightedFileOpens() {
        picker.open()
        const overlay = testCase.Window.contentItem
        let list = null
        tryVerify(() => (list = part(overlay, item => item.objectName === "fileDialogListView")) && list.count >= 2)
        const openButton = part(overlay, item => item instanceof T.DialogButtonBox).standardButton(T.Dialog.Open)
        tryVerify(() => list.currentItem && list.currentItem.activeFocus)
        verify(!list.currentItem.fileIsDir)
        verify(openButton.enabled, "the highlighted file can be opened at once")
        keyClick(Qt.Key_Down)
        const second = list.currentItem
        verify(openButton.enabled)
        compare(String(picker.selectedFile), String(second.fileUrl))
        keyClick(Qt.Key_Return)
        compare(accepted.count, 1)
        compare(picker.selectedFiles.map(String), [String(second.fileUrl)])
    }
}
