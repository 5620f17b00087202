import QtQuick
import QtQuick.Controls.Basic
import Velmora

// Read-only Markdown with TeX formulas: selectable, copied with formulas as
// their TeX source. At most one MathText in the window holds a selection.
TextEdit {
    id: view

    property string source
    property real size: 13.5
    property int weight: Font.Normal
    // Formulas are fitted and centred to this width, stepped by 8 px so that
    // resizing a pane does not re-render at every pixel.
    readonly property real formulaWidth: Math.floor(width / 8) * 8
    // A table keeps the width its cells need with no word broken, which may
    // be wider than the item; its user then scrolls it sideways.
    property bool wideTables: false
    // Made and set up by its user: only then is it rendered.
    property bool made: false

    function copySelection() {
        RichText.copySelection(textDocument, selectionStart, selectionEnd)
    }

    readOnly: true
    selectByMouse: true
    activeFocusOnPress: false
    // The context menu takes the focus while it is open; the selection must
    // survive that. Selecting elsewhere still clears it (see below).
    persistentSelection: true
    textFormat: TextEdit.RichText
    // With a table, lines break only between words: allowed to break
    // anywhere, Qt breaks the words of a narrow column rather than let the
    // table run wider than the item.
    wrapMode: wideTables && text.indexOf("<table") >= 0 ? TextEdit.WordWrap : TextEdit.Wrap
    color: Theme.text2
    selectionColor: Theme.selected
    selectedTextColor: Theme.text
    font.family: Theme.font
    font.pointSize: size * Theme.pt
    font.weight: weight
    // Rendered once its user has set it up: before, each setting (text,
    // size, colour, width) would render it anew.
    text: made ? RichText.html(source, size, color, Theme.primary, formulaWidth) : ""

    Component.onCompleted: made = true

    onSelectedTextChanged: {
        if (selectedText === "")
            return
        const previous = RichText.selectionOwner
        RichText.selectionOwner = view
        if (previous && previous !== view)
            previous.deselect()
        if (!activeFocus)
            forceActiveFocus()
    }

    // Text from a model may carry any link: the controller's one rule decides
    // what may leave the app (web addresses, the session's own files).
    onLinkActivated: link => {
        const safe = RunController.safeLink(link)
        if (safe !== "")
            Qt.openUrlExternally(safe)
    }

    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy) && selectedText !== "") {
            copySelection()
            event.accepted = true
        }
    }

    HoverHandler {
        cursorShape: view.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => {
            menuLoader.active = true
            menuLoader.item.popup(view, eventPoint.position.x, eventPoint.position.y)
        }
    }

    Loader {
        id: menuLoader
        active: false
        sourceComponent: Menu {
            objectName: "mathTextMenu"
            padding: 5
            implicitWidth: 210

            background: Rectangle {
                radius: 9
                color: Theme.surface
                border.width: 1
                border.color: Theme.border
            }

            delegate: MenuItem {
                id: entry
                implicitHeight: 30
                leftPadding: 10
                rightPadding: 10

                contentItem: UiText {
                    text: entry.text
                    size: 13
                    color: entry.enabled ? Theme.text : Theme.faint
                    verticalAlignment: Text.AlignVCenter
                }

                background: Rectangle {
                    radius: 6
                    color: entry.highlighted && entry.enabled ? Theme.hoverSoft : "transparent"
                }
            }

            Action {
                text: "Копирай"
                enabled: view.selectedText !== "" // qmllint disable unqualified
                onTriggered: view.copySelection() // qmllint disable unqualified
            }
            Action {
                text: "Копирай целия текст"
                onTriggered: RichText.copyMarkdown(view.source) // qmllint disable unqualified
            }
        }
    }
}
