#include "app/ShellWindow.h"
#include "app/models/RowModel.h"
#include "services/llm/RunPause.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The chat pane of the main window as the automation hooks leave it: the
// example session restarted with its three cards open, a weight sum off 100,
// a message with a file, and a node opened in the chat. Each state is probed
// in its items and its pixels and kept under the build folder's "captures".
class ChatCapturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restartShowsOpenCards();
    void badSumBlocksConfirm();
    void sentFileShowsInABubble();
    void scriptedQuestionIsAnsweredByItsCard();
    void scriptedWordsAreDrawnInTheChat();
    void longFormulasScrollInTheirMessage();
    void wideTableScrollsInItsMessage_data();
    void wideTableScrollsInItsMessage();
    void chatHookScrollsAndFlashes_data();
    void chatHookScrollsAndFlashes();
};

namespace {

using AppShellKit::near;
using Variables = ShellWindow::Variables;

QColor themeColour(ShellWindow& shell, const char* name)
{
    QQmlComponent component(&shell.engine);
    component.setData("import QtQuick\nimport Velmora\nQtObject { property color value: Theme." + QByteArray(name)
                          + " }",
                      QUrl());
    std::unique_ptr<QObject> probe(component.create());
    return probe ? probe->property("value").value<QColor>() : QColor();
}


// The pixels of an item's box in the window's picture.
QImage pixelsOf(const QImage& image, QQuickItem* item)
{
    return image.copy(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect());
}

int countPixels(const QImage& image, const std::function<bool(QColor)>& test)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += test(image.pixelColor(x, y));
    return n;
}

QQuickItem* chatList(ShellWindow& shell)
{
    QQuickItem* chat = shell.item("chat");
    return chat ? shell.item("list", chat) : nullptr;
}

// The delegate shown for a row of the chat, or null when the list made none.
QQuickItem* rowItem(QQuickItem* list, int row)
{
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
    return item;
}

// Lays the list out with the row in the middle, as the pane's scrollToKey does.
void showRow(ShellWindow& shell, const QString& key)
{
    QMetaObject::invokeMethod(shell.item("chat"), "scrollToKey", Q_ARG(QVariant, key));
    QTest::qWait(50);
}

void save(ShellWindow& shell, const QString& name)
{
    QVERIFY(shell.grab().save(ShellWindow::capturesDir() + u'/' + name + QStringLiteral(".png")));
}

// Every text shown in the chat pane is whole and ends inside it (the agent
// strip scrolls sideways and is left out).
void checkTextsFit(ShellWindow& shell)
{
    QQuickItem* chat = shell.item("chat");
    QQuickItem* strip = shell.item("strip", chat);
    QQuickItem* list = chatList(shell);
    const QRectF pane = chat->mapRectToScene(QRectF(0, 0, chat->width(), chat->height()));
    const QRectF shownList = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    for (QQuickItem* text : shell.shownTexts(chat)) {
        if (strip->isAncestorOf(text) || text->property("font").value<QFont>().family() == "Material Symbols Rounded")
            continue;
        const QString shown = text->property("text").toString();
        QVERIFY2(!text->property("truncated").toBool(), qPrintable(shown));
        const QRectF box = text->mapRectToScene(
            QRectF(0, 0, std::min(text->width(), text->property("contentWidth").toReal()), text->height()));
        if (list->isAncestorOf(text) && !box.intersects(shownList))
            continue;
        QVERIFY2(box.left() >= pane.left() - 0.5 && box.right() <= pane.right() + 0.5, qPrintable(shown));
    }
}

// Waits until the scripted run the shell made has ended and its closing row
// is listed; `closing` is that row.
// A method's script in `dir`, for QX_SCRIPT_FILE; empty when it cannot be
// written.
QByteArray writeScript(const QTemporaryDir& dir, const QString& name, const QString& script)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
        return {};
    return path.toUtf8();
}

void waitForClosingRow(ShellWindow& shell, int* closing)
{
    RunController* controller = shell.controller();
    QVERIFY2(controller->scripted(), qPrintable(controller->createError()));
    QTRY_COMPARE_WITH_TIMEOUT(controller->runState(), RunState::State::Review, 20000);
    QTRY_VERIFY(controller->messages()->lastIndexOf(QStringLiteral("key"), QStringLiteral("next")) > 0);
    *closing = controller->messages()->lastIndexOf(QStringLiteral("key"), QStringLiteral("next"));
}

} // namespace

