import QtQuick
import Velmora

// One work of a hypothesis's literature: title, open-access tag and a line
// of authors, year, citations and id; a click opens its link outside.
Item {
    id: work

    required property var modelData
    required property int index
    property int count: 0

    readonly property string meta: {
        const year = Number(modelData.year) || 0
        const parts = [modelData.authors ?? "", year > 0 ? String(year) : "",
                       (Number(modelData.cited) || 0) + " цитирания", modelData.id ?? ""]
        return parts.filter(part => part !== "").join(" · ")
    }

    // A bare DOI goes to its resolver; what may leave the program is the
    // controller's one rule for links.
    function link(url) {
        const text = String(url ?? "").trim()
        const doi = text.replace(/^doi:\s*/i, "")
        if (/^10\.\d{4,9}\/\S+$/.test(doi))
            return RunController.safeLink("https://doi.org/" + doi)
        return RunController.safeLink(text)
    }

    width: parent ? parent.width : 0
    height: column.height + 20

    Rectangle {
        anchors.fill: parent
        anchors.margins: 3
        radius: 8
        color: mouse.containsMouse ? Theme.hoverSoft : "transparent"
    }

    Column {
        id: column
        x: 14
        y: 10
        width: work.width - 52
        spacing: 3

        UiText {
            objectName: "workTitle"
            width: parent.width
            text: work.modelData.title ?? ""
            size: 13.5
            weight: Font.Medium
            color: mouse.containsMouse ? Theme.primary : Theme.text
            wrapMode: Text.WordWrap
        }

        Tag {
            objectName: "openAccess"
            visible: work.modelData.oa === true
            text: work.modelData.pdf === true ? "PDF · свободен достъп" : "свободен достъп"
            fontSize: 10.5
            padX: 6
            padY: 1
            color: Theme.okBg
            fg: Theme.okFg
        }

        UiText {
            objectName: "workMeta"
            width: parent.width
            text: work.meta
            size: 11.5
            color: Theme.muted
            wrapMode: Text.WordWrap
        }
    }

    Icon {
        objectName: "linkIcon"
        anchors.right: parent.right
        anchors.rightMargin: 14
        y: 12
        name: work.modelData.pdf === true ? "download" : "open_in_new"
        size: 16
        color: mouse.containsMouse ? Theme.primary : Theme.faint
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            const url = work.link(work.modelData.url)
            if (url !== "")
                Qt.openUrlExternally(url)
        }
    }

    Rectangle {
        objectName: "divider"
        visible: work.index < work.count - 1
        x: 14
        y: work.height - 1
        width: work.width - 28
        height: 1
        color: Theme.divider
    }
}
