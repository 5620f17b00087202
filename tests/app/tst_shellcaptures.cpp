#include "AppShellKit.h"
#include "app/scripts/ScriptStore.h"
#include "app/Startup.h"
#include "app/models/AreaModels.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>

#include <cmath>

// The main window as the automation hooks leave it: the default view, the
// methods menu, the delete confirmation and both settings pages. Each state
// is made twice: by the app itself (its capture is probed for the shell's
// colours and kept under the build folder's "captures" for people to look
// at), and in this process, where the texts shown are read from the items.
class ShellCapturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void captureByTheApp_data();
    void captureByTheApp();
    void defaultWindow();
    void methodsMenu();
    void askDelete();
    void settingsPages_data();
    void settingsPages();
    void dialogsOpenThroughHooks_data();
    void dialogsOpenThroughHooks();
    void narrowWindowWithSessions_data();
    void narrowWindowWithSessions();
    void longTitleAndItsDeletion_data();
    void longTitleAndItsDeletion();
    void versionDividerIsWhole_data();
    void versionDividerIsWhole();
};

namespace {

using AppShellKit::capturesDir;
using AppShellKit::near;
using AppShellKit::Shell;
using AppShellKit::Variables;

const QColor titleBarColour(0x2B, 0x57, 0x97);
const QColor statusBarColour(0x2E, 0x32, 0x38);

QString describe(QColor c)
{
    return c.name();
}

} // namespace

void ShellCapturesTest::initTestCase()
{
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
}

void ShellCapturesTest::captureByTheApp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<bool>("dimmed");
    QTest::newRow("default") << "default" << Variables{} << false;
    QTest::newRow("methods menu") << "methods-menu" << Variables{{"QX_METHODS_MENU", ""}} << false;
    QTest::newRow("ask delete") << "ask-delete" << Variables{{"QX_ASK_DELETE", ""}} << true;
    QTest::newRow("settings ai") << "settings-ai" << Variables{{"QX_SETTINGS", "ai"}} << true;
    QTest::newRow("settings src") << "settings-src" << Variables{{"QX_SETTINGS", "src"}} << true;
    QTest::newRow("chat") << "chat" << Variables{{"QX_VIEW", "chat"}} << false;
    QTest::newRow("new research") << "new-research" << Variables{{"QX_NEW_RESEARCH", ""}} << true;
    QTest::newRow("overview") << "overview" << Variables{{"QX_OPEN_HYP", "overview"}} << true;
    QTest::newRow("minimum size") << "minimum" << Variables{{"QX_HEIGHT", "640"}} << false;
}

// The app run as automation runs it: it writes its capture and exits with 0;
// the title bar and the status bar have their colours and heights.
void ShellCapturesTest::captureByTheApp()
{
    QFETCH(QString, name);
    QFETCH(Variables, variables);
    QFETCH(bool, dimmed);
    const AppShellKit::AppRun run = AppShellKit::runApp(name, variables);
    QVERIFY2(run.finished, "the app did not quit after the capture");
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    QVERIFY2(!run.errors.contains("has no function"), run.errors.constData());
    QVERIFY2(!run.errors.contains("TypeError") && !run.errors.contains("ReferenceError"), run.errors.constData());

    const QImage& image = run.image;
    QVERIFY(!image.isNull());
    const int height = name == QLatin1String("minimum") ? 640 : 900;
    QCOMPARE(image.size(), QSize(1440, height));
    // Below the title bar's rounded corner, away from its texts and buttons.
    const int x = 180;
    const QColor bar = image.pixelColor(x, 45);
    const QColor under = image.pixelColor(x, 47);
    const QColor status = image.pixelColor(x, height - 29);
    const QColor above = image.pixelColor(x, height - 31);
    if (!dimmed) {
        QVERIFY2(near(bar, titleBarColour), qPrintable(describe(bar)));
        QVERIFY2(near(image.pixelColor(x, 1), titleBarColour), "the title bar does not reach the top");
        QVERIFY2(near(status, statusBarColour), qPrintable(describe(status)));
        QVERIFY2(near(image.pixelColor(720, height - 1), statusBarColour), "the status bar does not reach the bottom");
    } else {
        // A modal dialog dims the whole window, title and status bar alike.
        QVERIFY2(bar.lightness() < titleBarColour.lightness() - 10, qPrintable(describe(bar)));
        QVERIFY2(status.lightness() < statusBarColour.lightness(), qPrintable(describe(status)));
    }
    QVERIFY2(!near(under, bar, 10), qPrintable(describe(under)));
    QVERIFY2(!near(above, status, 10), qPrintable(describe(above)));
    // The corners are rounded: the bars leave the outermost pixel unpainted.
    if (!dimmed) {
        QVERIFY2(!near(image.pixelColor(0, 0), titleBarColour, 40), qPrintable(describe(image.pixelColor(0, 0))));
        QVERIFY2(!near(image.pixelColor(1439, height - 1), statusBarColour, 20),
                 qPrintable(describe(image.pixelColor(1439, height - 1))));
    }
}

