import QtQuick
import Velmora

// The method waits for the scientist: the question's choices, or more
// requests or a stop at the request cap. The first button is the safe one.
Column {
    id: root

    property string kind
    property var controller: RunController
    readonly property var ask: root.controller.ask || ({})
    readonly property var options: {
        if (kind === "limit")
            return [{ label: "Още 100 заявки", icon: "add", extra: 100 },
                    { label: "Още 500", icon: "add", extra: 500 },
                    { label: "Спри метода", icon: "stop_circle", extra: 0 }]
        const texts = ask.options || []
        const out = []
        for (let i = 0; i < texts.length; ++i)
            out.push({ label: String(texts[i]), icon: "", extra: -1 })
        return out
    }

    spacing: 8

    Flow {
        width: root.width
        spacing: 6

        Repeater {
            objectName: "options"
            model: root.options

            Btn {
                required property var modelData
                required property int index
                readonly property bool main: index === 0
                height: 34
                radius: 9
                icon: modelData.icon
                text: modelData.label
                bg: main ? Theme.primary : Theme.surface
                hoverBg: main ? Theme.primaryHover : Theme.surface
                fg: main ? "white" : Theme.text2
                borderColor: main ? Theme.primary : Theme.border
                onClicked: {
                    if (root.kind === "limit") // qmllint disable unqualified
                        root.controller.raiseLimit(modelData.extra)
                    else
                        root.controller.answerAsk(modelData.label)
                }
            }
        }
    }

    UiText {
        objectName: "hint"
        visible: root.kind === "ask"
        width: root.width
        wrapMode: Text.Wrap
        text: root.options.length > 0 ? "Или напишете друг отговор в полето отдолу."
                                      : "Напишете отговора в полето отдолу."
        size: 11.5
        color: Theme.muted2
    }
}
