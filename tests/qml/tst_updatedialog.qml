import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Velmora

// The update dialog against a loopback update server: the announcement, a
// download that fails its digest, a cancelled download, and a verified one
// that is kept and shown, never opened.
TestCase {
    id: testCase
    name: "UpdateDialog"
    width: 900
    height: 700
    when: windowShown
    visible: true

    readonly property string root: "/update/updates/velmora/linux/"
    readonly property string fileName: "Velmora-0.4.0.AppImage"
    readonly property string installer: "VELMORA-INSTALLER-0.4.0 ".repeat(2000)
    readonly property string notes: "Поправки и **по-бърз** старт.\n\nНова мярка: $E = mc^2$."

    UpdateDialog {
        id: dialog
    }

    // As the main window does.
    Connections {
        target: Updater
        function onUpdateAvailable() {
            dialog.open()
        }
    }

    function item(name) {
        return findChild(dialog.contentItem, name)
    }

    // The dialog grows and moves with what it shows: clicks wait for its
    // layout.
    function click(name) {
        waitForItemPolished(item("body"))
        waitForItemPolished(dialog.contentItem)
        mouseClick(item(name))
    }

    function manifest(sha, withNotes) {
        return "version=0.4.0\nfile=" + fileName + "\nsha256=" + sha + "\n"
               + (withNotes ? "notes:\n" + notes + "\n" : "")
    }

    // Serves a newer version and waits for the dialog that announces it.
    function announce(sha, withNotes) {
        loopback.serve(root + "manifest.txt", { status: 200, contentType: "text/plain",
                                                body: manifest(sha, withNotes) })
        Updater.check(true)
        tryCompare(dialog, "opened", true, 5000)
        compare(Updater.state, Updater.Available)
        waitForItemPolished(item("body"))
    }

    function serveInstaller(options) {
        loopback.serve(root + fileName, Object.assign({ status: 200, contentType: "application/octet-stream",
                                                        body: installer }, options))
    }

    function init() {
        loopback.reset()
        openedUrls.clear()
    }

    function cleanup() {
        Updater.later()
        dialog.close()
        tryCompare(dialog, "visible", false)
    }

    function test_1_announcement() {
        announce(loopback.sha256(installer), true)
        compare(dialog.width, 520)
        compare(item("currentVersion").text, "0.3.2")
        compare(item("newVersion").text, "0.4.0")
        verify(item("notes").visible)
        compare(item("notesText").source, notes)
        verify(!item("progress").visible)
        verify(!item("error").visible)
        verify(!item("saved").visible)
        // On this system nothing downloaded is opened, and the note says so.
        compare(Updater.opensInstaller, false)
        verify(item("installerNote").visible)
        verify(item("installerNote").text.indexOf("не го отваря") >= 0)
        compare(item("first").text, "По-късно")
        compare(item("second").text, "Инсталирай")
        verify(item("second").visible)
    }

    function test_emptyNotesTakeNoRoom() {
        announce(loopback.sha256(installer), false)
        verify(!item("notes").visible)
        compare(item("versions").y + item("versions").height + item("body").spacing, item("installerNote").y)
    }

    function test_escapeAndPressOutside() {
        announce(loopback.sha256(installer), true)
        mouseClick(testCase, 10, 10)
        verify(dialog.visible)
        keyClick(Qt.Key_Escape)
        tryCompare(dialog, "visible", false)
        compare(Updater.state, Updater.Available)
        compare(Updater.message, "")
    }

    function test_damagedDownloadIsRefusedAndRetried() {
        announce(loopback.sha256("a different installer"), true)
        serveInstaller({ delayMs: 300 })
        click("second")
        compare(dialog.busy, true)
        compare(item("progressText").text, "Свързване…")
        compare(item("fill").width, 0)
        verify(item("progress").visible)
        verify(!item("installerNote").visible)
        verify(!item("second").visible)
        compare(item("first").text, "Откажи")
        // Busy: neither Escape nor a press outside closes it.
        keyClick(Qt.Key_Escape)
        mouseClick(testCase, 10, 10)
        verify(dialog.visible)

        tryCompare(dialog, "failed", true, 5000)
        compare(item("error").text,
                "Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте отново по-късно.")
        compare(item("error").color, Theme.danger)
        verify(item("installerNote").visible)
        compare(item("second").text, "Опитай пак")
        compare(item("first").text, "По-късно")
        verify(!loopback.fileExists(loopback.updateFolder() + "/" + fileName))
        compare(openedUrls.urls.length, 0)

        serveInstaller({ stall: true })
        click("second")
        compare(item("progressText").text, "Свързване…")
        compare(item("fill").width, 0)
        tryVerify(() => loopback.requests(root + fileName) === 2, 5000)
    }

    function test_cancelDuringDownload() {
        announce(loopback.sha256(installer), true)
        serveInstaller({ stall: true })
        click("second")
        compare(dialog.busy, true)
        click("first")
        tryCompare(dialog, "visible", false)
        compare(Updater.state, Updater.Available)
        verify(!loopback.fileExists(loopback.updateFolder() + "/" + fileName))

        dialog.open()
        tryCompare(dialog, "opened", true)
        compare(item("second").text, "Инсталирай")
        compare(item("first").text, "По-късно")
    }

    function test_verifiedDownloadIsKeptAndShown() {
        announce(loopback.sha256(installer), true)
        serveInstaller({})
        click("second")
        tryCompare(dialog, "saved", true, 5000)
        const path = loopback.updateFolder() + "/" + fileName
        compare(Updater.savedPath, path)
        compare(loopback.fileSha256(path), loopback.sha256(installer))
        compare(item("savedPath").text, path)
        verify(item("saved").visible)
        verify(!item("installerNote").visible)
        verify(!item("progress").visible)
        // Nothing was opened, and the program goes on.
        compare(openedUrls.urls.length, 0)
        verify(dialog.visible)
        compare(item("first").text, "Затвори")
        compare(item("second").text, "Отвори папката")

        // The folder may be shown; the file itself is never handed out.
        click("second")
        compare(openedUrls.urls, [loopback.folderUrl(path)])

        click("first")
        tryCompare(dialog, "visible", false)
        compare(Updater.state, Updater.Available)
        verify(loopback.fileExists(path))
    }
}
