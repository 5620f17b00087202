import QtQuick
import Velmora

// A text of a detail row: plain text, or, when it holds a TeX formula,
// Markdown with the formulas typeset as the chat shows them. A plain text
// is never read as Markdown, so file names and paths stay as written.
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
            text: box.text // qmllint disable unqualified
            size: box.size // qmllint disable unqualified
            weight: box.weight // qmllint disable unqualified
            color: box.color // qmllint disable unqualified
            font.strikeout: box.strikeout // qmllint disable unqualified
            wrapMode: Text.WordWrap
            lineHeightMode: Text.ProportionalHeight
            lineHeight: box.lineHeight // qmllint disable unqualified
        }
    }

    Component {
        id: richText

        AnchorMathText {
            objectName: box.name // qmllint disable unqualified
            source: box.text // qmllint disable unqualified
            size: box.size // qmllint disable unqualified
            weight: box.weight // qmllint disable unqualified
            color: box.color // qmllint disable unqualified
            font.strikeout: box.strikeout // qmllint disable unqualified
        }
    }
}