void ChatCapturesTest::initTestCase()
{
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
}

// The example session restarted: the goal and the three cards, each with its
// open form and its line of estimate, and the pill waiting for them.
void ChatCapturesTest::restartShowsOpenCards()
{
    ShellWindow shell(Variables{{"QX_RESTART", ""}, {"QX_VIEW", "chat"}});
    QVERIFY(shell.window);
    QVERIFY(QTest::qWaitForWindowExposed(shell.window));
    QCOMPARE(shell.window->property("view").toString(), QString("chat"));
    QTRY_COMPARE(shell.controller()->messages()->rowCount(), 4);
    QCOMPARE(shell.item("runLabel", shell.item("chat"))->property("text").toString(), QString("Чака параметри"));

    QQuickItem* list = chatList(shell);
    QVERIFY(list);
    QTest::qWait(200); // the list's own moves to the end after the restart
    const QStringList widgets{"tot", "alg", "crit"};
    const QStringList estimates{"≈ 131 заявки на цикъл към модела", "Прогноза: 24 мача в първия кръг", "Сума 100%"};
    for (int i = 0; i < 3; ++i) {
        showRow(shell, shell.controller()->messages()->get(i + 1).value("key").toString());
        QQuickItem* row = rowItem(list, i + 1);
        QVERIFY2(row, qPrintable(widgets[i] + " " + list->metaObject()->className() + " "
                                 + list->property("count").toString()));
        QQuickItem* card = shell.item("paramCard", row);
        QVERIFY(card);
        QCOMPARE(card->property("widget").toString(), widgets[i]);
        QVERIFY2(shell.item("form", card)->isVisible(), "the card's form is open");
        QVERIFY(!shell.item("closed", card)->isVisible());
        QCOMPARE(shell.item("estimate", card)->property("text").toString(), estimates[i]);
        QCOMPARE(shell.item("confirmButton", card)->property("text").toString(), QString("Потвърди"));
        checkTextsFit(shell);
        if (i == 0)
            save(shell, QStringLiteral("chat-restart"));
    }
}

// A weight sum of 95: the line of estimate in red, the confirm button grey
// and deaf, and the card stays open after a click on it.
void ChatCapturesTest::badSumBlocksConfirm()
{
    ShellWindow shell(Variables{{"QX_RESTART", ""}, {"QX_VIEW", "chat"}, {"QX_PARAMS", "wCost=10"}});
    QVERIFY(shell.window);
    QVERIFY(QTest::qWaitForWindowExposed(shell.window));
    QCOMPARE(shell.controller()->weightSum(), 95);
    QQuickItem* list = chatList(shell);
    showRow(shell, QStringLiteral("goal"));
    QQuickItem* card = shell.item("paramCard", rowItem(list, 3));
    QVERIFY(card);
    QCOMPARE(card->property("widget").toString(), QString("crit"));
    QQuickItem* estimate = shell.item("estimate", card);
    QCOMPARE(estimate->property("text").toString(), QString("Сумата е 95% — трябва да е 100%"));
    const QColor errFg = themeColour(shell, "errFg");
    QVERIFY(errFg.isValid());
    QCOMPARE(estimate->property("color").value<QColor>(), errFg);
    QQuickItem* confirm = shell.item("confirmButton", card);
    QVERIFY(!confirm->property("interactive").toBool());
    checkTextsFit(shell);

    const QImage image = shell.grab();
    save(shell, QStringLiteral("chat-bad-sum"));
    // The text is drawn red, the button grey: no pixel of the primary colour.
    const int red = countPixels(pixelsOf(image, estimate),
                                [](QColor c) { return c.red() > 150 && c.red() - c.green() > 60; });
    QVERIFY2(red > 30, qPrintable(QString::number(red)));
    const QImage button = pixelsOf(image, confirm);
    const QColor track = themeColour(shell, "tabTrack");
    QVERIFY(near(button.pixelColor(4, button.height() / 2), track, 4));
    const QColor primary = themeColour(shell, "primary");
    QCOMPARE(countPixels(button, [primary](QColor c) { return near(c, primary, 12); }), 0);

    QTest::mouseClick(shell.window, Qt::LeftButton, {},
                      confirm->mapToScene(QPointF(confirm->width() / 2, confirm->height() / 2)).toPoint());
    QTest::qWait(50);
    QVERIFY(!shell.controller()->confirmed().value("crit").toBool());
    QVERIFY(shell.item("form", card)->isVisible());
}

