import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Velmora

TestCase {
    id: testCase
    name: "FileChip"
    width: 400
    height: 200
    when: windowShown
    visible: true

    Component {
        id: chipComponent
        FileChip {}
    }

    SignalSpy {
        id: removals
        signalName: "removeRequested"
    }

    function make(properties) {
        const chip = createTemporaryObject(chipComponent, testCase, properties)
        removals.clear()
        removals.target = chip
        openedUrls.clear()
        return chip
    }

    function part(chip, name) {
        return findChild(chip, name)
    }

    function test_defaultRecordCountsAsExisting() {
        const chip = make({})
        verify(chip.exists)
        compare(part(chip, "icon").name, "description")
        compare(part(chip, "icon").color, Theme.primary)
        compare(part(chip, "name").text, "")
        compare(part(chip, "size").text, "")
        compare(part(chip, "remove").visible, false)
        compare(chip.implicitHeight, 30)
        compare(chip.radius, 8)
        mouseMove(chip, 10, 10)
        tryCompare(part(chip, "mouse"), "containsMouse", true)
        compare(chip.ToolTip.visible, false)
        mouseClick(chip, 10, 10)
        compare(openedUrls.urls.length, 0)
    }

    function test_existence_data() {
        return [
            { tag: "field absent", file: { name: "a.pdf", sizeText: "2 KB" }, exists: true },
            { tag: "true", file: { name: "a.pdf", sizeText: "2 KB", exists: true }, exists: true },
            { tag: "false", file: { name: "a.pdf", sizeText: "2 KB", exists: false }, exists: false },
            { tag: "falsy but not false", file: { name: "a.pdf", sizeText: "2 KB", exists: 0 }, exists: true }
        ]
    }

    function test_existence(data) {
        const chip = make({ file: data.file })
        compare(chip.exists, data.exists)
        compare(part(chip, "icon").name, data.exists ? "description" : "draft")
        compare(part(chip, "size").text, data.exists ? "2 KB" : "липсва")
        compare(part(chip, "name").font.strikeout, !data.exists)
        compare(part(chip, "name").color, data.exists ? Theme.text : Theme.faint)
        compare(part(chip, "mouse").cursorShape, data.exists ? Qt.PointingHandCursor : Qt.ArrowCursor)
    }

    function test_clickOpensAnExistingFileOnly() {
        const chip = make({ file: { name: "данни.csv", url: "file:///tmp/данни.csv", path: "/tmp/данни.csv" } })
        mouseClick(chip, 12, 15)
        compare(openedUrls.urls, ["file:///tmp/данни.csv"])
        chip.file = { name: "данни.csv", url: "file:///tmp/данни.csv", path: "/tmp/данни.csv", exists: false }
        mouseMove(chip, 12, 15)
        compare(chip.color, Theme.surface)
        mouseClick(chip, 12, 15)
        compare(openedUrls.urls.length, 1)
    }

    function test_hoverFillAndToolTip_data() {
        return [
            { tag: "existing", exists: true, fill: Theme.hoverSoft, tip: "/home/ана/статия.pdf" },
            { tag: "missing", exists: false, fill: Theme.surface,
              tip: "Файлът е преместен или изтрит: /home/ана/статия.pdf" },
            { tag: "not attached", exists: false, error: "това е папка", fill: Theme.surface,
              tip: "Не може да се приложи (това е папка): /home/ана/статия.pdf" }
        ]
    }

    // A file that cannot be attached says so on the chip; its reason is in
    // the tip.
    function test_notAttachedSaysSo() {
        const chip = make({ file: { name: "канал", path: "/tmp/канал", exists: false,
                                    error: "това не е обикновен файл, а канал или устройство" } })
        compare(part(chip, "size").text, "не се прилага")
        compare(part(chip, "name").font.strikeout, true)
        compare(part(chip, "icon").name, "draft")
        mouseClick(chip, 12, 15)
        compare(openedUrls.urls.length, 0)
    }

    function test_hoverFillAndToolTip(data) {
        const chip = make({ file: { name: "статия.pdf", path: "/home/ана/статия.pdf", exists: data.exists,
                                    error: data.error } })
        mouseMove(chip, 12, 15)
        tryCompare(part(chip, "mouse"), "containsMouse", true)
        compare(chip.color, data.fill)
        compare(chip.ToolTip.delay, 700)
        tryVerify(() => chip.ToolTip.toolTip.visible && chip.ToolTip.toolTip.text === data.tip)
        mouseMove(testCase, 390, 190)
        tryCompare(chip.ToolTip.toolTip, "visible", false)
    }

    function test_nameIsCutInTheMiddle_data() {
        return [ { tag: "fixed", removable: false }, { tag: "removable", removable: true } ]
    }

    function test_nameIsCutInTheMiddle(data) {
        const chip = make({ removable: data.removable,
                            file: { name: "много-дълго-име-на-приложен-файл-с-резултати-от-опита-2024.xlsx", sizeText: "1,2 MB" } })
        const name = part(chip, "name")
        const size = part(chip, "size")
        const limit = 260 - 20 - 22 - size.implicitWidth - 12 - (data.removable ? 22 : 0)
        compare(name.width, limit)
        verify(name.truncated)
        compare(name.elide, Text.ElideMiddle)
        // The name's cap leaves the chip a little under its widest.
        compare(chip.implicitWidth, Math.ceil(16 + 6 + limit + 6 + size.implicitWidth) + 20 + (data.removable ? 22 : 0))
        verify(chip.implicitWidth <= 260)
    }

    function test_shortNameGivesANarrowChip() {
        const chip = make({ file: { name: "a.txt", sizeText: "12 B" } })
        const name = part(chip, "name")
        const size = part(chip, "size")
        const row = Math.ceil(16 + 6 + name.implicitWidth + 6 + size.implicitWidth)
        compare(chip.implicitWidth, row + 20)
        verify(!name.truncated)
        compare(size.mapToItem(chip, 0, size.baselineOffset).y, name.mapToItem(chip, 0, name.baselineOffset).y)
        chip.removable = true
        compare(chip.implicitWidth, row + 20 + 22)
    }

    function test_removeButton() {
        const chip = make({ removable: true, file: { name: "a.txt", url: "file:///tmp/a.txt", path: "/tmp/a.txt", exists: false } })
        const remove = part(chip, "remove")
        verify(remove.visible)
        compare(remove.width, 22)
        compare(remove.radius, 6)
        compare(remove.icon, "close")
        compare(remove.iconSize, 15)
        compare(remove.iconColor, Theme.muted2)
        compare(remove.tip, "Махни")
        compare(remove.mapToItem(chip, remove.width, 0).x, chip.width - 4)
        mouseClick(remove)
        compare(removals.count, 1)
        // Above the chip's own area: it never opens the file.
        chip.file = { name: "a.txt", url: "file:///tmp/a.txt", path: "/tmp/a.txt" }
        mouseClick(remove)
        compare(removals.count, 2)
        compare(openedUrls.urls.length, 0)
    }
}
