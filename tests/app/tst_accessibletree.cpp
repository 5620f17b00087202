#include "AppShellKit.h"
#include "app/Startup.h"

#include <QAccessible>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// What a screen reader finds in the main views: every control that Tab
// reaches stands in the window's accessibility tree with a role and a name
// that says what it is.
class AccessibleTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTabStopHasRoleAndName_data();
    void everyTabStopHasRoleAndName();
    void keyFieldSaysNoKey();
};

namespace {

using AppShellKit::Shell;
using AppShellKit::Variables;

// A method whose report holds a table wider than the chat, with units.
const char* const wideTableScript = R"(МЕТОД „Бюджет на обектите“
СХЕМА
  АГЕНТ отчет „Отчет“
КРАЙ
РАБОТИ отчет „Пиша отчета…“
  ОТЧЕТ „Готово.“
КРАЙ
КАЖИ „Бюджетът по обекти към края на месеца:“ & НОВ_РЕД & НОВ_РЕД & „| Обект | Бюджет | Изразходвано | Остатък | Срок | Закъснение | Изпълнител | Риск | Статус | Бележка |“ & НОВ_РЕД & „|---|---|---|---|---|---|---|---|---|---|“ & НОВ_РЕД & „| ПСОВ Кубратово | 123 456 лв. | 98 200 лв. | 25 256 лв. | 12 седм. | 3 седм. | Хидрострой АД | висок | в ход | бюджетът е преразгледан |“ & НОВ_РЕД & „| Биологично стъпало | 1 234 567 лв. | 640 000 лв. | 594 567 лв. | 20 седм. | 5 седм. | Хидрострой АД | среден | в ход | чака доставка на помпите |“
)";

// Every object the tree reaches from the window, by its children.
void collect(QAccessibleInterface* node, QSet<QObject*>& reached, int depth = 0)
{
    if (!node || depth > 200)
        return;
    if (QObject* object = node->object())
        reached.insert(object);
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), reached, depth + 1);
}

QString describe(QQuickItem* item)
{
    QStringList path;
    for (QQuickItem* at = item; at && path.size() < 4; at = at->parentItem()) {
        if (!at->objectName().isEmpty())
            path.prepend(at->objectName());
    }
    return QString::fromLatin1(item->metaObject()->className()) + u' ' + path.join(u'/');
}

// The controls shown that Tab reaches and a screen reader would not name:
// each with what the tree gives for it.
QStringList unnamedStops(QQuickWindow* window)
{
    QSet<QObject*> reached;
    collect(QAccessible::queryAccessibleInterface(window), reached);
    QStringList faults;
    QList<QQuickItem*> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        if (!item->isVisible())
            continue;
        pending << item->childItems();
        if (!item->activeFocusOnTab())
            continue;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        const QAccessible::Role role = node ? node->role() : QAccessible::NoRole;
        const QString name = node ? node->text(QAccessible::Name).trimmed() : QString();
        if (!reached.contains(item) || role == QAccessible::NoRole || role == QAccessible::Client || name.isEmpty())
            faults << QStringLiteral("%1: %2, role %3, name „%4“")
                          .arg(describe(item), reached.contains(item) ? "in the tree" : "not in the tree")
                          .arg(int(role))
                          .arg(name);
    }
    return faults;
}

} // namespace

void AccessibleTreeTest::initTestCase()
{
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
}

