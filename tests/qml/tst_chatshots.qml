import QtQuick
import QtTest
import Velmora

// The chat pane in the states a user meets, at the size the main window
// gives it at 1440 × 900 (sessions and results open): in each, every text
// shown is whole and inside the pane; when asked (VELMORA_CHAT_IMAGES),
// each is also written to a picture.
TestCase {
    id: testCase
    name: "ChatShots"
    width: 868
    height: 850
    when: windowShown
    visible: true

    ChatView {
        id: chat
        anchors.fill: parent
    }

    ChatSamples {
        id: samples
        anchors.fill: parent
        visible: false
    }

    property string sessionId

    function initTestCase() {
        loopback.unsetEnv("QX_FAKE_LLM")
    }

    function cleanupTestCase() {
        if (sessionId !== "")
            RunController.deleteSession(sessionId)
        RunController.selectSession("demo")
    }

    function items(root, found) {
        found.push(root)
        for (let i = 0; i < root.children.length; ++i)
            items(root.children[i], found)
        return found
    }

    function shown(item) {
        for (let it = item; it; it = it.parent)
            if (!it.visible || it.opacity === 0)
                return false
        return true
    }

    function isText(item) {
        return item.hasOwnProperty("truncated") && item.hasOwnProperty("textFormat")
    }

    function inStrip(item) {
        for (let it = item; it; it = it.parent)
            if (it.objectName === "stripFlick")
                return true
        return false
    }

    // Every plain text shown in the pane is whole and ends inside it; the
    // strip scrolls sideways, so its buttons may lie beyond the edge.
    function checkTextsFit(frame) {
        const texts = items(frame, []).filter(t => isText(t) && t.font.family !== Theme.icons && shown(t)
                                              && t.text !== "")
        verify(texts.length > 3)
        for (const text of texts) {
            verify(!text.truncated, "\"" + text.text + "\" is cut")
            if (inStrip(text))
                continue
            const box = text.mapToItem(frame, 0, 0, Math.min(text.width, text.contentWidth), text.contentHeight)
            verify(box.x >= -0.5 && box.x + box.width <= frame.width + 0.5,
                   "\"" + text.text + "\" leaves the pane at " + (box.x + box.width))
        }
    }

    function shoot(name) {
        wait(50)
        if (chatImageDir === "")
            return
        const root = testCase.Window.contentItem
        const ratio = Screen.devicePixelRatio
        let saved = false
        verify(root.grabToImage(result => saved = result.saveToFile(chatImageDir + "/" + name + ".png"),
                                Qt.size(root.width * ratio, root.height * ratio)))
        tryVerify(() => saved)
    }

    function settle() {
        const list = findChild(chat, "list")
        waitForItemPolished(list)
        waitForRendering(list)
    }

    function test_1_newSessionCards() {
        sessionId = RunController.createSession("", "Защо закъсняват строителните обекти в София и кои мерки "
                                                + "биха съкратили графика с поне 10%?", "", [])
        settle()
        checkTextsFit(chat)
        shoot("chat-new-session")
        chat.scrollToKey("supervisor")
        settle()
        checkTextsFit(chat)
        shoot("chat-alg-card")
    }

    function test_2_badSum() {
        RunController.setParam("wCost", 10)
        chat.scrollToKey("goal")
        settle()
        const list = findChild(chat, "list")
        const crit = findChild(list.itemAtIndex(3), "paramCard")
        compare(findChild(crit, "estimate").text, "Сумата е 95% — трябва да е 100%")
        shoot("chat-bad-sum")
        RunController.setParam("wCost", 15)
    }

    function test_3_confirmedCards() {
        RunController.confirm("tot")
        RunController.confirm("alg")
        settle()
        chat.scrollToKey("scientist")
        settle()
        checkTextsFit(chat)
        shoot("chat-confirmed")
    }

    function test_4_demo() {
        RunController.selectSession("demo")
        settle()
        checkTextsFit(chat)
        shoot("chat-demo")
    }

    function test_5_samples() {
        chat.visible = false
        samples.visible = true
        const file = { name: "Доклад за закъсненията 2024.pdf", path: "/tmp/doklad.pdf",
                       url: "file:///tmp/doklad.pdf", sizeText: "1,4 MiB", exists: true }
        samples.rows = [
            { key: "u", kind: "user", who: "Учен в контура", time: "10:20", files: [file],
              text: "Добавям доклада на общината — в него има данни за 120 обекта." },
            { key: "u", kind: "user", who: "Учен в контура", time: "10:21", widget: "unanswered",
              text: "Кои обекти закъсняват най-много?" },
            { key: "rank", kind: "bot", node: "rank", nodeTitle: "Класиране", icon: "leaderboard", time: "10:22",
              text: "Турнирът завърши: водач е **H3** с Elo $R = 1284$; разликата до втория е $\\Delta R = 37$.",
              metrics: [{ k: "мача", v: "24" }, { k: "водач Elo", v: "1284" }, { k: "хипотези", v: "8" }] },
            { key: "evol", kind: "bot", node: "evol", nodeTitle: "Еволюция", icon: "cyclone", time: "10:24",
              typing: true, text: "работи…" },
            { key: "ask", kind: "widget", widget: "ask", node: "rank", nodeTitle: "Класиране", icon: "leaderboard",
              text: "Колко хипотези да влязат в многоходовите дебати?" }
        ]
        waitForItemPolished(samples)
        wait(50)
        checkTextsFit(samples)
        shoot("chat-samples")

        samples.rows = [
            { key: "limit", kind: "widget", widget: "limit", nodeTitle: "FunSearch", icon: "tune",
              text: "Достигнат е таванът от 200 заявки към модела (ТАВАН ЗАЯВКИ в скрипта). Да продължа ли?" },
            { key: "next", kind: "widget", widget: "budget", node: "supervisor", nodeTitle: "Supervisor", icon: "hub",
              text: "Цикъл 1 приключи. Как да продължа?" }
        ]
        waitForItemPolished(samples)
        wait(50)
        checkTextsFit(samples)
        shoot("chat-limit-budget")
        samples.visible = false
        chat.visible = true
    }
}
