/*
 * Checks what start-up depends on: the bundled fonts, the settings taken from environment
 * variables, and a complete run of the built executable that ends in a saved picture. The font
 * tests register faces in this process and measure or paint with them; the settings tests set
 * variables and call the reading functions directly. The last test starts the program through
 * AppShellKit from three different places and judges its exit code, error output and pixels. Fonts
 * registered by one test stay in the process-wide font database for the tests after it.
 */
#include "AppShellKit.h"
#include "app/AutomationHooks.h"
#include "app/Startup.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Start-up steps and the executable itself, run offscreen.
class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fontsLoadWithTheirFamilies_data();
    void fontsLoadWithTheirFamilies();
    void iconLigatureDrawsAGlyph();
    void tabularFacesHaveFiguresOfOneWidth_data();
    void tabularFacesHaveFiguresOfOneWidth();
    void initialProperties_data();
    void initialProperties();
    void captureDelay_data();
    void captureDelay();
    void screenshotWritesWindowAndExits_data();
    void screenshotWritesWindowAndExits();
};

// A failure here stops the whole test run, so a changed font list is reported before the tests
// that rely on it. Only the count and the two ends are pinned; the order in between is covered by
// the family table of the next test.
void StartupTest::initTestCase()
{
    // The app's resources live in the executable; tests read the same files
    // from the source tree.
    QCOMPARE(Startup::fontResources().size(), 13);
    QCOMPARE(Startup::fontResources().first(),
             QString(":/qt/qml/Velmora/resources/fonts/Onest-Regular.ttf"));
    QCOMPARE(Startup::fontResources().last(),
             QString(":/qt/qml/Velmora/resources/fonts/LatinModernMath.otf"));
}

void StartupTest::fontsLoadWithTheirFamilies_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("family");
    const QString dir = QStringLiteral(VELMORA_SOURCE_DIR "/resources/fonts/");
    const QStringList resources = Startup::fontResources();
    // Paired with the resources by position: entries 0 to 3 are the interface font, 4 to 6 the
    // monospaced one, 7 the icons, 8 to 11 the tabular faces and 12 the formula font. A font added
    // to the list needs its family at the same index here.
    const QStringList families = {"Onest", "Onest", "Onest", "Onest",
                                  "JetBrains Mono", "JetBrains Mono", "JetBrains Mono",
                                  "Material Symbols Rounded",
                                  "Onest Tabular", "Onest Tabular", "Onest Tabular", "Onest Tabular",
                                  "Latin Modern Math"};
    // A mismatch returns from this function, so the loop below cannot index past the end of the
    // families.
    QCOMPARE(resources.size(), families.size());
    for (int i = 0; i < resources.size(); ++i) {
        // Takes what follows the last slash: ":/qt/qml/Velmora/resources/fonts/Onest-Regular.ttf"
        // gives "Onest-Regular.ttf", which is then looked up in the source folder.
        const QString name = resources[i].section(u'/', -1);
        // The app's own faces live in the executable, the generated ones in
        // the library.
        const QString file = resources[i].startsWith(QStringLiteral(":/fonts/"))
                                 ? resources[i] : dir + name;
        QTest::newRow(qPrintable(name)) << file << families[i];
    }
}

void StartupTest::fontsLoadWithTheirFamilies()
{
    QFETCH(QString, file);
    QFETCH(QString, family);
    // The id is -1 when the file is missing or is not a usable font, and the family query needs a
    // valid id, so it is checked first.
    const int id = QFontDatabase::addApplicationFont(file);
    QVERIFY2(id >= 0, qPrintable(file));
    QVERIFY(QFontDatabase::applicationFontFamilies(id).contains(family));
}