void ShellCapturesTest::defaultWindow()
{
    Shell shell(Variables{});
    QVERIFY(shell.ready());
    QCOMPARE(shell.window->property("view").toString(), QString("diagram"));
    QQuickItem* bar = shell.item("titleBar");
    QVERIFY(bar);
    QCOMPARE(bar->height(), 46.0);
    QCOMPARE(shell.item("statusBar")->height(), 30.0);

    const QStringList texts = shell.shownStrings();
    QVERIFY(texts.contains("Velmora"));
    QVERIFY(texts.contains("QX"));
    const QString title = shell.controller()->sessionTitle();
    QVERIFY(!title.isEmpty());
    QQuickItem* titleText = shell.item("title");
    QCOMPARE(titleText->property("text").toString(), title);
    QVERIFY2(!titleText->property("truncated").toBool(), "the session title is cut at 1440 px");

    // "Схема" is on: white with the accent's text, the others not.
    QQuickItem* diagram = shell.item("view_diagram");
    QVERIFY(diagram->property("on").toBool());
    QVERIFY(!shell.item("view_chat")->property("on").toBool());
    QImage image = shell.grab();
    const QPointF inside = diagram->mapToScene(QPointF(4, diagram->height() / 2));
    QCOMPARE(image.pixelColor(inside.toPoint()), QColor(Qt::white));
    const QPointF chatInside = shell.item("view_chat")->mapToScene(QPointF(4, 14));
    QVERIFY(!near(image.pixelColor(chatInside.toPoint()), Qt::white, 40));

    // The status bar shows the run's label and its usage, whole.
    QQuickItem* label = shell.item("stateLabel");
    QCOMPARE(label->property("text").toString(), shell.controller()->runLabel());
    // A first start shows the demo playing (its label comes with the session views).
    if (!shell.controller()->runLabel().isEmpty())
        QCOMPARE(label->property("text").toString(), QString("Работи"));
    QQuickItem* usage = shell.item("usageText");
    QVERIFY(usage->property("text").toString().startsWith(shell.controller()->usageText()));
    QVERIFY(!usage->property("truncated").toBool());
    QQuickItem* status = shell.item("statusText");
    QVERIFY(status->mapToScene(QPointF(status->width(), 0)).x() + 24 <= usage->mapToScene(QPointF()).x() + 0.5);
    // Icons are glyphs of the icon font, not letters.
    QImage icons = image.copy(shell.item("settingsButton")->mapRectToScene(
                                  QRectF(0, 0, 36, 32)).toRect());
    int light = 0;
    for (int y = 0; y < icons.height(); ++y)
        for (int x = 0; x < icons.width(); ++x)
            light += icons.pixelColor(x, y).lightness() > 200;
    QVERIFY2(light > 20 && light < 300, qPrintable(QString::number(light)));
}

