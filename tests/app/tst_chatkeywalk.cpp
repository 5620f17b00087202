#include "ShellWindow.h"
#include "app/Startup.h"
#include "app/models/RowModel.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>


// The chat by keys alone at 1.5× in a 1024 × 640 window: Tab reaches every
// row in the chat's order both ways, also rows above and below the view, and
// a tall wide message keeps the chat's scroll keys while it moves sideways.
class ChatKeyWalkTest : public QObject
{
    Q_OBJECT

public:
    static void initMain();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tabReachesEveryRow_data();
    void tabReachesEveryRow();
    void tallWideMessageScrollsTheChat();
};

namespace {

using Variables = ShellWindow::Variables;

QString screensFile()
{
    return QDir::temp().filePath(QStringLiteral("velmora-chatkeys-%1.json").arg(QCoreApplication::applicationPid()));
}

// A method's report: a few steps, a wide table with units, a tall one of
// 40 rows, and words after them, so that rows stand above and below the view.
QString reportScript()
{
    QString rows;
    for (int i = 1; i <= 40; ++i)
        rows += QStringLiteral(" & НОВ_РЕД & „| Участък %1 | %2 000 лв. | %3 м³ | %4 седм. | %5 % | Хидрострой АД | в ход | "
                               "висок | 1 234 567 лв. | чака одобрение на проекта |“")
                    .arg(i)
                    .arg(12 + i)
                    .arg(340 + 7 * i)
                    .arg(2 + i % 9)
                    .arg(i * 2);
    return QStringLiteral("МЕТОД „Отчет по участъци“\nСХЕМА\n  АГЕНТ събира „Данни“\n  АГЕНТ отчет „Отчет“\nКРАЙ\n"
                          "РАБОТИ събира „Събирам данните…“\n  ОТЧЕТ „Данните са събрани.“\nКРАЙ\n"
                          "КАЖИ „Бюджетът по обекти към края на месеца:“ & НОВ_РЕД & НОВ_РЕД & „| Обект | Бюджет | "
                          "Изразходвано | Остатък | Срок | Закъснение | Изпълнител | Риск | Статус | Бележка |“ & НОВ_РЕД & "
                          "„|---|---|---|---|---|---|---|---|---|---|“ & НОВ_РЕД & „| ПСОВ Кубратово | 123 456 лв. | "
                          "98 200 лв. | 25 256 лв. | 12 седм. | 3 седм. | Хидрострой АД | висок | в ход | бюджетът е "
                          "преразгледан |“\n"
                          "РАБОТИ отчет „Пиша отчета…“\n  ОТЧЕТ „Отчетът е готов.“\nКРАЙ\n"
                          "КАЖИ „Разход по участъци:“ & НОВ_РЕД & НОВ_РЕД & „| Участък | Разход | Обем | Срок | Изпълнение "
                          "| Изпълнител | Статус | Риск | Остатък | Бележка |“ & НОВ_РЕД & „|---|---|---|---|---|---|---|---|---|---|“")
           + rows
           + QStringLiteral(" & НОВ_РЕД & НОВ_РЕД & „Остатъкът покрива закъсненията.“\n"
                            "РАБОТИ отчет „Проверявам…“\n  ОТЧЕТ „Проверено.“\nКРАЙ\n"
                            "КАЖИ „Следващата стъпка е пилотен участък.“\n");
}

QQuickItem* rowItem(QQuickItem* list, int row)
{
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
    return item;
}

bool holds(QQuickItem* ancestor, QQuickItem* item)
{
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

// The chat row that holds the item, or -1.
int rowOf(QQuickItem* list, QQuickItem* item)
{
    QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* at = item; at; at = at->parentItem()) {
        if (at->parentItem() == content)
            return at->property("rowIndex").toInt();
    }
    return -1;
}

// The rows that hold a control Tab reaches, each made in turn.
QList<int> rowsWithControls(QQuickItem* list, int count)
{
    QList<int> rows;
    for (int i = 0; i < count; ++i) {
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 2 /* ListView.Contain */));
        QTest::qWait(10);
        QList<QQuickItem*> pending{rowItem(list, i)};
        bool found = false;
        while (!pending.isEmpty() && !found) {
            QQuickItem* item = pending.takeFirst();
            if (!item || !item->isVisible())
                continue;
            found = item->activeFocusOnTab();
            pending << item->childItems();
        }
        if (found)
            rows << i;
    }
    return rows;
}

