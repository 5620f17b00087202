import QtQuick
import QtQuick.Controls.Basic
import Velmora

// One line of text that ends with an ellipsis where its width cuts it; the
// pointer over a cut text shows the whole of it.
UiText {
    id: label

    elide: Text.ElideRight
    maximumLineCount: 1

    HoverHandler {
        id: hover
    }

    // The whole text while it is cut, else nothing; and whether it shows.
    readonly property string tip: truncated ? text : ""
    readonly property bool tipShown: ToolTip.visible

    ToolTip.visible: tip !== "" && hover.hovered
    ToolTip.text: tip
    ToolTip.delay: 500
}
