import QtQuick
import Velmora

// A text of a detail row: plain text, or, when it holds a TeX formula,
// Markdown with the formulas typeset as the chat shows them. A plain text
// is never read as Markdown, so file names and paths stay as written. Both
// stay inside the row: a word or a link longer than a line breaks where it
// must, a number with its digit groups and unit never does, and a formula
// wider than the row scrolls sideways.
Loader {
    id: box

    property string text
    property real size: 13
    property int weight: Font.Normal
    property color color: Theme.text
    property bool strikeout: false
    property real lineHeight: 1
    // The object name of the text item shown.
    property string name

    readonly property bool rich: RichText.hasMath(text)

    sourceComponent: rich ? richText : plainText

    Component {
        id: plainText

        UiText {
            objectName: box.name // qmllint disable unqualified
            text: RichText.joinNumbersText(box.text) // qmllint disable unqualified
            size: box.size // qmllint disable unqualified
            weight: box.weight // qmllint disable unqualified
            color: box.color // qmllint disable unqualified
            font.strikeout: box.strikeout // qmllint disable unqualified
            wrapMode: Text.Wrap
            lineHeightMode: Text.ProportionalHeight
            lineHeight: box.lineHeight // qmllint disable unqualified
            Accessible.name: box.text // qmllint disable unqualified
        }
    }

    Component {
        id: richText

        ScrollingMathText {
            objectName: box.name + "Scroll" // qmllint disable unqualified
            textName: box.name // qmllint disable unqualified
            source: box.text // qmllint disable unqualified
            size: box.size // qmllint disable unqualified
            weight: box.weight // qmllint disable unqualified
            color: box.color // qmllint disable unqualified
            strikeout: box.strikeout // qmllint disable unqualified
        }
    }
}
