import QtQuick
import QtQuick.Dialogs
import QtQuick.Templates as T

// The picker of files to attach, for the chat and the new-research dialog.
// The filter box of Qt's own dialog (the one on Debian) would cut the list
// of patterns mid-way: it shows the filter's name alone, as a native dialog
// does with HideNameFilterDetails, which Qt 6.4's own one does not know.
// That dialog also shows a file as chosen when it opens a folder on it,
// yet leaves „Отваряне“ off until the file is chosen again: the highlighted
// file counts as chosen here.
FileDialog {
    id: picker

    // An item of the window the dialog opens in: its overlay holds the dialog.
    required property Item host
    // The file list of Qt's dialog while it is open.
    property ListView files: null

    title: "Прикачи файлове"
    fileMode: FileDialog.OpenFiles
    nameFilters: ["Документи и данни (*.pdf *.docx *.odt *.rtf *.txt *.md *.csv *.tsv *.xlsx *.html *.htm *.tex *.bib *.json)",
                  "Всички файлове (*)"]

    onVisibleChanged: {
        if (!visible)
            return
        const overlay = host.T.Overlay.overlay
        namesOnly(part(overlay, child => child instanceof T.ComboBox && child.count === nameFilters.length
                                         && child.textAt(0) === nameFilters[0]))
        files = part(overlay, child => child instanceof ListView && child.objectName === "fileDialogListView")
        chooseHighlighted()
    }

    // The first item under `item` that `matches`.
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

    // The highlighted row of Qt's dialog: its file, whether it is a folder,
    // and the dialog's own object.
    readonly property var highlighted: files ? files.currentItem : null

    // The highlighted row, when it is a file, is the one „Отваряне“ opens.
    function chooseHighlighted() {
        const row = highlighted
        if (!visible || !row || row.fileIsDir !== false || !row.dialog)
            return
        if (String(row.dialog.selectedFile) !== String(row.fileUrl))
            row.dialog.selectedFile = row.fileUrl
    }

    onHighlightedChanged: chooseHighlighted()

    function namesOnly(box) {
        if (box)
            box.displayText = Qt.binding(() => box.currentText.replace(/\s*\([^()]*\)$/, ""))
    }
}
