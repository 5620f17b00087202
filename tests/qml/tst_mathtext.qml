import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Velmora

TestCase {
    id: testCase
    name: "MathText"
    width: 600
    height: 500
    when: windowShown
    visible: true

    // Key events that a MathText lets through end up here.
    Item {
        id: keySink
        property var seen: []
        width: 600
        height: 500
        Keys.onPressed: event => seen.push(event.key)
    }

    TextInput {
        id: composer
        y: 460
        width: 300
        height: 30
        text: "чернова"
    }

    TextEdit {
        id: pasteTarget
        y: 480
        width: 300
        height: 20
        textFormat: TextEdit.PlainText
    }

    Component {
        id: mathComponent
        MathText {
            width: 400
        }
    }

    function make(properties) {
        return createTemporaryObject(mathComponent, keySink, properties)
    }

    function clipboardText() {
        pasteTarget.clear()
        pasteTarget.paste()
        return pasteTarget.text
    }

    function linkPosition(view) {
        for (let y = 2; y < view.height; y += 3)
            for (let x = 2; x < view.width; x += 3)
                if (view.linkAt(x, y) !== "")
                    return Qt.point(x, y)
        return null
    }

    function test_settings() {
        const view = make({ source: "Текст" })
        verify(view.readOnly)
        verify(view.selectByMouse)
        verify(!view.activeFocusOnPress)
        compare(view.textFormat, TextEdit.RichText)
        compare(view.wrapMode, TextEdit.Wrap)
        compare(view.color, Theme.text2)
        compare(view.selectionColor, Theme.selected)
        compare(view.selectedTextColor, Theme.text)
        compare(view.font.family, "Onest")
        fuzzyCompare(view.font.pointSize, 13.5 * Theme.pt, 1e-9)
    }

    function test_formulasBecomeImagesAndLinksArePrimary() {
        const view = make({ source: "Енергия $E = mc^2$ по [статията](https://example.org/a)." })
        verify(view.text.indexOf("image://math/") >= 0)
        verify(view.text.toLowerCase().indexOf("#2b5797") >= 0)
        verify(view.height > 10)
        verify(view.getText(0, view.length).indexOf("Енергия") === 0)
    }

    // The renderer sees the width in steps of 8 px: the centring of a display
    // formula changes only at the next step.
    function test_widthSteps() {
        const view = make({ source: "Сума:\n\n$$\\sum_{i=1}^{n} i = \\frac{n(n+1)}{2}$$" })
        view.width = 400
        const at400 = view.text
        view.width = 407
        compare(view.text, at400)
        view.width = 408
        verify(view.text !== at400)
        view.width = 7
        const unlimited = view.text
        view.width = 0
        compare(view.text, unlimited)
    }

    function test_oneSelectionInTheWindow() {
        const first = make({ source: "Първият текст с думи." })
        const second = make({ y: 100, source: "Вторият текст с още думи." })
        first.select(0, 7)
        compare(first.selectedText, "Първият")
        compare(RichText.selectionOwner, first)
        verify(first.activeFocus)
        second.select(0, 7)
        compare(second.selectedText, "Вторият")
        compare(first.selectedText, "")
        compare(RichText.selectionOwner, second)
        verify(second.activeFocus)
        keyClick(Qt.Key_C, Qt.ControlModifier)
        compare(clipboardText(), "Вторият")
    }

    function test_mouseSelectionMovesTheFocusOnlyWhenItSelects() {
        const view = make({ source: "Дълъг ред текст, който да се маркира с мишката." })
        composer.forceActiveFocus()
        mouseClick(view, 20, 8)
        verify(composer.activeFocus)
        compare(view.selectedText, "")
        mouseDrag(view, 2, 8, 120, 0)
        verify(view.selectedText.length > 3)
        verify(view.activeFocus)
    }

    function test_copyKey() {
        const view = make({ source: "Нещо за копиране" })
        const other = make({ y: 100, source: "предишно" })
        other.selectAll()
        other.copySelection()
        // Without a selection the copy key leaves the clipboard alone.
        view.forceActiveFocus()
        keyClick(Qt.Key_C, Qt.ControlModifier)
        compare(clipboardText(), "предишно")
        // Other keys go on to the items around.
        keySink.seen = []
        keyClick(Qt.Key_D)
        compare(keySink.seen, [Qt.Key_D])
        view.select(0, 4)
        keySink.seen = []
        keyClick(Qt.Key_C, Qt.ControlModifier)
        compare(keySink.seen.filter(key => key === Qt.Key_C), [])
        compare(clipboardText(), "Нещо")
    }

    function test_formulasAreCopiedAsTeX() {
        const view = make({ source: "Ако $a^2$ расте:\n\n$$b = \\sqrt{a}$$\n\n- първо\n- второ" })
        view.selectAll()
        view.copySelection()
        const copied = clipboardText()
        verify(copied.indexOf("$a^2$") >= 0, copied)
        verify(copied.indexOf("$$b = \\sqrt{a}$$") >= 0, copied)
        verify(copied.indexOf("• първо") >= 0, copied)
    }

    function test_links_data() {
        return [
            { tag: "https", link: "https://example.org/статия", opened: true },
            { tag: "http", link: "http://example.org/", opened: true },
            { tag: "upper case scheme", link: "HTTPS://example.org/", opened: true },
            { tag: "web scheme without a host", link: "https:///etc/passwd", opened: false },
            { tag: "file", link: "file:///etc/passwd", opened: false },
            { tag: "javascript", link: "javascript:alert(1)", opened: false },
            { tag: "mailto", link: "mailto:a@example.org", opened: false },
            { tag: "own scheme", link: "qx://run", opened: false }
        ]
    }

    function test_links(data) {
        const view = make({ source: "Виж [тук](" + data.link + ") за повече." })
        openedUrls.clear()
        const at = linkPosition(view)
        verify(at !== null)
        mouseClick(view, at.x, at.y)
        compare(openedUrls.urls.length, data.opened ? 1 : 0)
        if (data.opened)
            compare(openedUrls.urls[0].toLowerCase(), data.link.toLowerCase())
    }

    function test_contextMenu() {
        const view = make({ source: "Текст с *удебелена* дума и $x$." })
        compare(findChild(view, "mathTextMenu"), null)
        mouseClick(view, 30, 8, Qt.RightButton)
        const menu = findChild(view, "mathTextMenu")
        verify(menu !== null)
        tryCompare(menu, "opened", true)
        compare(menu.implicitWidth, 210)
        compare(menu.padding, 5)
        compare(menu.count, 2)
        const copy = menu.itemAt(0)
        const copyAll = menu.itemAt(1)
        compare(copy.text, "Копирай")
        compare(copyAll.text, "Копирай целия текст")
        compare(copy.enabled, false)
        compare(copy.contentItem.color, Theme.faint)
        compare(copyAll.enabled, true)
        compare(copyAll.contentItem.color, Theme.text)
        compare(copy.implicitHeight, 30)
        menu.close()
        tryCompare(menu, "visible", false)

        // With a selection, the selection survives the menu and is copied.
        view.select(0, 5)
        mouseClick(view, 30, 8, Qt.RightButton)
        tryCompare(menu, "opened", true)
        compare(view.selectedText, "Текст")
        verify(copy.enabled)
        mouseClick(copy)
        compare(clipboardText(), "Текст")

        mouseClick(view, 30, 8, Qt.RightButton)
        tryCompare(menu, "opened", true)
        mouseClick(copyAll)
        compare(clipboardText(), "Текст с *удебелена* дума и $x$.")
    }

    function test_copyAllOfBlankTextKeepsTheClipboard() {
        const filled = make({ source: "запазено" })
        filled.selectAll()
        filled.copySelection()
        const blank = make({ source: "  \n " })
        RichText.copyMarkdown(blank.source)
        compare(clipboardText(), "запазено")
    }

    // Punctuation that closes on a formula ends the formula's line with it, and
    // an opening bracket or quote begins the formula's line, at every width.
    function test_punctuationStaysWithItsFormula() {
        const view = make({ source: "Сравнихме групите с t-тест ($p < 0.05$). Следва $x$, после „$y_i$“ и ($z$): "
                                    + "край; и $E = mc^2$! Накрая [$\\alpha$]." })
        const closing = ").,:;!“]"
        let checked = 0
        for (let width = 90; width <= 460; ++width) {
            view.width = width
            const text = view.getText(0, view.length)
            for (let i = 0; i < text.length; ++i) {
                if (text.charCodeAt(i) !== 0xFFFC)
                    continue
                const line = view.positionToRectangle(i).y
                let next = i + 1
                while (next < text.length && text.charCodeAt(next) === 0x2060)
                    ++next
                if (next < text.length && closing.indexOf(text[next]) >= 0) {
                    ++checked
                    compare(view.positionToRectangle(next).y, line,
                            "width " + width + ": „" + text[next] + "“ after a formula begins a line")
                }
                if (i > 0 && "(„[".indexOf(text[i - 1]) >= 0)
                    compare(view.positionToRectangle(i - 1).y, line,
                            "width " + width + ": „" + text[i - 1] + "“ before a formula ends a line")
            }
        }
        verify(checked > 0)
    }

    // The punctuation after a formula stands where it would without the rule:
    // right after the formula, as after the same formula followed by a space.
    function test_punctuationSitsRightAfterItsFormula() {
        const view = make({ width: 500, source: "$x$ и $x$." })
        const text = view.getText(0, view.length)
        const first = text.indexOf("\ufffc")
        const second = text.indexOf("\ufffc", first + 1)
        let dot = text.indexOf(".", second)
        const firstWidth = view.positionToRectangle(first + 1).x - view.positionToRectangle(first).x
        const secondWidth = view.positionToRectangle(dot).x - view.positionToRectangle(second).x
        verify(firstWidth > 3)
        fuzzyCompare(secondWidth, firstWidth, 0.5)
    }

    function test_setColourColoursFormulasToo() {
        const view = make({ source: "$x$", color: Theme.text })
        const plain = make({ source: "$x$" })
        verify(view.text !== plain.text)
    }
}
