import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Velmora

TestCase {
    id: testCase
    name: "Buttons"
    width: 400
    height: 200
    when: windowShown
    visible: true

    Component {
        id: btnComponent
        Btn {}
    }

    Component {
        id: iconButtonComponent
        IconButton {}
    }

    SignalSpy {
        id: clicks
        signalName: "clicked"
    }

    function makeBtn(properties) {
        const button = createTemporaryObject(btnComponent, testCase, properties)
        clicks.clear()
        clicks.target = button
        return button
    }

    function child(item, name) {
        return findChild(item, name)
    }

    function hover(item) {
        mouseMove(item, item.width / 2, item.height / 2)
    }

    function leave(item) {
        mouseMove(testCase, testCase.width - 1, testCase.height - 1)
    }

    function test_widths() {
        const iconOnly = makeBtn({ icon: "add" })
        compare(iconOnly.implicitWidth, 41)
        compare(iconOnly.implicitHeight, 32)
        compare(iconOnly.radius, 8)

        const labelOnly = makeBtn({ text: "Отказ" })
        compare(labelOnly.implicitWidth, 14 + Math.ceil(child(labelOnly, "label").implicitWidth) + 14)

        const both = makeBtn({ icon: "add", text: "Ново изследване" })
        const bothLabel = child(both, "label")
        compare(both.implicitWidth, 10 + 17 + 6 + Math.ceil(bothLabel.implicitWidth) + 14)
        compare(child(both, "icon").x, 0)
        compare(bothLabel.x, 17 + 6)
    }

    function test_clearingTheIconDropsItsRoom() {
        const button = makeBtn({ icon: "add", text: "Добави файлове" })
        const label = child(button, "label")
        button.icon = ""
        waitForItemPolished(child(button, "content"))
        compare(button.padLeft, 14)
        compare(button.implicitWidth, 14 + Math.ceil(label.implicitWidth) + 14)
        compare(child(button, "icon").visible, false)
        compare(label.x, 0)
        compare(child(button, "content").x, 14)

        const fixed = makeBtn({ icon: "add", text: "Копие", padLeft: 9 })
        fixed.icon = ""
        compare(fixed.padLeft, 9)
    }

    function test_hoverAndClick() {
        const button = makeBtn({ text: "Запази", bg: Theme.primary, hoverBg: Theme.primaryHover,
                                 fg: "white", borderColor: "transparent",
                                 hoverBorderColor: "transparent" })
        compare(button.color, Theme.primary)
        compare(button.border.width, 0)
        hover(button)
        tryCompare(button, "hovered", true)
        compare(button.color, Theme.primaryHover)
        compare(child(button, "mouse").cursorShape, Qt.PointingHandCursor)
        mouseClick(button)
        compare(clicks.count, 1)
        mouseClick(button, 5, 5, Qt.RightButton)
        compare(clicks.count, 1)
        leave(button)
        tryCompare(button, "hovered", false)
        compare(button.color, Theme.primary)
    }

    function test_outlinedBorderTurnsSoftBlueUnderThePointer() {
        const button = makeBtn({ text: "Отказ" })
        compare(button.color, Theme.surface)
        compare(button.border.width, 1)
        compare(button.border.color, Theme.border)
        compare(child(button, "label").color, Theme.text2)
        compare(child(button, "label").font.weight, Font.DemiBold)
        hover(button)
        tryCompare(button, "hovered", true)
        compare(button.border.color, Theme.primarySoft)
        compare(button.color, Theme.surface)
    }

    function test_hoverBorderNeverAddsABorder() {
        const button = makeBtn({ text: "в чата", borderColor: "transparent" })
        hover(button)
        tryCompare(button, "hovered", true)
        compare(button.border.width, 0)
    }

    function test_inactiveKeepsRestLookAndIgnoresClicks() {
        const button = makeBtn({ text: "Започни", interactive: false, bg: Theme.tabTrack,
                                 hoverBg: Theme.tabTrack, fg: Theme.faint, tip: "Попълнете целта" })
        hover(button)
        tryCompare(button, "hovered", true)
        compare(button.color, Theme.tabTrack)
        compare(button.border.color, Theme.border)
        compare(child(button, "mouse").cursorShape, Qt.ForbiddenCursor)
        mouseClick(button)
        compare(clicks.count, 0)
        // The tool tip still explains why.
        tryVerify(() => button.ToolTip.toolTip.visible && button.ToolTip.toolTip.text === "Попълнете целта")
        leave(button)
        tryCompare(button.ToolTip.toolTip, "visible", false)
    }

    function test_toolTipOnlyWithText() {
        const silent = makeBtn({ text: "Версии" })
        hover(silent)
        tryCompare(silent, "hovered", true)
        compare(silent.ToolTip.visible, false)
        compare(silent.ToolTip.delay, 600)
        compare(silent.ToolTip.timeout, -1)
    }

    function test_disabledButtonHasNoHoverAndNoClick() {
        const button = makeBtn({ text: "Изтрий", enabled: false })
        hover(button)
        compare(button.hovered, false)
        mouseClick(button)
        compare(clicks.count, 0)
    }

    function test_centeredContent() {
        const button = makeBtn({ icon: "add", text: "Ново", centered: true, width: 201 })
        const content = child(button, "content")
        fuzzyCompare(content.x, (201 - button.contentWidth) / 2, 1e-9)
    }

    function test_spinningIcon() {
        const button = makeBtn({ icon: "progress_activity", text: "Обнови", spinning: true })
        tryVerify(() => child(button, "icon").rotation > 0)
        button.spinning = false
        compare(child(button, "icon").rotation, 0)
    }

    function test_iconButton() {
        const button = createTemporaryObject(iconButtonComponent, testCase, { icon: "close", tip: "Затвори" })
        clicks.clear()
        clicks.target = button
        compare(button.implicitWidth, 32)
        compare(button.implicitHeight, 32)
        compare(button.radius, 8)
        compare(button.color, "#00000000")
        compare(button.border.width, 0)
        const icon = child(button, "icon")
        compare(icon.size, 19)
        compare(icon.color, Theme.text3)
        hover(button)
        tryCompare(button, "hovered", true)
        compare(button.color, Theme.hover)
        compare(child(button, "mouse").cursorShape, Qt.PointingHandCursor)
        tryVerify(() => button.ToolTip.toolTip.visible && button.ToolTip.toolTip.text === "Затвори")
        mouseClick(button)
        compare(clicks.count, 1)
        leave(button)
        tryCompare(button.ToolTip.toolTip, "visible", false)

        button.borderColor = Theme.border
        compare(button.border.width, 1)
    }

    // A button whose tip names what a click will do (⏸/▶, the key's eye):
    // clicked before its tip shows, or while it shows, the tip tells the
    // state after the click.
    Component {
        id: toggleComponent
        Item {
            property bool on: false
            property alias btn: btn
            property alias iconBtn: iconBtn
            width: 200
            height: 40
            Btn {
                id: btn
                text: "Пусни"
                tip: parent.on ? "Пауза" : "Пусни"
                onClicked: parent.on = !parent.on
            }
            IconButton {
                id: iconBtn
                x: 120
                tip: parent.on ? "Скрий" : "Покажи"
                onClicked: parent.on = !parent.on
            }
        }
    }

    function test_tipFollowsAClick_data() {
        return [{ tag: "Btn, clicked before its tip shows", button: "btn", early: true, after: "Пауза" },
                { tag: "Btn, clicked while it shows", button: "btn", early: false, after: "Пауза" },
                { tag: "IconButton, clicked before its tip shows", button: "iconBtn", early: true, after: "Скрий" },
                { tag: "IconButton, clicked while it shows", button: "iconBtn", early: false, after: "Скрий" }]
    }

    function test_tipFollowsAClick(data) {
        const host = createTemporaryObject(toggleComponent, testCase)
        const button = host[data.button]
        const tip = button.ToolTip.toolTip
        leave(button)
        tryCompare(tip, "visible", false)
        hover(button)
        tryCompare(button, "hovered", true)
        if (!data.early)
            tryVerify(() => tip.visible && tip.parent === button)
        mouseClick(button)
        verify(host.on)
        tryVerify(() => tip.visible && tip.parent === button)
        compare(tip.text, data.after)
        // And back on the next click.
        mouseClick(button)
        tryCompare(tip, "text", button.tip)
        leave(button)
        tryCompare(tip, "visible", false)
    }

    // A button that has the keys when it goes out of sight, off or
    // inactive (its message row gone after „Пусни отново“, a card's button
    // after its sum went wrong) leaves the log quiet, acts no more on a key,
    // and from then on Tab passes it by.
    Component {
        id: pairComponent
        Item {
            property alias first: first
            property alias second: second
            property alias third: third
            width: 300
            height: 40
            Btn {
                id: first
                text: "Първи"
            }
            Btn {
                id: second
                x: 100
                text: "Втори"
            }
            IconButton {
                id: third
                x: 200
                icon: "close"
            }
        }
    }

    function test_focusedButtonGoesAway_data() {
        return [{ tag: "Btn hidden", button: "second", change: b => b.visible = false },
                { tag: "Btn off", button: "second", change: b => b.enabled = false },
                { tag: "Btn inactive", button: "second", change: b => b.interactive = false },
                { tag: "IconButton hidden", button: "third", change: b => b.visible = false },
                { tag: "IconButton off", button: "third", change: b => b.enabled = false }]
    }

    function test_focusedButtonGoesAway(data) {
        loopback.watchConsole()
        const row = createTemporaryObject(pairComponent, testCase)
        const button = row[data.button]
        const spy = createTemporaryObject(spyComponent, testCase, { target: button, signalName: "clicked" })
        button.forceActiveFocus(Qt.TabFocusReason)
        data.change(button)
        keyClick(Qt.Key_Space)
        compare(spy.count, 0, "a key acted on it")
        verify(loopback.console().indexOf("activeFocusOnTab") < 0, loopback.console())
        row.first.forceActiveFocus(Qt.TabFocusReason)
        for (let i = 0; i < 3; ++i) {
            keyClick(Qt.Key_Tab)
            verify(!button.activeFocus, "Tab reached it")
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // A split button squares the corners where its two halves meet.
    function test_cornersOfTheirOwn() {
        const button = makeBtn({ text: "Ново изследване", radius: 9, bg: Theme.primary,
                                 borderColor: "transparent", topRightRadius: 0,
                                 bottomRightRadius: 0, width: 160, height: 38 })
        waitForRendering(button)
        const image = grabImage(button)
        const inside = image.pixel(150, 19)
        compare(String(image.pixel(159, 0)), String(inside))
        compare(String(image.pixel(159, 37)), String(inside))
        verify(String(image.pixel(0, 0)) !== String(inside))
        verify(String(image.pixel(0, 37)) !== String(inside))
        // The look still follows the pointer.
        button.hoverBg = Theme.primaryHover
        hover(button)
        tryCompare(button, "hovered", true)
        waitForRendering(button)
        compare(String(grabImage(button).pixel(159, 0)), String(Theme.primaryHover))
    }
}