void StartupTest::iconLigatureDrawsAGlyph()
{
    QVERIFY(QFontDatabase::addApplicationFont(
                QStringLiteral(VELMORA_SOURCE_DIR "/resources/fonts/MaterialSymbolsRounded.ttf")) >= 0);
    QFont icons(QStringLiteral("Material Symbols Rounded"));
    icons.setPixelSize(48);
    // Qt replaces an unknown family with another font without an error. QFontInfo names the font
    // really used, so a substitute is caught before its widths are measured.
    QCOMPARE(QFontInfo(icons).family(), QString("Material Symbols Rounded"));
    // The ligature turns the six letters into one square icon glyph.
    const QFontMetricsF metrics(icons);
    const qreal width = metrics.horizontalAdvance(QStringLiteral("search"));
    // One glyph is one em wide, 48 at this pixel size, so widths between 46 and 50 pass. Letters
    // drawn one by one would not add up to a single em.
    QVERIFY2(qAbs(width - 48) < 2, qPrintable(QString::number(width)));

    QImage image(64, 64, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; without the fill the count of dark ones would mean
    // nothing.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(icons);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("search"));
    painter.end();
    int dark = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    // The width alone could come from a blank glyph, so ink is counted too: more than 100 of the
    // 4096 pixels must be darker than mid-grey. Faint edge pixels are left out.
    QVERIFY2(dark > 100, qPrintable(QString::number(dark)));
}

// The face name completes the font's file name, and the weight is what font matching must then
// return for it.
void StartupTest::tabularFacesHaveFiguresOfOneWidth_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<int>("weight");
    QTest::newRow("Regular") << "Regular" << 400;
    QTest::newRow("Medium") << "Medium" << 500;
    QTest::newRow("SemiBold") << "SemiBold" << 600;
    QTest::newRow("Bold") << "Bold" << 700;
}

void StartupTest::tabularFacesHaveFiguresOfOneWidth()
{
    QFETCH(QString, face);
    QFETCH(int, weight);
    QVERIFY(QFontDatabase::addApplicationFont(":/fonts/OnestTabular-" + face + ".ttf") >= 0);
    QVERIFY(QFontDatabase::addApplicationFont(
                QStringLiteral(VELMORA_SOURCE_DIR "/resources/fonts/Onest-") + face + ".ttf") >= 0);
    QFont tabular(QStringLiteral("Onest Tabular"));
    tabular.setPixelSize(40);
    tabular.setWeight(QFont::Weight(weight));
    QCOMPARE(QFontInfo(tabular).family(), QString("Onest Tabular"));
    // Matching falls back to the nearest weight when the exact one is absent. Asking for 600 and
    // getting 600 shows that the widths below belong to the intended face.
    QCOMPARE(QFontInfo(tabular).weight(), weight);
    const QFontMetricsF metrics(tabular);
    // Zero is the reference: nine digits equal to it make all ten equal to each other.
    const qreal zero = metrics.horizontalAdvance(u'0');
    for (QChar digit : QStringLiteral("123456789"))
        QCOMPARE(metrics.horizontalAdvance(digit), zero);
    // The interface font keeps its proportional figures; letters are alike.
    QFont plain(QStringLiteral("Onest"));
    plain.setPixelSize(40);
    plain.setWeight(QFont::Weight(weight));
    const QFontMetricsF plainMetrics(plain);
    // The counter-check: with "1" narrower than "0" here, the equal widths above are a property of
    // the tabular font and not of figures in general.
    QVERIFY(plainMetrics.horizontalAdvance(u'1') < plainMetrics.horizontalAdvance(u'0'));
    QCOMPARE(metrics.horizontalAdvance(QStringLiteral("Жж")),
             plainMetrics.horizontalAdvance(QStringLiteral("Жж")));
}

void StartupTest::initialProperties_data()
{
    QTest::addColumn<QByteArray>("view");     // "-" means unset
    QTest::addColumn<QByteArray>("height");
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("none") << QByteArray("-") << QByteArray("-") << QVariantMap{};
    QTest::newRow("view and height") << QByteArray("script") << QByteArray("700")
                                     << QVariantMap{{"view", "script"}, {"height", 700}};
    QTest::newRow("empty view passes nothing") << QByteArray("") << QByteArray("-") << QVariantMap{};
    QTest::newRow("empty height is 0") << QByteArray("-") << QByteArray("")
                                       << QVariantMap{{"height", 0}};
    QTest::newRow("height not a number") << QByteArray("-") << QByteArray("tall")
                                         << QVariantMap{{"height", 0}};
}

