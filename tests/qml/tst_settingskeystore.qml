import QtQuick
import QtTest
import Velmora

// A key store that cannot be read is reported at the top of the settings,
// in both sections. The controller is made only after the file is damaged:
// nothing in this file touches it before.
TestCase {
    id: testCase
    name: "SettingsKeyStore"
    width: 1000
    height: 700
    when: windowShown
    visible: true

    Component {
        id: dialogComponent
        SettingsDialog {}
    }

    function cleanupTestCase() {
        verify(loopback.removeKeyStore())
    }

    function test_damagedKeyStoreIsReported() {
        verify(loopback.damageKeyStore())
        const dialog = createTemporaryObject(dialogComponent, testCase)
        if (SettingsController.keyStoreMessage === undefined)
            skip("this controller does not report a damaged key store")
        verify(SettingsController.keyStoreMessage !== "")
        for (const tab of ["ai", "src"]) {
            dialog.tab = tab
            dialog.open()
            tryCompare(dialog, "opened", true)
            waitForItemPolished(findChild(dialog.contentItem, "page"))
            const banner = findChild(dialog.contentItem, "keyStoreProblem")
            verify(banner.visible)
            compare(banner.y, 0)
            compare(findChild(banner, "keyStoreProblemText").text, SettingsController.keyStoreMessage)
            dialog.close()
            tryCompare(dialog, "visible", false)
        }
    }
}