// A message with a file: the scientist's bubble with its text, under it the
// file's chip with its name and size, and the sender line.
void ChatCapturesTest::sentFileShowsInABubble()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Доклад за закъсненията.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    file.close();
    ShellWindow shell(Variables{{"QX_VIEW", "chat"},
                                {"QX_SEND_FILES", path.toUtf8()},
                                {"QX_SEND_TEXT", "Вижте закъсненията по обекти в приложения файл."}});
    QVERIFY(shell.window);
    QVERIFY(QTest::qWaitForWindowExposed(shell.window));
    QQuickItem* list = chatList(shell);
    showRow(shell, QStringLiteral("u"));
    const int row = shell.controller()->messages()->lastIndexOf(QStringLiteral("key"), QStringLiteral("u"));
    QVERIFY(row >= 0);
    QTRY_VERIFY(rowItem(list, row));
    QQuickItem* message = rowItem(list, row);
    QCOMPARE(shell.item("bubbleText", message)->property("text").toString(),
             QString("Вижте закъсненията по обекти в приложения файл."));
    QQuickItem* files = shell.item("files", message);
    QVERIFY(files && files->isVisible());
    const QStringList texts = shell.shownStrings(files);
    QVERIFY2(texts.contains("Доклад за закъсненията.csv"), qPrintable(texts.join(" | ")));
    QVERIFY2(texts.filter(QRegularExpression("^2,0 kB$")).size() == 1, qPrintable(texts.join(" | ")));
    QVERIFY(shell.item("sender", message)->property("text").toString().startsWith("Учен в контура · "));
    // The chip stands under the bubble, both at the right edge of the message.
    QQuickItem* bubble = shell.item("bubble", message);
    const QRectF bubbleBox = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
    const QRectF filesBox = files->mapRectToScene(QRectF(0, 0, files->width(), files->height()));
    QVERIFY(filesBox.top() >= bubbleBox.bottom());
    QVERIFY(qAbs(filesBox.right() - bubbleBox.right()) < 1);
    checkTextsFit(shell);
    save(shell, QStringLiteral("chat-sent-file"));
    const QImage image = shell.grab();
    const QColor primary = themeColour(shell, "primary");
    const QImage bubblePixels = pixelsOf(image, bubble);
    QVERIFY(near(bubblePixels.pixelColor(6, bubblePixels.height() / 2), primary, 4));
}