void ShellCapturesTest::methodsMenu()
{
    Shell shell(Variables{{"QX_METHODS_MENU", ""}});
    QVERIFY(shell.ready());
    QObject* menu = shell.window->findChild<QObject*>("methods");
    QVERIFY(menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    const QStringList texts = shell.shownStrings();
    for (const char* row : {"AI co-scientist", "вградените агенти", "Нов скрипт", "Библиотеки със скриптове"})
        QVERIFY2(texts.contains(QString::fromUtf8(row)), row);
    // A heading for each script library.
    auto* scripts = shell.engine.singletonInstance<ScriptStore*>(qmlTypeId("Velmora", 1, 0, "ScriptStore"));
    QVERIFY(scripts);
    const QVariantList blocks = scripts->methods();
    QVERIFY(!blocks.isEmpty());
    for (const QVariant& block : blocks) {
        const QString name = block.toMap().value("name").toString();
        QVERIFY2(texts.contains(name.toUpper()), qPrintable(name));
    }
    // The menu is 300 wide under the split button, within the window.
    QCOMPARE(menu->property("width").toReal(), 300.0);
    auto* frame = qobject_cast<QQuickItem*>(menu->property("contentItem").value<QObject*>());
    QVERIFY(frame);
    QCOMPARE(frame->mapToItem(shell.item("sessions"), QPointF()).y() - menu->property("topPadding").toReal(), 54.0);
}

void ShellCapturesTest::askDelete()
{
    Shell shell(Variables{{"QX_ASK_DELETE", ""}});
    QVERIFY(shell.ready());
    QObject* confirm = shell.window->findChild<QObject*>("confirm");
    QVERIFY(confirm);
    QTRY_VERIFY(confirm->property("opened").toBool());
    const QString title = shell.controller()->sessionTitle();
    QCOMPARE(confirm->property("sessionId").toString(), shell.controller()->sessionId());
    QCOMPARE(confirm->property("sessionTitle").toString(), title);
    const QStringList texts = shell.shownStrings();
    QVERIFY(texts.contains("Изтриване на изследването"));
    QVERIFY(texts.contains("Отказ"));
    QVERIFY(texts.contains("Изтрий"));
    QVERIFY(!texts.filter("„" + title + "“ ще бъде изтрито").isEmpty());
    auto* box = qobject_cast<QQuickItem*>(confirm->property("contentItem").value<QObject*>());
    QVERIFY(box);
    for (QQuickItem* text : shell.shownTexts()) {
        if (box->isAncestorOf(text))
            QVERIFY2(!text->property("truncated").toBool(), qPrintable(text->property("text").toString()));
    }
}

void ShellCapturesTest::settingsPages_data()
{
    QTest::addColumn<QByteArray>("tab");
    QTest::addColumn<QString>("page");
    QTest::newRow("ai") << QByteArray("ai") << "Езикови модели";
    QTest::newRow("src") << QByteArray("src") << "Източници";
}

void ShellCapturesTest::settingsPages()
{
    QFETCH(QByteArray, tab);
    QFETCH(QString, page);
    Shell shell(Variables{{"QX_SETTINGS", tab}});
    QVERIFY(shell.ready());
    QObject* settings = shell.window->findChild<QObject*>("settings");
    QVERIFY(settings);
    QTRY_VERIFY(settings->property("opened").toBool());
    QCOMPARE(settings->property("tab").toByteArray(), tab);
    QCOMPARE(settings->property("width").toReal(), 860.0);
    const QStringList texts = shell.shownStrings();
    QVERIFY2(texts.contains("Настройки"), qPrintable(texts.join(" | ")));
    QVERIFY(texts.contains(page));
    QVERIFY2(!texts.filter("0 от 6 ключа валидни").isEmpty(), qPrintable(texts.join(" | ")));
}

void ShellCapturesTest::dialogsOpenThroughHooks_data()
{
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QByteArray>("dialog");
    QTest::addColumn<QString>("scriptId");
    QTest::newRow("new research, built-in") << Variables{{"QX_NEW_RESEARCH", ""}} << QByteArray("newResearch") << "";
    QTest::newRow("new research, a script") << Variables{{"QX_NEW_RESEARCH", ""}, {"QX_NEW_METHOD", "scimon"}}
                                            << QByteArray("newResearch") << "scimon";
    QTest::newRow("overview") << Variables{{"QX_OPEN_HYP", "overview"}} << QByteArray("reader") << "";
}

// The dialogs of other views open through the window's root functions.
void ShellCapturesTest::dialogsOpenThroughHooks()
{
    QFETCH(Variables, variables);
    QFETCH(QByteArray, dialog);
    QFETCH(QString, scriptId);
    Shell shell(variables);
    QVERIFY(shell.ready());
    // Made when first opened, which the reader is only after a while.
    QObject* popup = nullptr;
    QTRY_VERIFY((popup = shell.window->findChild<QObject*>(dialog.constData())));
    QTRY_VERIFY(popup->property("opened").toBool());
    if (dialog == "newResearch")
        QCOMPARE(popup->property("scriptId").toString(), scriptId);
}

void ShellCapturesTest::narrowWindowWithSessions_data()
{
    QTest::addColumn<QString>("view");
    QTest::newRow("chat") << "chat";
    QTest::newRow("diagram") << "diagram";
    QTest::newRow("script") << "script";
}

// The smallest window with the sessions panel opened by the user and a list
// of sessions as the controller groups them: nothing is cut or overlaps.
void ShellCapturesTest::narrowWindowWithSessions()
{
    QFETCH(QString, view);
    Shell shell(Variables{});
    QVERIFY(shell.ready());
    shell.window->setWidth(1000);
    shell.window->setHeight(640);
    QTRY_COMPARE(shell.window->width(), 1000);
    QTRY_VERIFY(!shell.window->property("leftOpen").toBool()); // closed by the narrowing
    QQuickItem* toggle = shell.item("sessionsToggle");
    QTest::mouseClick(shell.window, Qt::LeftButton, {}, toggle->mapToScene(QPointF(18, 16)).toPoint());
    QVERIFY(shell.window->property("leftOpen").toBool());
    shell.window->setProperty("view", view);
    shell.window->setProperty("rightOpen", true);

    const auto heading = [](const char* label) { return SessionRow{.heading = QString::fromUtf8(label)}; };
    const auto item = [](const char* id, const char* title, const char* status, const char* state, const char* time,
                         bool current) {
        return SessionRow{.sessionId = QString::fromUtf8(id),
                          .title = QString::fromUtf8(title),
                          .status = QString::fromUtf8(status),
                          .state = QString::fromUtf8(state),
                          .time = QString::fromUtf8(time),
                          .current = current};
    };
    auto* rows = new SessionRowsModel(shell.window);
    rows->sync({heading("Днес"),
                item("s1", "Закъснения при доставката на бетон", "Работи", "running", "14:05", true),
                item("s2", "Влияние на времето върху графика на кофражните работи", "Чака параметри", "waiting",
                     "09:12", false),
                heading("Вчера"),
                item("s3", "Риск от преразход", "Грешка", "error", "ср", false),
                heading("Тази седмица"),
                item("s4", "Подбор на подизпълнители", "Спряно", "paused", "пн", false),
                heading("По-рано"),
                item("demo", "ПСОВ – закъснения в строителния график", "Чака преглед", "review", "03.12", false)});
    shell.item("sessions")->setProperty("sessionRows", QVariant::fromValue<QObject*>(rows));
    QTest::qWait(50); // one frame for the layout
    const QImage image = shell.grab();
    QVERIFY(image.save(capturesDir() + QStringLiteral("/narrow-") + view + QStringLiteral(".png")));

    QQuickItem* panel = shell.item("sessions");
    QCOMPARE(panel->width(), 232.0);
    // The shell's own texts; the views in the middle have rules of their own.
    const QList<QQuickItem*> shellParts{panel, shell.item("titleBar"), shell.item("statusBar")};
    for (QQuickItem* text : shell.shownTexts()) {
        const QString shown = text->property("text").toString();
        if (text->objectName() == QLatin1String("statusText") || text->objectName() == QLatin1String("title"))
            continue; // these two elide by design
        if (std::none_of(shellParts.begin(), shellParts.end(), [text](QQuickItem* part) { return part->isAncestorOf(text); }))
            continue;
        QVERIFY2(!text->property("truncated").toBool(), qPrintable(shown));
        const QRectF box = text->mapRectToScene(
            QRectF(0, 0, std::min(text->width(), text->property("contentWidth").toReal()), text->height()));
        QVERIFY2(box.right() <= 1000.5, qPrintable(shown));
        if (panel->isAncestorOf(text))
            QVERIFY2(box.right() <= panel->mapToScene(QPointF(panel->width(), 0)).x(), qPrintable(shown));
    }
    QVERIFY2(shell.item("title")->mapToScene(QPointF(shell.item("title")->width(), 0)).x()
                 <= shell.item("settingsButton")->mapToScene(QPointF()).x() - 12,
             "the session title runs into the buttons");
}

namespace {

// Sizes the window with the sessions panel open, as the user's toggle
// opens it (a dialog may be open, so not by a click).
void resize(Shell& shell, int width, int height)
{
    shell.window->setWidth(width);
    shell.window->setHeight(height);
    QTRY_COMPARE(shell.window->width(), width);
    shell.window->setProperty("userToggledLeft", true);
    shell.window->setProperty("leftOpen", true);
    QTest::qWait(50); // one frame for the layout
}

// Whether the 1 px rule `rule` is drawn across its whole width in `image`.
bool ruleIsWhole(const QImage& image, QQuickItem* rule, QString& where)
{
    const QRectF box = rule->mapRectToScene(QRectF(0, 0, rule->width(), rule->height()));
    const QColor colour = rule->property("color").value<QColor>();
    for (int y : {int(std::floor(box.top())), int(std::ceil(box.top()))}) {
        bool whole = true;
        for (int x = int(std::ceil(box.left())); x < int(box.right()) && whole; ++x) {
            if (!near(image.pixelColor(x, y), colour)) {
                whole = false;
                where = QStringLiteral("row %1 breaks at x %2").arg(y).arg(x);
            }
        }
        if (whole)
            return true;
    }
    return false;
}

} // namespace

void ShellCapturesTest::longTitleAndItsDeletion_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1440x900") << 1440 << 900;
    QTest::newRow("900x640") << 900 << 640;
}

