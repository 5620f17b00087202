import QtQuick
import QtQuick.Dialogs
import QtQuick.Templates as T

// The picker of files to attach, for the chat and the new-research dialog.
// The filter box of Qt's own dialog (the one on Debian) would cut the list
// of patterns mid-way: it shows the filter's name alone, as a native dialog
// does with HideNameFilterDetails, which Qt 6.4's own one does not know.
FileDialog {
    id: picker

    // An item of the window the dialog opens in: its overlay holds the dialog.
    required property Item host

    title: "Прикачи файлове"
    fileMode: FileDialog.OpenFiles
    nameFilters: ["Документи и данни (*.pdf *.docx *.odt *.rtf *.txt *.md *.csv *.tsv *.xlsx *.html *.htm *.tex *.bib *.json)",
                  "Всички файлове (*)"]

    onVisibleChanged: {
        if (visible)
            namesOnly(filterBox(host.T.Overlay.overlay))
    }

    // The dialog's filter box: the combo box that lists these filters.
    function filterBox(item) {
        for (let i = 0; item && i < item.children.length; ++i) {
            const child = item.children[i]
            if (child instanceof T.ComboBox && child.count === nameFilters.length && child.textAt(0) === nameFilters[0])
                return child
            const found = filterBox(child)
            if (found)
                return found
        }
        return null
    }

    function namesOnly(box) {
        if (box)
            box.displayText = Qt.binding(() => box.currentText.replace(/\s*\([^()]*\)$/, ""))
    }
}
