import QtQuick
import QtTest
import Velmora

TestCase {
    id: testCase
    name: "NoticeBar"
    width: 900
    height: 300
    when: windowShown
    visible: true

    Component {
        id: barComponent
        NoticeBar {
            width: testCase.width
        }
    }

    readonly property string keptSessions: "Файлът със сесиите е повреден и е запазен непроменен като "
                                           + "„sessions.json.bad-20250601-101200“; нищо не е изтрито. Списъкът започва отначало."

    function make(notices) {
        return createTemporaryObject(barComponent, testCase, { notices: notices })
    }

    function rows(bar) {
        const found = []
        const column = bar.children[0]
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (child.objectName === "notice")
                found.push(child)
        }
        return found
    }

    function test_onlyTextsAreShown_data() {
        return [
            { tag: "nothing to say", notices: [], shown: [] },
            { tag: "empty texts", notices: [{ key: "scripts", text: "" }, { key: "keys", text: "" }], shown: [] },
            { tag: "one of three", notices: [{ key: "sessions", text: keptSessions }, { key: "scripts", text: "" },
                                             { key: "keys", text: "" }], shown: [keptSessions] },
            { tag: "in the order given", notices: [{ key: "sessions", text: "а" }, { key: "keys", text: "б" }],
              shown: ["а", "б"] }
        ]
    }

    function test_onlyTextsAreShown(data) {
        const bar = make(data.notices)
        const shown = rows(bar).map(row => findChild(row, "noticeText").text)
        compare(shown, data.shown)
        compare(bar.visible, data.shown.length > 0)
        compare(bar.implicitHeight > 0, data.shown.length > 0)
    }

    function test_closedNoticeStaysClosedUntilItsTextChanges() {
        const bar = make([{ key: "sessions", text: keptSessions }, { key: "keys", text: "Ключовете не се четат." }])
        compare(rows(bar).length, 2)
        mouseClick(findChild(rows(bar)[0], "noticeClose"))
        tryCompare(bar.shown, "length", 1)
        compare(findChild(rows(bar)[0], "noticeText").text, "Ключовете не се четат.")

        // The same text again (a new list from the sources) stays closed.
        bar.notices = [{ key: "sessions", text: keptSessions }, { key: "keys", text: "Ключовете не се четат." }]
        compare(bar.shown.length, 1)
        // Something new under the same key comes back.
        bar.notices = [{ key: "sessions", text: "Сесиите не могат да се запишат: диск. Ще опитам отново." },
                       { key: "keys", text: "Ключовете не се четат." }]
        compare(bar.shown.length, 2)

        mouseClick(findChild(rows(bar)[0], "noticeClose"))
        mouseClick(findChild(rows(bar)[0], "noticeClose"))
        tryCompare(bar, "visible", false)
        compare(bar.implicitHeight, 0)
    }

    function test_longTextWrapsInsideTheBar() {
        const twice = keptSessions + " " + keptSessions
        const bar = make([{ key: "sessions", text: twice }])
        bar.width = 600
        const row = rows(bar)[0]
        const text = findChild(row, "noticeText")
        const close = findChild(row, "noticeClose")
        verify(text.lineCount >= 2)
        verify(text.x + text.width <= close.x)
        verify(close.x + close.width <= bar.width)
        verify(row.height >= text.implicitHeight + 18)
        // The bar grows with the wrapped row once laid out.
        tryCompare(bar, "implicitHeight", row.height)
    }
}