// A session named by a goal without break points, over the running demo:
// its entry wraps the title inside the entry, clear of the menu button, and
// the confirmation that names it has its footer rule whole.
void ShellCapturesTest::longTitleAndItsDeletion()
{
    QFETCH(int, width);
    QFETCH(int, height);
    const QByteArray goal("Оптимизация_на_графика_на_строителството_на_пречиствателна_станция_без_промяна");
    Shell shell(Variables{{"QX_CREATE_GOAL", goal}, {"QX_ASK_DELETE", ""}});
    QVERIFY(shell.ready());
    resize(shell, width, height);
    QObject* confirm = shell.window->findChild<QObject*>("confirm");
    QTRY_VERIFY(confirm->property("opened").toBool());
    QVERIFY(confirm->property("sessionTitle").toString().startsWith(QString::fromUtf8(goal.left(40))));
    QTest::qWait(300); // the running demo moves the diagram behind the dialog
    const QImage image = shell.grab();
    QVERIFY(image.save(capturesDir() + QStringLiteral("/long-title-%1x%2.png").arg(width).arg(height)));

    const QString id = shell.controller()->sessionId();
    QQuickItem* entry = shell.item(qPrintable("entry_" + id));
    QVERIFY(entry);
    QQuickItem* title = shell.item("entryTitle", entry);
    QQuickItem* button = shell.item("menuButton", entry);
    QVERIFY(title->property("lineCount").toInt() > 1);
    QVERIFY(!title->property("truncated").toBool());
    QVERIFY(title->property("contentWidth").toReal() <= title->width() + 0.5);
    QVERIFY(title->mapToItem(entry, QPointF(title->width(), 0)).x() <= button->x());
    // The state ends before the time.
    QQuickItem* status = shell.item("entryStatus", entry);
    QQuickItem* time = shell.item("entryTime", entry);
    QVERIFY(status->mapToItem(entry, QPointF(std::min(status->width(), status->property("contentWidth").toReal()), 0)).x()
            <= time->mapToItem(entry, QPointF()).x() - 6);

    auto* box = qobject_cast<QQuickItem*>(confirm->property("contentItem").value<QObject*>());
    QQuickItem* message = shell.item("message", box);
    QVERIFY(message->property("contentWidth").toReal() <= message->width() + 0.5);
    QVERIFY(!message->property("truncated").toBool());
    QString where;
    QVERIFY2(ruleIsWhole(image, shell.item("footerRule", box), where), qPrintable(where));
}

void ShellCapturesTest::versionDividerIsWhole_data()
{
    longTitleAndItsDeletion_data();
}

// The divider above „Версия“ over the running demo.
void ShellCapturesTest::versionDividerIsWhole()
{
    QFETCH(int, width);
    QFETCH(int, height);
    Shell shell(Variables{{"QX_SETTINGS", "src"}});
    QVERIFY(shell.ready());
    resize(shell, width, height);
    QObject* settings = shell.window->findChild<QObject*>("settings");
    QVERIFY(settings);
    QTRY_VERIFY(settings->property("opened").toBool());
    QTest::qWait(300);
    const QImage image = shell.grab();
    QVERIFY(image.save(capturesDir() + QStringLiteral("/settings-src-%1x%2.png").arg(width).arg(height)));
    auto* box = qobject_cast<QQuickItem*>(settings->property("contentItem").value<QObject*>());
    QQuickItem* divider = shell.item("versionDivider", box);
    QVERIFY(divider && divider->isVisible());
    QString where;
    QVERIFY2(ruleIsWhole(image, divider, where), qPrintable(where));
}

QTEST_MAIN(ShellCapturesTest)
#include "tst_shellcaptures.moc"
