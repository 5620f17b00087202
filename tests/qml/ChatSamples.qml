import QtQuick
import Velmora

// Hand-made chat rows in the pane's frame, for the rows a new session does
// not show: a scientist's message with a file, an agent's step with metrics,
// a reply being written, the method's question, the request cap and the
// next-step card, over a hand-made controller.
Rectangle {
    id: root

    property alias run: fake
    property var rows: []
    readonly property real padX: Math.max(16, (width - 760) / 2)

    color: Theme.surface
    clip: true

    FakeRun {
        id: fake
        params: { "cycles": 3, "stop": "Бюджет" }
        cycle: 1
        usageChips: [["заявки", 131], ["търсения", 12], ["хипотези", 12], ["водач Elo", 1284]]
        ask: ({ type: "ask", node: "rank", text: "", options: ["Продължи с Топ 4", "Само Топ 2", "Спри тук"] })
        limit: ({ type: "limit", calls: 200, limit: 200 })
    }

    Column {
        objectName: "samples"
        x: root.padX
        y: 18
        width: root.width - 2 * root.padX
        spacing: 16

        Repeater {
            model: root.rows

            MessageDelegate {
                required property var modelData
                width: parent.width
                key: modelData.key || ""
                kind: modelData.kind
                node: modelData.node || ""
                nodeTitle: modelData.nodeTitle || ""
                icon: modelData.icon || ""
                text: modelData.text || ""
                who: modelData.who || ""
                time: modelData.time || "10:12"
                typing: modelData.typing === true
                metrics: modelData.metrics || []
                widget: modelData.widget || ""
                files: modelData.files || []
                controller: fake
            }
        }
    }
}
