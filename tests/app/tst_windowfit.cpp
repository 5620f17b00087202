#include "AppShellKit.h"
#include "app/Startup.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

// The main window at 1.5× on screens smaller than its designed minimum: it
// opens within the screen, and an opened panel, with its × and the window's,
// stays inside the window.
class WindowFitTest : public QObject
{
    Q_OBJECT

public:
    static void initMain();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensWithinItsScreen();
    void panelsFitTheWindow_data();
    void panelsFitTheWindow();
};

namespace {

using AppShellKit::Shell;
using AppShellKit::Variables;

QString screensFile()
{
    return QDir::temp().filePath(QStringLiteral("velmora-screens-%1.json").arg(QCoreApplication::applicationPid()));
}

// Three screens side by side, in pixels: a 1440 × 900 laptop (960 × 600 at
// 1.5×), a 1920 × 1200 one (1280 × 800) and a 1200 × 800 one (800 × 533).
const char* const screens = R"({"screens": [
  {"name": "laptop", "x": 0, "y": 0, "width": 1440, "height": 900, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "large", "x": 1440, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
  {"name": "small", "x": 3360, "y": 0, "width": 1200, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
]})";

QRectF sceneBox(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The item stands whole inside the window, across.
void checkInside(QQuickWindow* window, QQuickItem* item, const char* what)
{
    QVERIFY2(item && item->isVisible(), what);
    const QRectF box = sceneBox(item);
    QVERIFY2(box.left() >= -0.5 && box.right() <= window->width() + 0.5,
             qPrintable(QStringLiteral("%1 at %2..%3 in a window %4 wide")
                            .arg(what)
                            .arg(box.left())
                            .arg(box.right())
                            .arg(window->width())));
}

} // namespace

void WindowFitTest::initMain()
{
    QFile file(screensFile());
    if (file.open(QIODevice::WriteOnly))
        file.write(screens);
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screensFile().toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "1.5");
}

void WindowFitTest::initTestCase()
{
    QCOMPARE(QGuiApplication::screens().size(), 3);
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
}

void WindowFitTest::cleanupTestCase()
{
    QFile::remove(screensFile());
}

// On the laptop the window takes the screen's room instead of 1440 × 900
// with a minimum of 1000 × 640; moved to the large screen, its minimum is the
// designed one again.
void WindowFitTest::opensWithinItsScreen()
{
    Shell shell(Variables{});
    QVERIFY(shell.ready());
    QQuickWindow* window = shell.window;
    const QRect room = window->screen()->availableGeometry();
    QCOMPARE(room.size(), QSize(960, 600));
    QVERIFY2(room.contains(window->geometry()), qPrintable(QStringLiteral("%1×%2 at %3,%4")
                                                                 .arg(window->width())
                                                                 .arg(window->height())
                                                                 .arg(window->x())
                                                                 .arg(window->y())));
    QCOMPARE(window->minimumSize(), QSize(960, 600));
    checkInside(window, shell.item("closeButton"), "the window's ×");

    window->setScreen(QGuiApplication::screens().at(1));
    QTRY_COMPARE(window->minimumSize(), QSize(1000, 640));
}

void WindowFitTest::panelsFitTheWindow_data()
{
    QTest::addColumn<int>("screen");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("view");
    QTest::addColumn<bool>("sessionsOpen");
    for (const QByteArray& view : {QByteArray("detail"), QByteArray("chat")}) {
        QTest::addRow("%s, laptop", view.constData()) << 0 << QSize() << view << false;
        QTest::addRow("%s, 1024×640", view.constData()) << 1 << QSize(1024, 640) << view << false;
        QTest::addRow("%s, 1024×640, sessions open", view.constData()) << 1 << QSize(1024, 640) << view << true;
        QTest::addRow("%s, small screen, sessions open", view.constData()) << 2 << QSize() << view << true;
    }
}

void WindowFitTest::panelsFitTheWindow()
{
    QFETCH(int, screen);
    QFETCH(QSize, size);
    QFETCH(QByteArray, view);
    QFETCH(bool, sessionsOpen);
    Shell shell(Variables{});
    QVERIFY(shell.ready());
    QQuickWindow* window = shell.window;
    window->setScreen(QGuiApplication::screens().at(screen));
    if (size.isValid())
        window->resize(size);
    QTRY_VERIFY(window->screen()->availableGeometry().contains(window->geometry()));
    // Opened on a window laid out at its size: offscreen at 1.5×, a panel
    // opened in the first frame keeps a width of its first layout.
    QTest::qWait(100);
    if (view == "chat")
        window->setProperty("view", "chat");
    else
        QMetaObject::invokeMethod(window, "toDiagram", Q_ARG(QVariant, QStringLiteral("gen")));
    // The user opens the sessions panel beside the opened panel.
    if (sessionsOpen) {
        window->setProperty("userToggledLeft", true);
        window->setProperty("leftOpen", true);
    }
    QTest::qWait(200);
    checkInside(window, shell.item("closeButton"), "the window's ×");
    checkInside(window, shell.item("maximizeButton"), "the window's maximize button");
    if (sessionsOpen)
        checkInside(window, shell.item("sessions"), "the sessions panel");
    if (view == "detail") {
        QTRY_VERIFY(shell.item("detail"));
        QQuickItem* detail = shell.item("detail");
        checkInside(window, detail, "the detail panel");
        checkInside(window, shell.item("close", detail), "the detail panel's ×");
        checkInside(window, shell.item("follow", detail), "the detail panel's follow button");
        QVERIFY(shell.item("diagram")->width() >= 200);
    } else {
        QTRY_VERIFY(shell.item("results") && shell.item("chat"));
        checkInside(window, shell.item("results"), "the results panel");
        QVERIFY(shell.item("chat")->width() >= 200);
    }
}

QTEST_MAIN(WindowFitTest)
#include "tst_windowfit.moc"