void AccessibleTreeTest::everyTabStopHasRoleAndName_data()
{
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<bool>("scripted");
    QTest::newRow("diagram with the detail panel") << Variables{{"QX_NODE", "gen"}} << false;
    QTest::newRow("chat and results") << Variables{{"QX_VIEW", "chat"}} << false;
    QTest::newRow("chat with a wide table") << Variables{{"QX_VIEW", "chat"}} << true;
    QTest::newRow("cards of a restarted run") << Variables{{"QX_RESTART", ""}, {"QX_VIEW", "chat"}} << false;
    QTest::newRow("overview reader") << Variables{{"QX_OPEN_HYP", "overview"}} << false;
    QTest::newRow("settings: models") << Variables{{"QX_SETTINGS", "ai"}} << false;
    QTest::newRow("settings: sources") << Variables{{"QX_SETTINGS", "src"}} << false;
    QTest::newRow("new research") << Variables{{"QX_NEW_RESEARCH", ""}} << false;
    QTest::newRow("methods menu") << Variables{{"QX_METHODS_MENU", ""}} << false;
    QTest::newRow("delete confirmation") << Variables{{"QX_ASK_DELETE", ""}} << false;
    QTest::newRow("script editor") << Variables{{"QX_SCRIPT", "new"}} << false;
    QTest::newRow("script schema") << Variables{{"QX_SCRIPT", "new"}, {"QX_SCRIPT_PANE", "schema"}} << false;
}

void AccessibleTreeTest::everyTabStopHasRoleAndName()
{
    QFETCH(Variables, variables);
    QFETCH(bool, scripted);
    QTemporaryDir dir;
    if (scripted) {
        const QString path = dir.filePath(QStringLiteral("budjet.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(wideTableScript);
        file.close();
        variables << qMakePair(QByteArray("QX_SCRIPT_FILE"), path.toUtf8())
                  << qMakePair(QByteArray("QX_CREATE_GOAL"), QByteArray("Бюджетът на обектите"));
    }
    Shell shell(variables);
    QVERIFY(shell.ready());
    if (scripted)
        QTRY_COMPARE_WITH_TIMEOUT(shell.controller()->runState(), RunState::State::Review, 20000);
    // The reader opens a moment after the hooks, and every pane settles.
    QTest::qWait(variables.contains(qMakePair(QByteArray("QX_OPEN_HYP"), QByteArray("overview"))) ? 1200 : 300);
    const QStringList faults = unnamedStops(shell.window);
    QVERIFY2(faults.isEmpty(), qPrintable(u'\n' + faults.join(u'\n')));
}

// A screen reader hears the key field's name and state, never the key.
void AccessibleTreeTest::keyFieldSaysNoKey()
{
    const QByteArray key("sk-ant-tajna-1234567890");
    Shell shell(Variables{{"QX_TEST_DATA", "1"}, {"QX_SET_KEY", "claude=" + key}});
    QVERIFY(shell.ready());
    QMetaObject::invokeMethod(shell.window, "openSettings", Q_ARG(QVariant, QStringLiteral("ai")));
    QTRY_VERIFY(shell.item("field_claude"));
    QQuickItem* input = shell.item("input", shell.item("field_claude"));
    QVERIFY(input);
    QTRY_COMPARE(input->property("text").toString(), QString::fromLatin1(key));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(input);
    QVERIFY(node);
    QVERIFY2(node->text(QAccessible::Name).startsWith(QStringLiteral("Ключ „")), qPrintable(node->text(QAccessible::Name)));
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description})
        QVERIFY(!node->text(kind).contains(QStringLiteral("tajna")));
    QVERIFY(node->state().passwordEdit);
    QCOMPARE(node->text(QAccessible::Value), QString(key.size(), QChar(0x2022)));
    QAccessibleTextInterface* text = node->textInterface();
    QVERIFY(text);
    QCOMPARE(text->text(0, text->characterCount()), QString(key.size(), QChar(0x2022)));
    int start = 0;
    int end = 0;
    QVERIFY(!text->textAtOffset(3, QAccessible::WordBoundary, &start, &end).contains(QStringLiteral("tajna")));

    // Shown on screen by the eye button, it is said as shown.
    QQuickItem* eye = shell.item("eye", shell.item("field_claude"));
    QVERIFY(eye);
    QMetaObject::invokeMethod(eye, "clicked");
    QTRY_VERIFY(!node->state().passwordEdit);
    QCOMPARE(node->text(QAccessible::Value), QString::fromLatin1(key));
}

QTEST_MAIN(AccessibleTreeTest)
#include "tst_accessibletree.moc"