void StartupTest::initialProperties()
{
    QFETCH(QByteArray, view);
    QFETCH(QByteArray, height);
    QFETCH(QVariantMap, expected);
    // Both variables are set or unset on each row, so neither the caller's environment nor an
    // earlier row can decide the result.
    TempHome home;
    if (view == "-") home.unsetEnv("QX_VIEW"); else home.setEnv("QX_VIEW", view);
    if (height == "-") home.unsetEnv("QX_HEIGHT"); else home.setEnv("QX_HEIGHT", height);
    QCOMPARE(Startup::initialProperties(), expected);
}

void StartupTest::captureDelay_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");
    // A null array stands for an unset variable. The test tells it apart with isNull(), which is
    // false for the "0" of the next row.
    QTest::newRow("unset") << QByteArray() << 1500;
    QTest::newRow("zero") << QByteArray("0") << 1500;
    QTest::newRow("negative") << QByteArray("-5") << 1500;
    QTest::newRow("not a number") << QByteArray("soon") << 1500;
    QTest::newRow("given") << QByteArray("250") << 250;
}

void StartupTest::captureDelay()
{
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    TempHome home;
    if (value.isNull()) home.unsetEnv("QX_SCREENSHOT_DELAY"); else home.setEnv("QX_SCREENSHOT_DELAY", value);
    QCOMPARE(AutomationHooks::captureDelayMs(), expected);
}

void StartupTest::screenshotWritesWindowAndExits_data()
{
    // The place picks the branch that prepares the executable and also ends the capture's name, as
    // in "startup-copy".
    QTest::addColumn<QString>("place");
    QTest::newRow("build folder") << "build";
    // Nothing beside the binary: the QML module, fonts, icon, scenario and
    // scripts must all come from its resources.
    QTest::newRow("copied to an empty folder") << "copy";
    QTest::newRow("installed under a prefix") << "install";
}

void StartupTest::screenshotWritesWindowAndExits()
{
    QFETCH(QString, place);
    TempHome home;
    const QString built = QStringLiteral(VELMORA_BINARY_DIR "/velmora");
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    // A new folder for the program to run in, so files of the build or source tree cannot be found
    // through relative paths.
    const QString workDir = home.filePath("work");
    QVERIFY(QDir().mkpath(workDir));

    QString velmora = built;
    if (place == "copy") {
        velmora = elsewhere.filePath("velmora");
        QVERIFY(QFile::copy(built, velmora));
    } else if (place == "install") {
        QProcess install;
        install.start(QStringLiteral(VELMORA_CMAKE_COMMAND),
                      {"--install", QStringLiteral(VELMORA_BINARY_DIR), "--prefix", elsewhere.path()});
        // False both when the command cannot start and when it takes longer than a minute; the
        // exit code is read only after this.
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
        velmora = elsewhere.filePath("bin/velmora");
        QVERIFY(QFileInfo::exists(elsewhere.filePath("share/doc/Velmora/fonts/LICENSE-Onest.txt")));
    }
    // Covers all three places: a build without the program, a copy that lost its permissions and
    // an install that put it elsewhere stop here rather than as an unclear failed run.
    QVERIFY(QFileInfo(velmora).isExecutable());

    const AppShellKit::AppRun capture =
        AppShellKit::runApp(QStringLiteral("startup-") + place, {}, {}, velmora, workDir);
    // The order matters: an exit code says something only for a process that ended, and ended
    // normally.
    QVERIFY2(capture.finished, "velmora did not quit after the capture");
    QCOMPARE(capture.status, QProcess::NormalExit);
    QVERIFY2(capture.exitCode == 0, capture.errors.constData());
    // Fonts, scenario and scripts came from the resources.
    for (const char* warning : {"Font not loaded", "scenario.json", "Скриптовете не се заредиха"})
        QVERIFY2(!capture.errors.contains(warning), capture.errors.constData());
    QVERIFY(!capture.image.isNull());
    // Also guarantees that both points sampled below lie inside the image; 897 is the third row
    // from the bottom of 900.
    QCOMPARE(capture.image.size(), QSize(1440, 900));
    // The window the module draws: its title bar and status bar.
    QCOMPARE(capture.image.pixelColor(600, 3), QColor(0x2B, 0x57, 0x97));
    // Colours are compared exactly, so a sampled point has to stay on plain background, clear of
    // text and smoothed edges.
    QCOMPARE(capture.image.pixelColor(800, 897), QColor(0x2E, 0x32, 0x38));
}

// Fonts and painting need a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
