import QtQuick
import Velmora

// A text of a detail row: plain text, or, when it holds a TeX formula,
// Markdown with the formulas typeset as the chat shows them. A plain text
// is never read as Markdown, so file names and paths stay as written. Both
// stay inside the row: a word or a link longer than a line breaks where it
// must, a number with its digit groups and unit never does, and a formula
// wider than the row scrolls sideways. A plain text is this item itself;
// the typeset one is made inside it only when there is a formula.
UiText {
    id: box

    // The text as stored.
    property string source
    property bool strikeout: false
    // The object name of the text item shown.
    property string name
    // A formula wider than the row takes the keys itself; off where the row
    // takes them for it.
    property bool keyStop: true

    readonly property bool rich: RichText.hasMath(source)
    // The area the typeset text scrolls in, or null for a plain text.
    readonly property SideScroll scroll: typeset.item as SideScroll

    objectName: rich ? "" : name
    text: rich ? "" : RichText.joinNumbersText(source)
    height: rich ? typeset.height : implicitHeight
    size: 13
    color: Theme.text
    font.strikeout: strikeout
    wrapMode: Text.Wrap
    lineHeightMode: Text.ProportionalHeight

    Loader {
        id: typeset
        active: box.rich
        width: box.width

        sourceComponent: ScrollingMathText {
            objectName: box.name + "Scroll" // qmllint disable unqualified
            // Its width from the start: the loader gives it only once it is
            // made, and it would be rendered at no width first.
            width: box.width // qmllint disable unqualified
            textName: box.name // qmllint disable unqualified
            source: box.source // qmllint disable unqualified
            size: box.size // qmllint disable unqualified
            weight: box.weight // qmllint disable unqualified
            color: box.color // qmllint disable unqualified
            strikeout: box.strikeout // qmllint disable unqualified
            keyStop: box.keyStop // qmllint disable unqualified
        }
    }
}
