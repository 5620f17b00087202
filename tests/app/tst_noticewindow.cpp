#include "AppShellKit.h"
#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

// A new user whose files were damaged: the sessions list, the scripts and the
// API keys are kept aside, and the window says so under its title bar,
// naming each kept file, until the user closes the notice. Checked in this
// process (one process, so the script library is first read here) and by the
// app itself, whose captures are kept for people to look at.
class NoticeWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedFilesAreNoticedInTheWindow();
    void captureOfTheNotices_data();
    void captureOfTheNotices();
};

namespace {

using AppShellKit::near;
using AppShellKit::Variables;

const QColor warnBackground(0xFB, 0xF0, 0xDC);

bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The three files, each damaged as a crash or a careless edit leaves it.
void damage(const QString& dataDir)
{
    QVERIFY(write(dataDir + "/sessions.json", "{\"current\": \"x\", \"sessions\": [{\"id\": "));
    QVERIFY(write(dataDir + "/scripts.json", "{ счупен"));
    QVERIFY(write(dataDir + "/keys.dat", "не е JSON"));
}

QString keptName(const QString& dataDir, const QString& pattern)
{
    const QStringList kept = QDir(dataDir).entryList({pattern}, QDir::Files);
    return kept.size() == 1 ? kept.first() : QString();
}

} // namespace

void NoticeWindowTest::initTestCase()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
}

void NoticeWindowTest::damagedFilesAreNoticedInTheWindow()
{
    QString dataDir;
    AppShellKit::Shell shell(Variables{}, [&dataDir] {
        dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        damage(dataDir);
    });
    QVERIFY(shell.ready());

    const QString sessions = keptName(dataDir, "sessions.json.bad-*");
    const QString scripts = keptName(dataDir, "scripts.json.bad-*");
    const QString keys = keptName(dataDir, "keys.dat.damaged-*");
    QVERIFY(!sessions.isEmpty() && !scripts.isEmpty() && !keys.isEmpty());

    // One notice per file, each naming where the file is now.
    QQuickItem* bar = shell.item("notices");
    QVERIFY(bar);
    QList<QQuickItem*> notices = AppShellKit::itemsNamed("notice", bar);
    QCOMPARE(notices.size(), 3);
    const QStringList names{sessions, scripts, keys};
    for (int i = 0; i < 3; ++i) {
        const QString text = shell.item("noticeText", notices.at(i))->property("text").toString();
        QVERIFY2(text.contains(names.at(i)), qPrintable(text));
    }

    // Under the title bar, above the panes, across the window.
    const QRectF area = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
    QCOMPARE(area.top(), 46.0);
    QCOMPARE(area.width(), shell.window->width() * 1.0);
    QCOMPARE(shell.item("panes")->mapToScene(QPointF(0, 0)).y(), area.bottom());
    for (QQuickItem* notice : std::as_const(notices))
        QVERIFY(!shell.item("noticeText", notice)->property("truncated").toBool());

    // The narrowest, shortest window: the texts wrap, nothing leaves it.
    shell.window->resize(1000, 640);
    QTRY_COMPARE(bar->width(), 1000.0);
    QTest::qWait(50);
    for (QQuickItem* notice : std::as_const(notices)) {
        QQuickItem* text = shell.item("noticeText", notice);
        QQuickItem* close = shell.item("noticeClose", notice);
        QVERIFY(text->x() + text->width() <= close->x());
        QVERIFY(close->mapToScene(QPointF(close->width(), 0)).x() <= 1000);
        QVERIFY(notice->height() >= text->property("implicitHeight").toReal());
    }
    QVERIFY(shell.item("panes")->height() > 300);
    shell.grab().save(AppShellKit::capturesDir() + QStringLiteral("/notices-narrow.png"));

    // Closed, a notice goes and the panes take its room.
    const qreal before = bar->height();
    const qreal first = notices.first()->height();
    QQuickItem* close = shell.item("noticeClose", notices.first());
    QTest::mouseClick(shell.window, Qt::LeftButton, {},
                      close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint());
    QTRY_COMPARE(AppShellKit::itemsNamed("notice", bar).size(), 2);
    QTRY_COMPARE(bar->height(), before - first);
    QTRY_COMPARE(shell.item("panes")->mapToScene(QPointF(0, 0)).y(), 46 + before - first);
}

void NoticeWindowTest::captureOfTheNotices_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Variables>("variables");
    QTest::newRow("full size") << "notices" << Variables{{"QX_VIEW", "chat"}};
    QTest::newRow("short window") << "notices-short" << Variables{{"QX_VIEW", "chat"}, {"QX_HEIGHT", "640"}};
}

void NoticeWindowTest::captureOfTheNotices()
{
    QFETCH(QString, name);
    QFETCH(Variables, variables);
    const AppShellKit::AppRun run = AppShellKit::runApp(name, variables, damage);
    QVERIFY2(run.finished, "the app did not quit after the capture");
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QVERIFY2(!run.errors.contains("TypeError") && !run.errors.contains("ReferenceError"), run.errors.constData());

    // The notices' band starts right under the title bar and holds three
    // rows; looked at left of the icons, where only the band is drawn.
    const QImage& image = run.image;
    QVERIFY(!image.isNull());
    const int x = 8;
    QVERIFY2(near(image.pixelColor(x, 47), warnBackground), qPrintable(image.pixelColor(x, 47).name()));
    int band = 0;
    for (int y = 46; y < image.height(); ++y)
        band += near(image.pixelColor(x, y), warnBackground) ? 1 : 0;
    QVERIFY2(band >= 3 * 38, qPrintable(QString::number(band)));
}

QTEST_MAIN(NoticeWindowTest)
#include "tst_noticewindow.moc"
