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

    ToolTip.visible: label.truncated && hover.hovered
    ToolTip.text: label.text
    ToolTip.delay: 500
}