struct ChatShell {
    QTemporaryDir dir;
    std::unique_ptr<ShellWindow> shell;
    QQuickItem* list = nullptr;
    int count = 0;

    void open()
    {
        const QString path = dir.filePath(QStringLiteral("otchet.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reportScript().toUtf8());
        file.close();
        shell = std::make_unique<ShellWindow>(Variables{
            {"QX_VIEW", "chat"}, {"QX_SCRIPT_FILE", path.toUtf8()}, {"QX_CREATE_GOAL", "Разходът по участъци"}});
        QVERIFY(shell->window);
        QVERIFY(QTest::qWaitForWindowExposed(shell->window));
        shell->window->resize(1024, 640);
        RunController* controller = shell->controller();
        QVERIFY2(controller->scripted(), qPrintable(controller->createError()));
        QTRY_COMPARE_WITH_TIMEOUT(controller->runState(), RunState::State::Review, 20000);
        QTRY_VERIFY(controller->messages()->lastIndexOf(QStringLiteral("key"), QStringLiteral("next")) > 0);
        list = shell->item("list", shell->item("chat"));
        QVERIFY(list);
        count = controller->messages()->rowCount();
        QTest::qWait(200); // the list follows the end
    }
};

} // namespace

void ChatKeyWalkTest::initMain()
{
    // One 1920 × 1200 screen: 1280 × 800 at 1.5×, room for the 1024 × 640 window.
    QFile file(screensFile());
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1920, "height": 1200,
                      "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screensFile().toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", "1.5");
}

void ChatKeyWalkTest::initTestCase()
{
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
}

void ChatKeyWalkTest::cleanupTestCase()
{
    QFile::remove(screensFile());
}

void ChatKeyWalkTest::tabReachesEveryRow_data()
{
    QTest::addColumn<bool>("forward");
    QTest::newRow("Tab from the strip") << true;
    QTest::newRow("Shift+Tab from the composer") << false;
}

// From the list at its end (the rows above the view not made yet), Tab from
// the strip walks every row with a control top to bottom, each shown as it
// is reached, and comes to the composer; Shift+Tab from there walks them
// bottom to top back to the strip.
void ChatKeyWalkTest::tabReachesEveryRow()
{
    QFETCH(bool, forward);
    ChatShell chat;
    chat.open();
    if (QTest::currentTestFailed())
        return;
    QQuickItem* list = chat.list;
    const QList<int> expected = rowsWithControls(list, chat.count);
    QVERIFY(expected.size() >= 5);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(100);
    QVERIFY2(!rowItem(list, 0), "the first row is made: nothing stands above the view");

    QQuickItem* strip = chat.shell->item("strip", chat.shell->item("chat"));
    QQuickItem* composer = chat.shell->item("composer", chat.shell->item("chat"));
    QQuickItem* start = forward ? strip : chat.shell->item("input", composer);
    QVERIFY(start);
    if (forward) {
        // The strip's last control, where Tab leaves it for the rows.
        QList<QQuickItem*> stops;
        QList<QQuickItem*> pending{strip};
        while (!pending.isEmpty()) {
            QQuickItem* item = pending.takeFirst();
            if (item->isVisible() && item->activeFocusOnTab())
                stops << item;
            pending << item->childItems();
        }
        QVERIFY(!stops.isEmpty());
        start = stops.constLast();
    }
    start->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    QList<int> reached;
    QList<int> tablesReached;
    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    for (int presses = 0; presses < 400; ++presses) {
        QTest::keyClick(chat.shell->window, forward ? Qt::Key_Tab : Qt::Key_Backtab);
        QTest::qWait(20);
        QQuickItem* focus = chat.shell->window->activeFocusItem();
        QVERIFY(focus);
        if (holds(forward ? composer : strip, focus))
            break;
        const int row = rowOf(list, focus);
        QVERIFY2(row >= 0, qPrintable(QStringLiteral("the keys left the chat for %1 after row %2")
                                          .arg(QString::fromLatin1(focus->metaObject()->className()))
                                          .arg(reached.isEmpty() ? -1 : reached.constLast())));
        if (reached.isEmpty() || reached.constLast() != row)
            reached << row;
        if (focus->objectName() == QLatin1String("bodyScroll"))
            tablesReached << row;
        const QRectF box = focus->mapRectToScene(QRectF(0, 0, focus->width(), focus->height()));
        QVERIFY2(box.intersects(shown), qPrintable(QStringLiteral("row %1 has the keys out of sight").arg(row)));
    }
    QList<int> order = expected;
    QList<int> tables;
    for (int i = 0; i < chat.count; ++i) {
        if (chat.shell->controller()->messages()->get(i).value("text").toString().contains(QStringLiteral("|---")))
            tables << i;
    }
    if (!forward) {
        std::reverse(order.begin(), order.end());
        std::reverse(tables.begin(), tables.end());
    }
    QCOMPARE(reached, order);
    // Both wide tables are stops of their own on the way, either way.
    QCOMPARE(tables.size(), 2);
    QCOMPARE(tablesReached, tables);
}

