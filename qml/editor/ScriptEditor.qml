import QtQuick
import QtQuick.Controls.Basic
import Velmora

// The text pane of the script view: the open script in a monospaced,
// unwrapped editor with a gutter of line numbers, coloured with its checks
// marked. Typing is handed to the store, which writes it to the script it
// belongs to after a pause and checks it off the GUI thread.
Rectangle {
    id: editorBox

    // What the script view has open, its checks and the task check's result.
    required property string scriptId
    required property var info
    required property bool sessionCopy
    required property bool readOnly
    // Set while the view puts a script's text in: that is no edit.
    required property bool loading
    // The checks to mark on the text.
    required property var marks
    required property var taskCheck

    readonly property alias editor: editor
    readonly property alias editorScroll: editorScroll
    readonly property bool showsNothing: sessionCopy && !RunController.scripted
    // Room around the text inside the scrolled content.
    readonly property real padLeft: 12
    readonly property real padTop: 12
    readonly property real padRight: 24
    readonly property real padBottom: 40

    // The task check's strip was closed.
    signal checkDismissed()

    // Puts a script's text in, its lines in blocks of a few: the text area
    // walks all its blocks at every keystroke.
    function show(text) {
        exact.show(text)
    }

    // A text this long comes in in turns; its checks had better come from
    // the background too.
    function inTurns(text) {
        return exact.inTurns(text)
    }

    // The script's text as shown, character for character; the text area's
    // own `text` turns some characters into others.
    function text() {
        return exact.text()
    }

    color: Theme.surface
    clip: true
    // What was typed is read before the text goes with the editor, and
    // written with the next save: nothing is announced to a view going away.
    Component.onDestruction: ScriptStore.keepEditedText()

    EmptyState {
        objectName: "emptyEditor"
        visible: editorBox.showsNothing
        anchors.centerIn: parent
        width: Math.min(420, editorBox.width - 48)
        icon: "code"
        title: "Скриптовете описват методите на изследване"
        subtitle: "Изберете скрипт от библиотеките отляво или натиснете „Нов скрипт“. Това изследване върви с "
                  + "вградените агенти."
    }

    Rectangle {
        id: checkStrip
        objectName: "checkStrip"

        readonly property bool ok: editorBox.taskCheck.ok === true

        visible: !editorBox.showsNothing && typeof editorBox.taskCheck.text === "string"
                 && editorBox.taskCheck.text !== "" && editorBox.info.isTask === true
        z: 1
        width: editorBox.width
        height: visible ? checkText.height + 16 : 0
        color: ok ? Theme.okBg : Theme.errBg

        Icon {
            objectName: "checkIcon"
            x: 16
            y: 8
            size: 16
            name: checkStrip.ok ? "check_circle" : "error"
            color: checkStrip.ok ? Theme.okFg : Theme.errFg
        }

        UiText {
            id: checkText
            objectName: "checkText"
            x: 40
            y: 8
            width: checkStrip.width - 84
            text: String(editorBox.taskCheck.text ?? "")
            size: 12.5
            color: checkStrip.ok ? Theme.okFg : Theme.errFg
            wrapMode: Text.WordWrap
        }

        IconButton {
            objectName: "hideCheck"
            anchors.right: parent.right
            anchors.rightMargin: 8
            y: 3
            width: 26
            height: 26
            radius: 6
            icon: "close"
            iconSize: 16
            iconColor: Theme.text3
            tip: "Скрий"
            onClicked: editorBox.checkDismissed()
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border2
        }
    }

    // A read-only text shows no cursor: the ring tells that it has the keys.
    // It lies inside the region, which clips.
    FocusRing {
        objectName: "editorRing"
        target: editor
        visible: editor.activeFocus && editorBox.readOnly
        x: 2
        y: editorScroll.y + 2
        width: editorScroll.width - 4
        height: editorScroll.height - 4
        targetRadius: 1
    }

    Flickable {
        id: editorScroll
        objectName: "editorScroll"
        visible: !editorBox.showsNothing
        anchors.fill: parent
        anchors.topMargin: checkStrip.height
        contentWidth: Math.max(width, editor.x + editor.implicitWidth + editorBox.padRight)
        contentHeight: Math.max(height, editor.y + editor.implicitHeight + editorBox.padBottom)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ScrollBar.vertical: ScrollBar {}
        ScrollBar.horizontal: ScrollBar {}

        Rectangle {
            id: gutter
            objectName: "gutter"
            width: numbers.width + 22
            height: editorScroll.contentHeight
            color: Theme.canvas

            // The numbers of the rows shown and a few around them, in one
            // text: a long script costs the gutter no more than a short one.
            // Every row is one line of the unwrapped text, all of one height.
            UiText {
                id: numbers
                objectName: "numbers"

                readonly property int lines: Math.max(1, editor.lineCount)
                readonly property real rowHeight: editor.contentHeight / lines
                readonly property int first: Math.max(0, Math.min(lines - 1,
                    Math.floor((editorScroll.contentY - editor.y) / rowHeight) - 2))
                readonly property int count: Math.min(lines - first, Math.ceil(editorScroll.height / rowHeight) + 5)

                x: 10
                y: editor.y + first * rowHeight
                width: Math.ceil(widest.advanceWidth)
                horizontalAlignment: Text.AlignRight
                color: Theme.faint
                font: editor.font
                lineHeightMode: Text.FixedHeight
                lineHeight: rowHeight
                text: Array.from({length: count}, (_, i) => numbers.first + i + 1).join("\n")

                TextMetrics {
                    id: widest
                    font: editor.font
                    text: String(numbers.lines)
                }
            }

            Rectangle {
                anchors.right: parent.right
                width: 1
                height: parent.height
                color: Theme.border2
            }
        }

        // The margins around the text lie outside the text area: on this Qt a
        // long text is drawn only inside the visible part of the view less
        // the area's own paddings, which left the last lines and the right
        // edge of the view blank.
        TextArea {
            id: editor
            Accessible.name: "Текст на скрипта"
            objectName: "editor"
            x: gutter.width + editorBox.padLeft
            y: editorBox.padTop
            width: Math.max(editorScroll.width - x - editorBox.padRight, implicitWidth)
            height: Math.max(editorScroll.height - y - editorBox.padBottom, implicitHeight)
            background: null
            padding: 0
            font.family: Theme.mono
            font.pointSize: 12.5 * Theme.pt
            // Every character as itself, without the font's ligatures: the
            // text is laid out several times faster, which a long script
            // feels at every opening and every keystroke.
            font.preferShaping: false
            color: Theme.text
            selectionColor: Theme.selected
            selectedTextColor: Theme.text
            wrapMode: TextEdit.NoWrap
            textFormat: TextEdit.PlainText
            tabStopDistance: 2 * spaceMetrics.advanceWidth
            // The rest of a long text still coming in takes no edits.
            readOnly: editorBox.readOnly || exact.filling
            selectByMouse: true
            persistentSelection: true

            // The store is told which document changed, not given its text:
            // it reads the text once, when it writes it.
            onTextChanged: {
                if (!editorBox.loading && !readOnly)
                    ScriptStore.editDocument(editorBox.scriptId, textDocument)
            }

            onCursorRectangleChanged: {
                if (!activeFocus)
                    return
                const r = Qt.rect(cursorRectangle.x + editorBox.padLeft, cursorRectangle.y + y,
                                  cursorRectangle.width, cursorRectangle.height)
                const g = gutter.width
                if (r.y < editorScroll.contentY)
                    editorScroll.contentY = r.y
                else if (r.y + r.height + 16 > editorScroll.contentY + editorScroll.height)
                    editorScroll.contentY = r.y + r.height + 16 - editorScroll.height
                if (r.x - 20 < editorScroll.contentX)
                    editorScroll.contentX = Math.max(0, r.x - 20)
                else if (r.x + g + 40 > editorScroll.contentX + editorScroll.width)
                    editorScroll.contentX = r.x + g + 40 - editorScroll.width
            }

            // In a text that can be edited Tab puts two spaces at the cursor
            // and Ctrl+Tab, Ctrl+Shift+Tab leave, as in Qt's own editors; a
            // read-only text takes no Tab. The focus is moved by hand: Tab
            // left to the window stays in a text area inside a scroll view.
            Keys.onTabPressed: event => {
                event.accepted = true
                const plain = !(event.modifiers & (Qt.ControlModifier | Qt.ShiftModifier))
                if (!plain || editorBox.readOnly)
                    leave(!(event.modifiers & Qt.ShiftModifier))
                else if (!readOnly)
                    insert(cursorPosition, "  ")
            }
            Keys.onBacktabPressed: event => {
                event.accepted = true
                leave(false)
            }

            function leave(forward) {
                const next = nextItemInFocusChain(forward)
                if (next && next !== editor)
                    next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
            }

            // The clipboard carries the script's own characters, and what is
            // typed or pasted is held as it is.
            Keys.onPressed: event => {
                if (event.matches(StandardKey.Copy)) {
                    event.accepted = exact.copy()
                } else if (readOnly) {
                    return
                } else if (event.matches(StandardKey.Cut)) {
                    event.accepted = exact.cut()
                } else if (event.matches(StandardKey.Paste)) {
                    exact.paste()
                    event.accepted = true
                } else if (event.text !== "" && exact.needsSigns(event.text)) {
                    exact.insert(event.text)
                    event.accepted = true
                }
            }

            EditorText {
                id: exact
                editor: editor
            }

            TextMetrics {
                id: spaceMetrics
                font: editor.font
                text: " "
            }

            ScriptHighlighter {
                id: highlighter
                document: editor.textDocument
                diagnostics: editorBox.marks
                // New marks colour the rows shown; the others as they come into view.
                shownFrom: editor.positionAt(0, Math.max(0, waveMarks.shownTop))
                shownTo: editor.positionAt(editor.width, waveMarks.shownBottom)
            }

            WaveMarks {
                id: waveMarks
                objectName: "waveMarks"
                editor: editor
                highlighter: highlighter
                shownTop: editorScroll.contentY - editor.y
                shownBottom: editorScroll.contentY + editorScroll.height - editor.y
            }
        }
    }
}
