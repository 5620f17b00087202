import QtQuick
import QtTest
import Velmora
import "FocusRings.js" as FocusRings

TestCase {
    id: testCase
    name: "StepperAndSwitch"
    width: 400
    height: 200
    when: windowShown
    visible: true

    Component {
        id: stepperComponent
        Stepper {}
    }

    // An owner that flips its own state on every report, as the views do.
    Component {
        id: ownedSwitch
        ToggleSwitch {
            property bool state: false
            checked: state
            onToggled: state = !state
        }
    }

    Component {
        id: bareSwitch
        ToggleSwitch {}
    }

    SignalSpy {
        id: decrements
        signalName: "decrement"
    }

    SignalSpy {
        id: increments
        signalName: "increment"
    }

    SignalSpy {
        id: toggles
        signalName: "toggled"
    }

    function test_stepperSizes_data() {
        return [
            { tag: "defaults", props: {}, width: 106, height: 32, icon: 16, text: 13.5 },
            { tag: "weights", props: { cell: 28, valueWidth: 40 }, width: 98, height: 30, icon: 15, text: 13 },
            { tag: "scripted", props: { valueWidth: 56 }, width: 118, height: 32, icon: 16, text: 13.5 },
            { tag: "just above 28", props: { cell: 28.5 }, width: 103, height: 30.5, icon: 16, text: 13.5 }
        ]
    }

    function test_stepperSizes(data) {
        const stepper = createTemporaryObject(stepperComponent, testCase, data.props)
        compare(stepper.implicitWidth, data.width)
        compare(stepper.implicitHeight, data.height)
        const minus = findChild(stepper, "minus")
        const value = findChild(stepper, "value")
        const plus = findChild(stepper, "plus")
        compare(minus.iconSize, data.icon)
        compare(plus.iconSize, data.icon)
        compare(value.size, data.text)
        // 1 px of frame on every side, nothing between the pieces.
        compare(minus.mapToItem(stepper, 0, 0).x, 1)
        compare(minus.mapToItem(stepper, 0, 0).y, 1)
        compare(value.mapToItem(stepper, 0, 0).x, 1 + minus.width)
        compare(plus.mapToItem(stepper, 0, 0).x + plus.width, stepper.implicitWidth - 1)
    }

    function test_stepperLook() {
        const stepper = createTemporaryObject(stepperComponent, testCase, { value: "0,75" })
        compare(stepper.radius, 8)
        compare(stepper.color, Theme.surface)
        compare(stepper.border.width, 1)
        compare(stepper.border.color, Theme.border)
        const value = findChild(stepper, "value")
        compare(value.text, "0,75")
        compare(value.fontInfo.family, "JetBrains Mono")
        compare(value.font.weight, Font.DemiBold)
        compare(value.horizontalAlignment, Text.AlignHCenter)
        compare(value.verticalAlignment, Text.AlignVCenter)
        const minus = findChild(stepper, "minus")
        compare(minus.icon, "remove")
        compare(minus.radius, 0)
        compare(minus.tip, "")
        compare(findChild(stepper, "plus").icon, "add")
        mouseMove(minus, 15, 15)
        tryCompare(minus, "hovered", true)
        waitForRendering(stepper)
        const image = grabImage(stepper)
        compare(String(image.pixel(4, 15)), String(Theme.hoverSoft))
        // The fill stays inside the frame's rounded corner.
        verify(String(image.pixel(2, 2)) !== String(Theme.hoverSoft))
        verify(String(image.pixel(2, 29)) !== String(Theme.hoverSoft))
    }

    // Tab to either end shows its ring whole around the cell, outside the
    // frame too, and it reads against what lies around it.
    function test_stepperRingsAreWhole() {
        const stepper = createTemporaryObject(stepperComponent, testCase, { x: 40, y: 40, value: "5" })
        const minus = findChild(stepper, "minus")
        const plus = findChild(stepper, "plus")
        minus.forceActiveFocus(Qt.TabFocusReason)
        for (const cell of [minus, plus]) {
            verify(cell.activeFocus)
            const ring = findChild(cell, "focusRing")
            verify(ring.visible)
            compare(FocusRings.cut(ring), "")
            waitForRendering(stepper)
            const problem = FocusRings.drawnWhole(grabImage(testCase), testCase, ring)
            verify(problem === "", cell.objectName + ": " + problem)
            keyClick(Qt.Key_Tab)
        }
    }

    function test_stepperReportsClicksAndHoldsNoNumber() {
        const stepper = createTemporaryObject(stepperComponent, testCase, { value: "" })
        decrements.clear()
        increments.clear()
        decrements.target = stepper
        increments.target = stepper
        mouseClick(findChild(stepper, "minus"))
        mouseClick(findChild(stepper, "plus"))
        mouseClick(findChild(stepper, "plus"))
        compare(decrements.count, 1)
        compare(increments.count, 2)
        compare(stepper.value, "")
    }

    function test_longValueIsNotShortened() {
        const stepper = createTemporaryObject(stepperComponent, testCase, { value: "123456789,25" })
        const value = findChild(stepper, "value")
        compare(value.elide, Text.ElideNone)
        compare(value.wrapMode, Text.NoWrap)
        verify(value.implicitWidth > value.width)
        compare(value.width, 44)
    }

    function test_switchFollowsItsOwner() {
        const toggle = createTemporaryObject(ownedSwitch, testCase)
        toggles.clear()
        toggles.target = toggle
        compare(toggle.implicitWidth, 38)
        compare(toggle.implicitHeight, 22)
        compare(toggle.radius, 11)
        const knob = findChild(toggle, "knob")
        compare(knob.x, 3)
        compare(knob.y, 3)
        compare(knob.width, 16)
        compare(toggle.color, Theme.dotIdle)
        mouseClick(toggle)
        compare(toggles.count, 1)
        compare(toggle.checked, true)
        tryCompare(knob, "x", 19)
        tryCompare(toggle, "color", Theme.primary)
        mouseClick(toggle)
        tryCompare(knob, "x", 3)
        tryCompare(toggle, "color", Theme.dotIdle)
    }

    function test_switchWithoutOwnerStays() {
        const toggle = createTemporaryObject(bareSwitch, testCase)
        toggles.clear()
        toggles.target = toggle
        mouseClick(toggle)
        compare(toggles.count, 1)
        compare(toggle.checked, false)
        compare(findChild(toggle, "knob").x, 3)
    }

    function test_twoQuickClicksEndWhereTheyStarted() {
        const toggle = createTemporaryObject(ownedSwitch, testCase)
        const knob = findChild(toggle, "knob")
        mouseClick(toggle)
        mouseClick(toggle)
        compare(toggle.checked, false)
        tryCompare(knob, "x", 3)
        tryCompare(toggle, "color", Theme.dotIdle)
    }

    function test_switchOfAnotherSize() {
        const toggle = createTemporaryObject(bareSwitch, testCase, { width: 60, height: 30, checked: true })
        const knob = findChild(toggle, "knob")
        compare(toggle.radius, 15)
        tryCompare(knob, "x", 19)
        compare(knob.y, 3)
        compare(knob.width, 16)
    }
}