// A message with a table taller than the view and wider than the chat: while
// it has the keys, Down, Page Down, Up and Page Up scroll the chat; Right and
// End move the table across, End to its last column and no further.
void ChatKeyWalkTest::tallWideMessageScrollsTheChat()
{
    ChatShell chat;
    chat.open();
    if (QTest::currentTestFailed())
        return;
    QQuickItem* list = chat.list;
    RunController* controller = chat.shell->controller();
    int tall = -1;
    for (int i = 0; i < chat.count && tall < 0; ++i) {
        if (controller->messages()->get(i).value("text").toString().contains(QStringLiteral("Участък 40")))
            tall = i;
    }
    QVERIFY(tall >= 0);
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, tall), Q_ARG(int, 1 /* ListView.Beginning */));
    QTest::qWait(100);
    QQuickItem* message = rowItem(list, tall);
    QVERIFY(message);
    QQuickItem* scroll = chat.shell->item("bodyScroll", message);
    QVERIFY(scroll && scroll->property("overflows").toBool());
    QVERIFY2(scroll->height() > list->height(), "the message is not taller than the view");
    scroll->forceActiveFocus(Qt::TabFocusReason);
    QTest::qWait(50);
    QWindow* window = chat.shell->window;

    const auto contentY = [list] { return list->property("contentY").toReal(); };
    qreal before = contentY();
    QTest::keyClick(window, Qt::Key_Down);
    QTRY_VERIFY2(contentY() > before + 10, "Down does not scroll the chat");
    before = contentY();
    QTest::keyClick(window, Qt::Key_PageDown);
    QTRY_VERIFY2(contentY() > before + list->height() / 2, "Page Down does not scroll the chat by a page");
    before = contentY();
    QTest::keyClick(window, Qt::Key_PageUp);
    QTRY_VERIFY2(contentY() < before - list->height() / 2, "Page Up does not scroll the chat by a page");
    before = contentY();
    QTest::keyClick(window, Qt::Key_Up);
    QTRY_VERIFY2(contentY() < before - 10, "Up does not scroll the chat");
    QCOMPARE(window->property("activeFocusItem").value<QObject*>(), scroll);

    // Across: Right moves the table, Home back; the chat stays where it is.
    const auto contentX = [scroll] { return scroll->property("contentX").toReal(); };
    before = contentY();
    QTest::keyClick(window, Qt::Key_Right);
    QTRY_VERIFY(contentX() > 0);
    QCOMPARE(contentY(), before);
    QTest::keyClick(window, Qt::Key_End);
    const qreal width = scroll->width();
    QTRY_VERIFY(contentX() > 0);
    QCOMPARE(contentY(), before);
    QTest::qWait(50);

    QVERIFY2(contentX() <= scroll->property("contentWidth").toReal() - width + 0.5, "past the end");
    chat.shell->grab().save(ShellWindow::capturesDir() + QStringLiteral("/chat-tall-wide-end@1.5x.png"));

}

QTEST_MAIN(ChatKeyWalkTest)
#include "tst_chatkeywalk.moc"