// A scripted method that asks the scientist: the ask card under the
// question with the method's choices, the pill waiting for the answer; a click
// on a choice answers and the card goes; the model calls after it meet the
// request cap, whose card grants more, and the method finishes.
void ChatCapturesTest::scriptedQuestionIsAnsweredByItsCard()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pita.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("МЕТОД „Пита“\nИЗИСКВА МОДЕЛ\nТАВАН ЗАЯВКИ 10\nСХЕМА\n  ЧОВЕК учен „Учен“\nКРАЙ\n"
                              "о = ИЗЧАКАЙ учен; „Продължаваме ли с втория кръг?“; [„Продължи“; „Спри тук“]\n"
                              "ЛОГ о\n"
                              "ЗА i ОТ 1 ДО 11\n  х = ПОПИТАЙ(„Кръг “ & i; {оценка: „число“})\nКРАЙ\n")
                   .toUtf8());
    file.close();
    // The fake model's sample delay is skipped: the test waits on states, not on time.
    RunPause::setHook([](int) {});
    const auto restore = qScopeGuard([] { RunPause::setHook({}); });
    ShellWindow shell(Variables{{"QX_VIEW", "chat"},
                                {"QX_FAKE_LLM", "1"},
                                {"QX_SCRIPT_FILE", path.toUtf8()},
                                {"QX_CREATE_GOAL", "Кога да налеем втория етаж?"}});
    QVERIFY(shell.window);
    QVERIFY(QTest::qWaitForWindowExposed(shell.window));
    RunController* controller = shell.controller();
    QVERIFY2(controller->scripted(), qPrintable(controller->createError()));
    QTRY_VERIFY_WITH_TIMEOUT(!controller->ask().isEmpty(), 20000);
    QCOMPARE(controller->runLabel(), QString("Чака отговор"));
    // The chat rows follow the question once the event loop is free.
    QTRY_VERIFY(controller->messages()->lastIndexOf(QStringLiteral("key"), QStringLiteral("ask")) > 0);
    const int row = controller->messages()->lastIndexOf(QStringLiteral("key"), QStringLiteral("ask"));
    QCOMPARE(controller->messages()->get(row).value("text").toString(), QString("Продължаваме ли с втория кръг?"));
    QQuickItem* list = chatList(shell);
    QTRY_VERIFY(rowItem(list, row));
    QTest::qWait(100);
    QQuickItem* card = shell.item("askCard", rowItem(list, row));
    QVERIFY(card);
    const QStringList texts = shell.shownStrings(card);
    QVERIFY2(texts.contains("Продължи") && texts.contains("Спри тук"), qPrintable(texts.join(" | ")));
    QVERIFY(texts.contains("Или напишете друг отговор в полето отдолу."));
    checkTextsFit(shell);
    save(shell, QStringLiteral("chat-scripted-ask"));

    // The first choice is the main button; a click answers with its text.
    QQuickItem* main = nullptr;
    for (QQuickItem* text : shell.shownTexts(card)) {
        if (text->property("text").toString() == QStringLiteral("Продължи"))
            main = text->parentItem();
    }
    QVERIFY(main);
    QTest::mouseClick(shell.window, Qt::LeftButton, {}, main->mapToScene(QPointF(main->width() / 2, main->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(controller->ask().isEmpty(), 20000);
    QTRY_COMPARE(controller->messages()->lastIndexOf(QStringLiteral("key"), QStringLiteral("ask")), -1);

    // The eleventh model call meets the cap of ten: the cap card waits; its
    // first button grants a hundred more and the method runs to its end.
    QTRY_VERIFY2_WITH_TIMEOUT(!controller->limit().isEmpty(), qPrintable(controller->runLabel() + " " + controller->statusText()), 20000);
    QVERIFY(controller->runState() != RunState::State::Review);
    QTRY_VERIFY(controller->messages()->lastIndexOf(QStringLiteral("key"), QStringLiteral("limit")) > 0);
    const int limitRow = controller->messages()->lastIndexOf(QStringLiteral("key"), QStringLiteral("limit"));
    QTRY_VERIFY(rowItem(list, limitRow));
    QTest::qWait(100);
    QQuickItem* limitCard = shell.item("askCard", rowItem(list, limitRow));
    QVERIFY(limitCard);
    QQuickItem* more = nullptr;
    for (QQuickItem* text : shell.shownTexts(limitCard)) {
        if (text->property("text").toString() == QStringLiteral("Още 100 заявки"))
            more = text->parentItem();
    }
    QVERIFY2(more, qPrintable(shell.shownStrings(limitCard).join(" | ")));
    checkTextsFit(shell);
    save(shell, QStringLiteral("chat-scripted-limit"));
    QTest::mouseClick(shell.window, Qt::LeftButton, {}, more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
    QTRY_VERIFY_WITH_TIMEOUT(controller->limit().isEmpty(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(controller->runState(), RunState::State::Review, 20000);
    QTRY_COMPARE(controller->messages()->lastIndexOf(QStringLiteral("key"), QStringLiteral("limit")), -1);
    bool answered = false;
    for (int i = 0; i < controller->messages()->rowCount(); ++i) {
        const QVariantMap message = controller->messages()->get(i);
        answered |= message.value("kind") == QLatin1String("user") && message.value("text") == QStringLiteral("Продължи");
    }
    QVERIFY(answered);
    QTest::qWait(100);
    checkTextsFit(shell);
    save(shell, QStringLiteral("chat-scripted-answered"));
}

// What a scripted method says outside its work blocks: the method's message
// in the chat, its Markdown and TeX drawn as in every agent message, above
// the closing row.
void ChatCapturesTest::scriptedWordsAreDrawnInTheChat()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kazva.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("МЕТОД „Казва“\nСХЕМА\n  АГЕНТ идеи „Идеи“\nКРАЙ\n"
                              "РАБОТИ идеи „Мисля…“\n  ОТЧЕТ „Две идеи.“\nКРАЙ\n"
                              "ДОКУМЕНТ „Обзор“; „# Обзор“\n"
                              "КАЖИ „**Готово:** 2 идеи, от тях е изпълнена 1 с $R^2 = 0.93$.“\n")
                   .toUtf8());
    file.close();
    ShellWindow shell(Variables{{"QX_VIEW", "chat"},
                                {"QX_SCRIPT_FILE", path.toUtf8()},
                                {"QX_CREATE_GOAL", "Кога да налеем втория етаж?"}});
    QVERIFY(shell.window);
    QVERIFY(QTest::qWaitForWindowExposed(shell.window));
    RunController* controller = shell.controller();
    int closing = -1;
    waitForClosingRow(shell, &closing);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(controller->messages()->get(closing - 1).value("key").toString(), QString());

    QQuickItem* list = chatList(shell);
    QTest::qWait(200); // the list follows the end
    QTRY_VERIFY(rowItem(list, closing - 1) && rowItem(list, closing));
    QQuickItem* words = rowItem(list, closing - 1);
    QQuickItem* header = shell.item("header", words);
    QVERIFY(header);
    QVERIFY2(shell.shownStrings(header).contains("Казва"), qPrintable(shell.shownStrings(header).join(" | ")));
    QQuickItem* body = shell.item("body", words);
    QVERIFY(body && body->isVisible() && body->height() > 10);
    // Bold as Markdown gives it, and the formula as a typeset image.
    const QString html = body->property("text").toString();
    QVERIFY2(html.contains("font-weight:600") && html.contains("image://math/"), qPrintable(html));
    QVERIFY(!html.contains("**"));
    QQuickItem* last = rowItem(list, closing);
    QVERIFY(words->mapToScene(QPointF(0, words->height())).y() <= last->mapToScene(QPointF(0, 0)).y() + 0.5);
    checkTextsFit(shell);
    save(shell, QStringLiteral("chat-scripted-words"));
}

// A model's message with a display formula and an inline one, both wider
// than the chat: each is drawn at 0.7 of the text's size or more, and the
// message scrolls sideways inside its column instead of being cut.
void ChatCapturesTest::longFormulasScrollInTheirMessage()
{
    QStringList terms;
    for (int i = 1; i <= 30; ++i)
        terms << QStringLiteral("a_{{%1}} x_{{%1}}^{{2}}").arg(i);
    const QString sum = terms.join(QStringLiteral(" + "));
    QTemporaryDir dir;
    const QByteArray path =
        writeScript(dir, QStringLiteral("formuli.txt"),
                    QStringLiteral("МЕТОД „Формули“\nСХЕМА\n  АГЕНТ идеи „Идеи“\nКРАЙ\n"
                                   "РАБОТИ идеи „Мисля…“\n  ОТЧЕТ „Готово.“\nКРАЙ\n"
                                   "КАЖИ „Целевата функция е“ & НОВ_РЕД & НОВ_РЕД & „$$F(x) = ")
                        + sum + QStringLiteral("$$“ & НОВ_РЕД & НОВ_РЕД & „и тя се минимизира.“\n")
                        + QStringLiteral("КАЖИ „Вътре в реда: $F(x) = ") + sum
                        + QStringLiteral("$ се минимизира.“\n"));
    QVERIFY(!path.isEmpty());
    ShellWindow shell(Variables{{"QX_VIEW", "chat"},
                                {"QX_SCRIPT_FILE", path},
                                {"QX_CREATE_GOAL", "Коя функция да минимизираме?"}});
    QVERIFY(shell.window);
    QVERIFY(QTest::qWaitForWindowExposed(shell.window));
    int closing = -1;
    waitForClosingRow(shell, &closing);
    if (QTest::currentTestFailed())
        return;
    QQuickItem* list = chatList(shell);
    QTest::qWait(200); // the list follows the end
    QQuickItem* chat = shell.item("chat");
    const QRectF pane = chat->mapRectToScene(QRectF(0, 0, chat->width(), chat->height()));
    static const QRegularExpression size(QStringLiteral("image://math/[di]/([0-9.]+)/"));
    for (const int row : {closing - 2, closing - 1}) {
        QTRY_VERIFY(rowItem(list, row));
        QQuickItem* message = rowItem(list, row);
        QQuickItem* scroll = shell.item("bodyScroll", message);
        QQuickItem* body = shell.item("body", message);
        QVERIFY(scroll && body);
        const QRegularExpressionMatch m = size.match(body->property("text").toString());
        QVERIFY(m.hasMatch());
        QVERIFY2(m.captured(1).toDouble() >= 0.7 * body->property("size").toDouble(), qPrintable(m.captured(1)));
        QVERIFY(scroll->property("contentWidth").toReal() > scroll->width());
        QVERIFY(scroll->clip());
        const QRectF box = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
        QVERIFY(box.left() >= pane.left() - 0.5 && box.right() <= pane.right() + 0.5);
        QQuickItem* bar = shell.item("sideBar", scroll);
        QVERIFY(bar && bar->isVisible());
    }
    checkTextsFit(shell);
    save(shell, QStringLiteral("chat-long-formulas"));
    QQuickItem* scroll = shell.item("bodyScroll", rowItem(list, closing - 2));
    scroll->setProperty("contentX", scroll->property("contentWidth").toReal() - scroll->width());
    QTest::qWait(50);
    save(shell, QStringLiteral("chat-long-formulas-scrolled"));
}

void ChatCapturesTest::wideTableScrollsInItsMessage_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024×640") << QSize(1024, 640);
    QTest::newRow("1440×900") << QSize(1440, 900);
    QTest::newRow("1920×1080") << QSize(1920, 1080);
}

// A method's report with a table of ten columns, sums and units in its
// cells: the table keeps the width its words need and scrolls sideways in
// its message, also by keys after Tab; kept at its start and its end.
void ChatCapturesTest::wideTableScrollsInItsMessage()
{
    QFETCH(QSize, size);
    QTemporaryDir dir;
    const QByteArray path = writeScript(dir, QStringLiteral("budjet.txt"), QString::fromUtf8(R"(МЕТОД „Бюджет на обектите“
СХЕМА
  АГЕНТ отчет „Отчет“
КРАЙ
РАБОТИ отчет „Пиша отчета…“
  ОТЧЕТ „Готово.“
КРАЙ
КАЖИ „Бюджетът по обекти към края на месеца:“ & НОВ_РЕД & НОВ_РЕД & „| Обект | Бюджет | Изразходвано | Остатък | Срок | Закъснение | Изпълнител | Риск | Статус | Бележка |“ & НОВ_РЕД & „|---|---|---|---|---|---|---|---|---|---|“ & НОВ_РЕД & „| ПСОВ Кубратово | 123 456 лв. | 98 200 лв. | 25 256 лв. | 12 седм. | 3 седм. | Хидрострой АД | висок | в ход | бюджетът е преразгледан |“ & НОВ_РЕД & „| Помпена станция | 48 900 лв. | 48 900 лв. | 0 лв. | 6 седм. | няма | Водстрой ЕООД | нисък | завършен | без забележки |“ & НОВ_РЕД & „| Биологично стъпало | 1 234 567 лв. | 640 000 лв. | 594 567 лв. | 20 седм. | 5 седм. | Хидрострой АД | среден | в ход | чака доставка на помпите |“ & НОВ_РЕД & НОВ_РЕД & „Остатъкът покрива закъсненията.“
)"));
    QVERIFY(!path.isEmpty());
    ShellWindow shell(Variables{{"QX_VIEW", "chat"},
                                {"QX_SCRIPT_FILE", path},
                                {"QX_CREATE_GOAL", "Бюджетът на обектите"}});
    QVERIFY(shell.window);
    QVERIFY(QTest::qWaitForWindowExposed(shell.window));
    shell.window->resize(size);
    int closing = -1;
    waitForClosingRow(shell, &closing);
    if (QTest::currentTestFailed())
        return;
    QQuickItem* list = chatList(shell);
    QTest::qWait(200); // the list follows the end
    QTRY_VERIFY(rowItem(list, closing - 1));
    QQuickItem* message = rowItem(list, closing - 1);
    QQuickItem* scroll = shell.item("bodyScroll", message);
    QQuickItem* body = shell.item("body", message);
    QVERIFY(scroll && body);
    QVERIFY(body->property("text").toString().contains(QStringLiteral("<table")));
    QVERIFY2(scroll->property("contentWidth").toReal() > scroll->width(), "the table is squeezed");
    QQuickItem* chat = shell.item("chat");
    const QRectF pane = chat->mapRectToScene(QRectF(0, 0, chat->width(), chat->height()));
    const QRectF box = scroll->mapRectToScene(QRectF(0, 0, scroll->width(), scroll->height()));
    QVERIFY(box.left() >= pane.left() - 0.5 && box.right() <= pane.right() + 0.5);
    const QString name = QStringLiteral("chat-wide-table-%1x%2").arg(size.width()).arg(size.height());
    save(shell, name);
    // By keys: Tab from the message's header to the table, End to its end.
    shell.item("nodeChip", message)->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(shell.window, Qt::Key_Tab);
    QCOMPARE(shell.window->activeFocusItem(), scroll);
    QTest::keyClick(shell.window, Qt::Key_End);
    QTRY_VERIFY(std::abs(scroll->property("contentX").toReal()
                         - (scroll->property("contentWidth").toReal() - scroll->width())) < 0.5);
    QTest::qWait(50);
    save(shell, name + QStringLiteral("-end"));
}

void ChatCapturesTest::chatHookScrollsAndFlashes_data()
{
    QTest::addColumn<QByteArray>("node");
    QTest::newRow("the working node, last") << QByteArray("rank");
    QTest::newRow("a node higher up") << QByteArray("gen");
    QTest::newRow("the first row") << QByteArray("scientist");
}

// QX_CHAT: the chat is shown, the node's last row stands in the middle of the
// list (or as near as the list's ends allow) and every row of the node lights
// up, then fades; rows of other nodes stay plain.
void ChatCapturesTest::chatHookScrollsAndFlashes()
{
    QFETCH(QByteArray, node);
    const QString key = QString::fromUtf8(node);
    ShellWindow shell(Variables{{"QX_CHAT", node}});
    QVERIFY(shell.window);
    QVERIFY(QTest::qWaitForWindowExposed(shell.window));
    // A new step of the playing example brings the list back to its end.
    if (shell.controller()->playing())
        shell.controller()->togglePlay();
    QTRY_COMPARE(shell.window->property("view").toString(), QString("chat"));
    QCOMPARE(shell.window->property("flashKey").toString(), key);
    QCOMPARE(shell.controller()->selectedNode(), key);
    QQuickItem* list = chatList(shell);
    QTRY_VERIFY(!list->property("stick").toBool()); // scrollToKey runs after the switch
    const int row = shell.controller()->messages()->lastIndexOf(QStringLiteral("key"), key);
    QVERIFY(row >= 0);
    QTRY_VERIFY(rowItem(list, row));
    // The rows around it are laid out over a few frames, and the list places
    // the row again after each; on a busy machine that takes longer.
    const auto centreShown = [&] {
        QQuickItem* item = rowItem(list, row);
        return item
               && list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                      .contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).center());
    };
    QTRY_VERIFY_WITH_TIMEOUT(centreShown(), 5000);
    QTest::qWait(50);
    QQuickItem* message = rowItem(list, row);
    const QRectF shown = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    const QRectF box = message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
    save(shell, QStringLiteral("chat-flash-") + key);
    QVERIFY2(shown.contains(box.center()), qPrintable(QStringLiteral("row %1 at %2..%3, list %4..%5")
                                                          .arg(row)
                                                          .arg(box.top())
                                                          .arg(box.bottom())
                                                          .arg(shown.top())
                                                          .arg(shown.bottom())));
    // The list's bounds clamp a row near either end.
    if (!list->property("atYEnd").toBool() && !list->property("atYBeginning").toBool())
        QVERIFY2(qAbs(box.center().y() - shown.center().y()) < 2,
                 qPrintable(QStringLiteral("row %1 of %2 at %3..%4, list %5..%6")
                                .arg(row)
                                .arg(shell.controller()->messages()->rowCount())
                                .arg(box.top())
                                .arg(box.bottom())
                                .arg(shown.top())
                                .arg(shown.bottom())));
    QQuickItem* flash = shell.item("flash", message);
    const QColor selectedSoft = themeColour(shell, "selectedSoft");
    QTRY_VERIFY(near(flash->property("color").value<QColor>(), selectedSoft, 2));
    save(shell, QStringLiteral("chat-flash-") + key);
    for (int i = 0; i < shell.controller()->messages()->rowCount(); ++i) {
        QQuickItem* other = rowItem(list, i);
        if (other && other->property("key").toString() != key)
            QCOMPARE(shell.item("flash", other)->property("color").value<QColor>().alpha(), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(shell.window->property("flashKey").toString().isEmpty(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(flash->property("color").value<QColor>().alpha(), 0, 5000);
}

QTEST_MAIN(ChatCapturesTest)
#include "tst_chatcaptures.moc"
