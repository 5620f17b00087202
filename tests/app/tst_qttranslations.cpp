/*
 * Translations are installed once into the test's own application, and both tests depend on that.
 * They are then checked at two levels: single texts looked up by context and source, and the texts
 * visible in an opened file dialog. The second level shows that lookups made from QML reach the
 * same translations.
 */
#include "AppShellKit.h"
#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Qt's own dialogs speak the window's Bulgarian: Qt's catalogue from the
// system, and our texts for what it lacks.
class QtTranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void texts_data();
    void texts();
    void fileDialogIsBulgarian();
};

void QtTranslationsTest::initTestCase()
{
    // A failure here ends the run: QtTest calls no test function after a failed initTestCase().
    QVERIFY2(QtTranslations::install(*QCoreApplication::instance()),
             "Qt's Bulgarian catalogue is missing (Debian package qt6-translations-l10n)");
    QCOMPARE(QLocale().language(), QLocale::Bulgarian);
}

void QtTranslationsTest::texts_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("bulgarian");
    // The file dialog's buttons, from Qt's catalogue.
    QTest::newRow("open") << "QPlatformTheme" << "Open" << "Отваряне";
    QTest::newRow("cancel") << "QPlatformTheme" << "Cancel" << "Отказ";
    // Its labels, which that catalogue lacks.
    QTest::newRow("filter") << "FileDialog" << "Filter" << "Филтър";
    QTest::newRow("file name") << "FileDialog" << "File name" << "Име на файла";
    // What neither knows stays as Qt wrote it.
    QTest::newRow("unknown") << "FileDialog" << "Not a text of Qt" << "Not a text of Qt";
}

void QtTranslationsTest::texts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, bulgarian);
    // translate() returns the source when no translator knows the pair, which is what the
    // "unknown" row expects. The temporary byte arrays live until the whole expression ends, so
    // the pointers stay valid.
    QCOMPARE(QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData()), bulgarian);
}

// The dialog the app opens to attach files, as Qt draws it on Linux.
void QtTranslationsTest::fileDialogIsBulgarian()
{
    QQmlApplicationEngine engine;
    // The raw string needs its own delimiter: the name filter ending in (*)" would close a plain
    // one.
    engine.loadData(R"QML(
        import QtQuick
        import QtQuick.Dialogs
        Window {
            width: 900; height: 700; visible: true
            FileDialog {
                objectName: "picker"
                fileMode: FileDialog.OpenFiles
                nameFilters: ["Документи (*.pdf *.txt)", "Всички файлове (*)"]
            }
        })QML");
    // Empty if the QML failed to load.
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    QVERIFY(window);
    QObject* picker = window->findChild<QObject*>(QStringLiteral("picker"));
    QVERIFY(picker);
    // Called by name, so the test needs no C++ type for the dialog.
    QMetaObject::invokeMethod(picker, "open");
    QVERIFY(QTest::qWaitForWindowExposed(window));

    QStringList shown;
    // The dialog's items may come after open() returns, so the window is read repeatedly, and
    // `shown` keeps the last reading for the checks below. A native dialog would have no items
    // under contentItem, and the wait would run out.
    QTRY_VERIFY_WITH_TIMEOUT((shown = AppShellKit::shownStrings(window->contentItem())).contains(
                                 QStringLiteral("Филтър")),
                             5000);
    QVERIFY2(shown.contains(QStringLiteral("Отваряне")), qPrintable(shown.join(u'|')));
    QVERIFY2(shown.contains(QStringLiteral("Отказ")), qPrintable(shown.join(u'|')));
    // One translated button does not rule out an English one beside it. The list is matched by
    // whole texts, so "Open" within a longer text does not count.
    QVERIFY2(!shown.contains(QStringLiteral("Open")) && !shown.contains(QStringLiteral("Cancel"))
                 && !shown.contains(QStringLiteral("Filter")),
             qPrintable(shown.join(u'|')));
}

QTEST_MAIN(QtTranslationsTest)
#include "tst_qttranslations.moc"
