#include "app/engines/EventIntake.h"
#include "app/sessions/ChatPlaces.h"
#include "app/sessions/EarlierRun.h"
#include "app/sessions/SessionJson.h"
#include "app/views/ChatRows.h"
#include "ScriptedRowsStub.h"
#include "ScriptedViewsKit.h"

#include <QJsonDocument>
#include <QTest>

// The chat: goal, cards, steps with the scientist's messages woven in, and
// the closing rows.
class ChatRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void waitingSessionShowsGoalAndCards();
    void confirmedRunWeavesChatBeforeSteps();
    void nothingIsCutOnceStarted();
    void closingRows_data();
    void closingRows();
    void demoCurrentStepTypesAndLastStepCloses();
    void pendingReplyTypes();
    void unansweredQuestionIsMarked();
    void progressTextFollowsWorkingStep();
    void scriptedCardsAndEnd();
    void scriptedMethodsWordsStandWhereSaid();
    void rowsStandWhereTheyHappened_data();
    void rowsStandWhereTheyHappened();
    void fileWithoutTheEndReadsAsBefore();

private:
    Sessions::Scenario m_scenario;
};

namespace {

Sessions::Session builtIn()
{
    Sessions::Session s;
    s.id = "00000000-0000-4000-8000-000000000003";
    s.goal = "Как да ускорим строежа?";
    s.created = QDateTime(QDate(2026, 3, 2), QTime(8, 5));
    s.confirmed = {{"alg", false}, {"crit", false}, {"tot", false}};
    return s;
}

Sessions::LiveEntry live(const QString& node, const QString& text, bool working = false, bool user = false)
{
    Sessions::LiveEntry e;
    e.node = node;
    e.text = text;
    e.time = "08:30";
    e.working = working;
    e.user = user;
    return e;
}

Sessions::ChatEntry said(const QString& text, int at, const QString& node = {})
{
    Sessions::ChatEntry e;
    e.user = node.isEmpty();
    e.node = node;
    e.text = text;
    e.time = "08:20";
    e.at = at;
    return e;
}

QStringList column(const QList<ChatRow>& rows, const char* role)
{
    QStringList out;
    for (const ChatRow& row : rows)
        out.append(RowRoles::toMap(row).value(role).toString());
    return out;
}

void confirmAll(Sessions::Session& s)
{
    for (auto it = s.confirmed.begin(); it != s.confirmed.end(); ++it)
        it.value() = true;
}

QStringList timed(const QList<ChatRow>& rows, qsizetype from)
{
    QStringList out;
    for (qsizetype i = from; i < rows.size(); ++i)
        out.append(rows.at(i).text + " @" + rows.at(i).time);
    return out;
}

// A run played as the controller takes it in: its events at the times they
// come, the scientist's messages where sendMessage puts them (before the
// step the run reports next), a crash and the reopening, and the rows the
// chat then shows after the goal and the cards, each with its time.
struct Played {
    Sessions::Session session;
    QDateTime clock = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
    const Views::ScriptedRows* views = nullptr;
    QStringList looked; // the rows as the chat showed them at "look"

    void event(const QVariantMap& e) { EventIntake::apply(session, e, clock); }
    void message(const QString& text, const QString& replyNode, const QString& reply)
    {
        const QString time = clock.toString("HH:mm");
        Sessions::ChatEntry own = said(text, ChatPlaces::placeNow(session));
        own.time = time;
        Sessions::ChatEntry answer = said(reply, own.at, replyNode);
        answer.user = false;
        answer.time = time;
        session.extra << own << answer;
    }
    // The reply comes right under the question, as the conversation puts it.
    void askAgain()
    {
        for (qsizetype i = session.extra.size() - 1; i >= 0; --i) {
            const Sessions::ChatEntry& question = session.extra.at(i);
            if (!question.user || (i + 1 < session.extra.size() && !session.extra.at(i + 1).user))
                continue;
            Sessions::ChatEntry reply = said("Отговор: " + question.text, question.at, "supervisor");
            reply.time = clock.toString("HH:mm");
            ChatPlaces::insertUnder(session, i, reply);
            return;
        }
    }
    // Saved as sessions.json holds it and read back.
    void reopen(const Sessions::Scenario& scenario)
    {
        const SessionJson::ReadContext context{int(scenario.steps.size()), scenario.defaults};
        session = SessionJson::fromJson(SessionJson::toJson(session), context);
    }

    void play(const QStringList& actions, const Sessions::Scenario& scenario)
    {
        for (const QString& action : actions) {
            const QString verb = action.section(' ', 0, 0);
            const QString node = action.section(' ', 1, 1);
            const QString rest = action.section(' ', 2);
            if (verb.startsWith('@'))
                clock.setTime(QTime::fromString(verb.mid(1), "HH:mm"));
            else if (verb == u"work" || verb == u"step")
                event({{"type", "step"}, {"node", node}, {"text", rest}, {"working", verb == u"work"}});
            else if (verb == u"say")
                event({{"type", "answer"}, {"node", ""}, {"text", action.section(' ', 1)}});
            else if (verb == u"asks") { // the method's question to the scientist, and the answer
                event({{"type", "ask"}, {"node", node}, {"text", rest.section('|', 0, 0)}});
                event({{"type", "asked"}, {"node", node}, {"answer", rest.section('|', 1)}});
            } else if (verb == u"ask") // a question, and the reply of `node`
                message(rest, node == u"-" ? QString() : node, "Отговор: " + rest);
            else if (verb == u"wait") { // a question whose reply is still awaited
                message(rest, node, QString());
                session.extra.last().pending = 7;
            } else if (verb == u"again") // the question left without its reply, asked again
                askAgain();
            else if (verb == u"status")
                event({{"type", "status"}, {"state", node}});
            else if (verb == u"error")
                event({{"type", "error"}, {"text", action.section(' ', 1)}});
            else if (verb == u"finished")
                event({{"type", "finished"}, {"cycle", 1}});
            else if (verb == u"fresh")
                event({{"type", "fresh"}});
            else if (verb == u"resume") { // ▶ on a scripted run: it replays its journal
                session.runStatus = RunStatus::Running;
                session.ended.clear();
                EarlierRun::begin(session);
            } else if (verb == u"look")
                looked = timed(ChatRows::build({session, scenario, views, clock}), session.scripted ? 1 : 4);
            else if (verb == u"reopen")
                reopen(scenario);
            else if (verb == u"kill") { // saved while the run went, then the program ended
                session.runStatus = RunStatus::Running;
                reopen(scenario);
            } else
                QFAIL(qPrintable("неизвестно действие " + action));
        }
    }
};

} // namespace

void ChatRowsTest::initTestCase()
{
    m_scenario = Sessions::loadScenario();
}

void ChatRowsTest::waitingSessionShowsGoalAndCards()
{
    Sessions::Session s = builtIn();
    s.extra = {said("хипотеза: по-рано", -1)};
    const QList<ChatRow> rows = ChatRows::build({s, m_scenario});
    QCOMPARE(column(rows, "key"), QStringList({"scientist", "config", "supervisor", "goal", "u"}));
    QCOMPARE(column(rows, "widget"), QStringList({"", "tot", "alg", "crit", ""}));
    QCOMPARE(rows.at(0).text, s.goal);
    QCOMPARE(rows.at(0).who, "Учен");
    QCOMPARE(rows.at(0).time, "08:05");
    QCOMPARE(rows.at(1).text, "Преди да започна, потвърдете как да разклонявам търсенето.");
    QCOMPARE(rows.at(1).nodeTitle, m_scenario.nodeIndex.value("config").value("title").toString());
    QCOMPARE(rows.at(4).who, "Учен в контура");
}

void ChatRowsTest::confirmedRunWeavesChatBeforeSteps()
{
    Sessions::Session s = builtIn();
    confirmAll(s);
    s.runStatus = RunStatus::Running;
    s.live = {live("scientist", "цел"), live("goal", "Разчетох целта."), live("loop", "добави", false, true),
              live("gen", "Генерирам", true)};
    s.extra = {said("първо", 1), said("второ", 1), said("накрая", 7), said("отговор", 3, "supervisor")};
    const QList<ChatRow> rows = ChatRows::build({s, m_scenario});
    QCOMPARE(column(rows, "key"),
             QStringList({"scientist", "config", "supervisor", "goal", "u", "u", "goal", "loop", "supervisor", "u",
                          "gen"}));
    QCOMPARE(column(rows, "text").mid(4), QStringList({"първо", "второ", "Разчетох целта.", "добави", "отговор",
                                                       "накрая", "Генерирам"}));
    const ChatRow loop = rows.at(7);
    QCOMPARE(loop.kind, "user");
    QCOMPARE(loop.who, "Учен в контура");
    // Still at work: under what was written meanwhile, as a typing row.
    const ChatRow gen = rows.at(10);
    QCOMPARE(gen.kind, "bot");
    QVERIFY(gen.typing);
    QCOMPARE(gen.time, "08:30");
    QCOMPARE(rows.at(8).kind, "bot");
}

void ChatRowsTest::nothingIsCutOnceStarted()
{
    Sessions::Session s = builtIn();
    s.runStatus = RunStatus::Running; // a group reset after the start
    s.live = {live("goal", "a"), live("config", "b")};
    QCOMPARE(ChatRows::build({s, m_scenario}).size(), 6);
    s.runStatus = RunStatus::Idle;
    QCOMPARE(ChatRows::build({s, m_scenario}).size(), 4);
}

void ChatRowsTest::closingRows_data()
{
    QTest::addColumn<RunStatus>("runStatus");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QString>("nextPick");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");
    const QString refused =
        QStringLiteral("Няма API ключ за claude. Въведете го в Настройки → Езикови модели и натиснете ▶.");
    const QString clientNoKey = QStringLiteral("Няма API ключ за kimi. Въведете го в Настройки → Езикови модели.");
    const QString rejected = QStringLiteral("Ключът е отхвърлен: invalid x-api-key");
    // A stopped or failed run offers to play again; a missing or refused key
    // also the way to the settings.
    QTest::newRow("stopped") << RunStatus::Stopped << true << "" << "" << "supervisor" << "stopped"
                             << "Изпълнението е спряно. Натиснете ▶ в диаграмата, за да продължа от записаната памет.";
    QTest::newRow("error") << RunStatus::Error << true << "" << "ключът липсва" << "supervisor" << "stopped"
                           << "Изпълнението спря: ключът липсва";
    QTest::newRow("refused for want of a key") << RunStatus::Error << true << "" << refused << "supervisor"
                                               << "key" << "Изпълнението спря: " + refused;
    QTest::newRow("model client without a key") << RunStatus::Error << true << "" << clientNoKey << "supervisor"
                                                << "key" << "Изпълнението спря: " + clientNoKey;
    QTest::newRow("key refused by the provider") << RunStatus::Error << true << "" << rejected << "supervisor"
                                                 << "key" << "Изпълнението спря: " + rejected;
    QTest::newRow("a model's words about a key") << RunStatus::Error << true << ""
                                                 << "Грешка 500: the key was rejected" << "supervisor" << "stopped"
                                                 << "Изпълнението спря: Грешка 500: the key was rejected";
    QTest::newRow("review, in the loop") << RunStatus::Review << true << "" << "" << "next" << "budget"
                                         << "Цикъл 2 приключи. Как да продължа?";
    QTest::newRow("review, next") << RunStatus::Review << false << "next" << "" << "next" << "budget"
                                  << "Приех — цикъл 3 стартира с текущите параметри.";
    QTest::newRow("review, stop") << RunStatus::Review << true << "stop" << "" << "next" << "budget"
                                  << "Спрях. Обзорът е готов за преглед.";
    QTest::newRow("review, edit") << RunStatus::Review << true << "edit" << "" << "next" << "budget"
                                  << "Отворих параметрите по-горе за редакция.";
    QTest::newRow("review, alone") << RunStatus::Review << false << "" << "" << "next" << ""
                                   << "Изследването приключи след цикъл 2. Обзорът и класацията са в панела „Резултати“.";
}

void ChatRowsTest::closingRows()
{
    QFETCH(RunStatus, runStatus);
    QFETCH(bool, loop);
    QFETCH(QString, nextPick);
    QFETCH(QString, error);
    Sessions::Session s = builtIn();
    confirmAll(s);
    s.runStatus = runStatus;
    s.loop = loop;
    s.nextPick = nextPick;
    s.error = error;
    s.summary = {{"cycle", 2}};
    s.live = {live("goal", "a")};
    s.ended = {{"after", 0}, {"time", "13:58"}};
    const QDateTime now(QDate(2026, 3, 2), QTime(14, 7));
    const QList<ChatRow> rows = ChatRows::build({s, m_scenario, nullptr, now});
    QCOMPARE(rows.size(), 6);
    const ChatRow last = rows.last();
    QTEST(last.key, "key");
    QTEST(last.widget, "widget");
    QTEST(last.text, "text");
    QCOMPARE(last.node, "supervisor");
    // When the run ended, not when the chat is shown.
    QCOMPARE(last.time, "13:58");
}

void ChatRowsTest::demoCurrentStepTypesAndLastStepCloses()
{
    Sessions::Session s = Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime());
    s.step = 8;
    QList<ChatRow> rows = ChatRows::build({s, m_scenario});
    QCOMPARE(rows.size(), 4 + 9);
    QCOMPARE(rows.last().key, m_scenario.steps.at(8).node);
    QCOMPARE(rows.last().text, "работи…");
    QVERIFY(rows.last().typing);
    QCOMPARE(rows.last().time, "10:28");
    const ChatRow loop = rows.at(4 + 6);
    QCOMPARE(loop.kind, "user");
    QCOMPARE(loop.key, "loop");

    const int n = int(m_scenario.steps.size());
    s.step = n - 1;
    s.error = "не се показва";
    rows = ChatRows::build({s, m_scenario});
    for (const ChatRow& row : rows)
        QVERIFY(!row.typing);
    QCOMPARE(rows.last().key, "next");
    QCOMPARE(rows.last().widget, "budget");
    QCOMPARE(rows.last().text, "Цикъл 1 приключи. Как да продължа?");
    const int m = 2 * n + 612;
    QCOMPARE(rows.last().time,
             QStringLiteral("%1:%2").arg(m / 60, 2, 10, QChar('0')).arg(m % 60, 2, 10, QChar('0')));
    QVERIFY(!column(rows, "text").join("|").contains("Изпълнението"));
}

void ChatRowsTest::pendingReplyTypes()
{
    Sessions::Session s = builtIn();
    confirmAll(s);
    Sessions::ChatEntry reply = said("", -1, "supervisor");
    reply.pending = 3;
    s.extra = {reply};
    const QList<ChatRow> rows = ChatRows::build({s, m_scenario});
    QCOMPARE(rows.last().key, "supervisor");
    QVERIFY(rows.last().typing);
}

// A question an earlier run of the program left without its reply carries
// the offer to ask again; one whose reply is on its way shows the typing row
// under it instead, and an answered one shows neither.
void ChatRowsTest::unansweredQuestionIsMarked()
{
    Sessions::Session s = builtIn();
    confirmAll(s);
    Sessions::ChatEntry left = said("Кой води?", -1);
    left.unanswered = true;
    Sessions::ChatEntry asking = said("А защо?", -1);
    asking.unanswered = true;
    asking.asking = 4;
    Sessions::ChatEntry typing = said("", -1, "supervisor");
    typing.pending = 4;
    s.extra = {said("Колко цикъла?", -1), said("Два.", -1, "supervisor"), left, asking, typing};
    const QList<ChatRow> rows = ChatRows::build({s, m_scenario});
    QCOMPARE(column(rows, "text").mid(4), QStringList({"Колко цикъла?", "Два.", "Кой води?", "А защо?", ""}));
    QCOMPARE(column(rows, "widget").mid(4), QStringList({"", "", "unanswered", "", ""}));
    const ChatRow marked = rows.at(6);
    QCOMPARE(marked.key, "u");
    QCOMPARE(marked.kind, "user");
    QCOMPARE(marked.time, "08:20");
    QVERIFY(rows.last().typing);
}

void ChatRowsTest::progressTextFollowsWorkingStep()
{
    Sessions::Session s = builtIn();
    confirmAll(s);
    s.runStatus = RunStatus::Running;
    s.live = {live("gen", "Генерирам", true)};
    s.progressTexts = {{"gen", "3 / 8"}};
    QCOMPARE(ChatRows::build({s, m_scenario}).last().text, "Генерирам · 3 / 8");
    s.live[0].working = false;
    QCOMPARE(ChatRows::build({s, m_scenario}).last().text, "Генерирам");
}

void ChatRowsTest::scriptedCardsAndEnd()
{
    ScriptedRowsStub scripted;
    scripted.info.name = "Метод на опитите";
    scripted.info.groups = {QVariantMap{{"key", "g0"}}, QVariantMap{{"key", "g1"}}};

    Sessions::Session s = builtIn();
    s.scripted = true;
    s.confirmed = {{"g0", true}, {"g1", false}};
    s.live = {live("n1", "Стъпка")};
    s.runStatus = RunStatus::Review;
    const QList<ChatRow> rows = ChatRows::build({s, m_scenario, &scripted});
    QCOMPARE(column(rows, "key"), QStringList({"scientist", "g0", "g1", "n1", "method"}));
    QCOMPARE(rows.at(1).text, "Преди да започна, потвърдете параметрите на метода.");
    QCOMPARE(rows.at(2).text, QString());
    QCOMPARE(rows.at(1).nodeTitle, "Метод на опитите");
    QCOMPARE(rows.at(1).icon, "tune");
    QCOMPARE(rows.last().nodeTitle, "Метод на опитите");

    s.runStatus = RunStatus::Idle;
    QCOMPARE(column(ChatRows::build({s, m_scenario, &scripted}), "key"),
             QStringList({"scientist", "g0", "g1", "method"}));
    scripted.info.groups.clear();
    s.confirmed.clear();
    QCOMPARE(column(ChatRows::build({s, m_scenario, &scripted}), "key"), QStringList({"scientist", "n1", "method"}));
}

// What a scripted method says outside its work blocks comes before the step
// that followed it, among the chat entries in the order they came, and after
// the last step before the closing rows; a work block's answers stay in its
// node's detail.
void ChatRowsTest::scriptedMethodsWordsStandWhereSaid()
{
    ScriptedRowsStub scripted;
    scripted.info.name = "Метод на опитите";
    const auto words = [](const QString& text, QVariant at, QVariant after) {
        QVariantMap said{{"text", text}, {"time", "09:41"}};
        if (at.isValid())
            said.insert("at", at);
        if (after.isValid())
            said.insert("after", after);
        return QVariant(said);
    };

    Sessions::Session s = builtIn();
    s.scripted = true;
    s.confirmed.clear();
    s.runStatus = RunStatus::Error;
    s.live = {live("n1", "Първа стъпка"), live("n2", "Втора стъпка")};
    // Two entries before the second step; the method spoke after the first of them.
    s.extra = {said("насока", 1), said("отговор", 1, "n1"), said("по-късно", -1)};
    s.answers = {{"", {words("**Начало:** $x^2$", 0, 0), words("между", 1, 1), words("накрая", 2, 2),
                       words("от стар файл", {}, {}), words("извън реда", 9, 3)}},
                 {"n1", {words("от възела", 1, 0)}}};
    const QList<ChatRow> rows = ChatRows::build({s, m_scenario, &scripted});
    QCOMPARE(column(rows, "text"),
             QStringList({s.goal, "**Начало:** $x^2$", "Първа стъпка", "насока", "между", "отговор", "Втора стъпка",
                          "накрая", "от стар файл", "извън реда", "", "по-късно"}));
    QCOMPARE(column(rows, "key"),
             QStringList({"scientist", "", "n1", "u", "", "n1", "n2", "", "", "", "method", "u"}));
    // The method's own message, in Markdown with TeX, as its replies are.
    const ChatRow first = rows.at(1);
    QCOMPARE(first.kind, "bot");
    QCOMPARE(first.node, QString());
    QCOMPARE(first.nodeTitle, "Метод на опитите");
    QCOMPARE(first.icon, "tune");
    QCOMPARE(first.time, "09:41");
    QVERIFY(!first.typing);

    // Not before the run: nothing but the goal and the cards stands then.
    scripted.info.groups = {QVariantMap{{"key", "g0"}}};
    s.confirmed = {{"g0", false}};
    s.runStatus = RunStatus::Idle;
    QCOMPARE(column(ChatRows::build({s, m_scenario, &scripted}), "key"), QStringList({"scientist", "g0", "method", "u"}));
    // A built-in session's answers never reach the chat.
    s.scripted = false;
    s.confirmed.clear();
    s.runStatus = RunStatus::Running;
    QVERIFY(!column(ChatRows::build({s, m_scenario}), "text").contains("накрая"));
}

void ChatRowsTest::rowsStandWhereTheyHappened_data()
{
    QTest::addColumn<bool>("scripted");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("rows");
    // The rows the chat showed at "look", while the run went.
    QTest::addColumn<QStringList>("looked");

    const QString done = "Методът приключи. Резултатите са във възлите на схемата и в панела „Резултати“.";
    const QString stopped = "Изпълнението е спряно. Натиснете ▶ в изгледа „Схема“ — ще продължа оттам, докъдето "
                            "стигнах: направените заявки не се повтарят.";
    // The method's last work block ends at 09:02; it speaks last at 09:04.
    const QStringList two{"@09:00", "work n1 Мисля…", "step n1 Първа", "@09:02", "work n2 Мисля…", "step n2 Втора"};

    QTest::newRow("scripted, a question before the last stretch")
        << true << QStringList{"@09:00", "work n1 Мисля…", "step n1 Първа", "@09:01", "ask - Кой води?", "@09:02",
                               "work n2 Мисля…", "step n2 Втора", "@09:04", "say Готово.", "finished"}
        << QStringList{"Първа @09:00", "Кой води? @09:01", "Отговор: Кой води? @09:01", "Втора @09:02",
                       "Готово. @09:04", done + " @09:04"} << QStringList();
    QTest::newRow("scripted, a question in the last stretch")
        << true << two + QStringList{"@09:03", "ask - Как върви?", "@09:04", "say Готово.", "finished"}
        << QStringList{"Първа @09:00", "Втора @09:02", "Как върви? @09:03", "Отговор: Как върви? @09:03",
                       "Готово. @09:04", done + " @09:04"} << QStringList();
    QTest::newRow("scripted, guidance after the last words, before the end")
        << true << two + QStringList{"@09:04", "say Готово.", "@09:05", "ask - Пишете по-кратко.", "@09:06", "finished"}
        << QStringList{"Първа @09:00", "Втора @09:02", "Готово. @09:04", "Пишете по-кратко. @09:05",
                       "Отговор: Пишете по-кратко. @09:05", done + " @09:06"} << QStringList();
    QTest::newRow("scripted, a question after the end")
        << true << two + QStringList{"@09:04", "say Готово.", "finished", "@09:10", "ask - А сега?"}
        << QStringList{"Първа @09:00", "Втора @09:02", "Готово. @09:04", done + " @09:04", "А сега? @09:10",
                       "Отговор: А сега? @09:10"} << QStringList();
    QTest::newRow("scripted, stopped in the last stretch and reopened")
        << true << two + QStringList{"@09:03", "ask - Как върви?", "@09:05", "status stopped", "@09:20",
                                     "ask - Още ли?", "reopen"}
        << QStringList{"Първа @09:00", "Втора @09:02", "Как върви? @09:03", "Отговор: Как върви? @09:03",
                       stopped + " @09:05", "Още ли? @09:20", "Отговор: Още ли? @09:20"} << QStringList();
    // A crash: the program never heard the run end; it ended after the last
    // row the file kept.
    QTest::newRow("scripted, killed in the last stretch")
        << true << two + QStringList{"@09:03", "ask - Как върви?", "@09:07", "kill"}
        << QStringList{"Първа @09:00", "Втора @09:02", "Как върви? @09:03", "Отговор: Как върви? @09:03",
                       stopped + " @09:03"} << QStringList();
    // A step saved while it worked is left out on reading; the question asked
    // meanwhile keeps its place before the step that came after it.
    QTest::newRow("scripted, killed with a branch still working")
        << true << QStringList{"@09:00", "work n1 Мисля…", "@09:01", "ask - Кой?", "@09:02", "work n2 Мисля…",
                               "step n2 Втора", "kill"}
        << QStringList{"Кой? @09:01", "Отговор: Кой? @09:01", "Втора @09:02", stopped + " @09:02"} << QStringList();
    QTest::newRow("scripted, stopped with a branch still working")
        << true << QStringList{"@09:00", "work n1 Мисля…", "@09:01", "ask - Кой?", "@09:02", "work n2 Мисля…",
                               "step n2 Втора", "@09:03", "status stopped"}
        << QStringList{"Кой? @09:01", "Отговор: Кой? @09:01", "Втора @09:02", stopped + " @09:03"} << QStringList();

    const QString budget = "Цикъл 1 приключи. Как да продължа?";
    QTest::newRow("built-in, a question in the last stretch")
        << false << QStringList{"@10:00", "step goal Разчетох целта.", "@10:05", "work overview Пиша обзора…",
                                "@10:06", "ask supervisor Кой води?", "@10:08", "step overview Обзорът е готов.",
                                "finished", "@10:30", "ask supervisor А сега?"}
        << QStringList{"Разчетох целта. @10:00", "Кой води? @10:06", "Отговор: Кой води? @10:06",
                       "Обзорът е готов. @10:08", budget + " @10:08", "А сега? @10:30", "Отговор: А сега? @10:30"} << QStringList();
    // The reply awaited when the program closed is not kept; asked again, it
    // comes under its question, before the end, and what came after the end
    // stays after it.
    QTest::newRow("built-in, a reply awaited at the end, asked again after reopening")
        << false << QStringList{"@10:00", "step goal Разчетох целта.", "@10:05", "work overview Пиша обзора…",
                                "@10:06", "wait supervisor Кой води?", "@10:08", "step overview Обзорът е готов.",
                                "finished", "@10:10", "ask supervisor А сега?", "reopen", "@10:20", "again"}
        << QStringList{"Разчетох целта. @10:00", "Кой води? @10:06", "Отговор: Кой води? @10:20",
                       "Обзорът е готов. @10:08", budget + " @10:08", "А сега? @10:10", "Отговор: А сега? @10:10"} << QStringList();
    QTest::newRow("built-in, guidance in the last stretch, then an error")
        << false << QStringList{"@10:00", "step goal Разчетох целта.", "@10:05", "work overview Пиша обзора…",
                                "@10:06", "ask loop Насока: по-кратко.", "@10:09", "error Таймаут"}
        << QStringList{"Разчетох целта. @10:00", "Насока: по-кратко. @10:06", "Отговор: Насока: по-кратко. @10:06",
                       "Изпълнението спря: Таймаут @10:09"} << QStringList();
    // Killed during its configuration, the run starts over: it reads the
    // goal again and replays what its kept answers hold. What comes back the
    // same keeps its time and its place; the first new step ends the replay,
    // and the question asked in the killed run stands before it.
    QTest::newRow("built-in, resumed after a kill")
        << false
        << QStringList{"@08:01", "step scientist цел", "work goal Чета…", "step goal Разчетох целта.", "@08:03",
                       "work config Посоки…", "step config Три посоки.", "@08:05", "ask supervisor Защо три?",
                       "@08:06", "work 0 План…", "kill", "@09:00", "status running", "fresh", "step scientist цел",
                       "work goal Чета…", "step goal Разчетох целта.", "work config Посоки…",
                       "step config Три посоки.", "@09:02", "work 0 План…", "step 0 Нов план.", "@09:05",
                       "step overview Обзор.", "finished"}
        << QStringList{"Разчетох целта. @08:01", "Три посоки. @08:03", "Защо три? @08:05",
                       "Отговор: Защо три? @08:05", "Нов план. @09:02", "Обзор. @09:05", budget + " @09:05"} << QStringList();
    QTest::newRow("built-in, resumed to a different step")
        << false
        << QStringList{"@08:01", "step goal Разчетох целта.", "@08:03", "step config Три посоки.", "@08:05",
                       "ask supervisor Защо три?", "@08:06", "step 0 План.", "kill", "@09:00", "status running", "fresh",
                       "step goal Разчетох целта.", "step config Две посоки."}
        << QStringList{"Разчетох целта. @08:01", "Защо три? @08:05", "Отговор: Защо три? @08:05",
                       "Две посоки. @09:00"} << QStringList();
    // Within a step, in the order things happened: what was written while a
    // step worked stands before its finished row, and the working row stands
    // under what was written meanwhile, as a typing row does.
    QTest::newRow("scripted, a question while a step works")
        << true
        << QStringList{"@09:00", "work n1 Мисля…", "@09:01", "ask - Как върви?", "look", "@09:02", "step n1 Първа",
                       "@09:03", "work n2 Мисля…", "step n2 Втора", "@09:04", "finished"}
        << QStringList{"Как върви? @09:01", "Отговор: Как върви? @09:01", "Първа @09:02", "Втора @09:03",
                       done + " @09:04"}
        << QStringList{"Как върви? @09:01", "Отговор: Как върви? @09:01", "Мисля… @09:00"};
    QTest::newRow("scripted, a question inside nested work blocks")
        << true
        << QStringList{"@09:00", "work n1 Етап 1…", "@09:01", "work n2 Мисля…", "@09:02", "ask - Как върви?", "look",
                       "@09:03", "step n2 Втора", "@09:04", "step n1 Първа", "finished"}
        << QStringList{"Как върви? @09:02", "Отговор: Как върви? @09:02", "Втора @09:03", "Първа @09:04",
                       done + " @09:04"}
        << QStringList{"Как върви? @09:02", "Отговор: Как върви? @09:02", "Етап 1… @09:00", "Мисля… @09:01"};
    QTest::newRow("built-in, a question while a phase works")
        << false
        << QStringList{"@10:00", "step goal Разчетох целта.", "@10:02", "work gen Генерирам…", "@10:03",
                       "ask supervisor Кой води?", "@10:05", "step gen Пет хипотези.", "finished"}
        << QStringList{"Разчетох целта. @10:00", "Кой води? @10:03", "Отговор: Кой води? @10:03",
                       "Пет хипотези. @10:05", budget + " @10:05"}
        << QStringList();

    // Resumed after a kill, a scripted run replays its journal. A question
    // typed meanwhile stands after everything the first run showed, which
    // the chat keeps showing, and before what the run does anew.
    const QStringList firstRun{"@09:00", "step n1 А свърши.", "@09:01", "ask - Първи въпрос?", "@09:02",
                               "step n2 Б свърши.", "@09:03", "step n1 В свърши.", "@09:04", "ask - Втори въпрос?",
                               "@09:05", "step n2 Г свърши.", "@09:06", "work n1 Мисля…", "kill", "@10:00", "resume"};
    const QStringList replay{"work n1 Мисля…", "step n1 А свърши.", "work n2 Мисля…", "step n2 Б свърши.",
                             "work n1 Мисля…", "step n1 В свърши.", "work n2 Мисля…", "step n2 Г свърши."};
    const QStringList shownBefore{"А свърши. @09:00",  "Първи въпрос? @09:01", "Отговор: Първи въпрос? @09:01",
                                  "Б свърши. @09:02",  "В свърши. @09:03",     "Втори въпрос? @09:04",
                                  "Отговор: Втори въпрос? @09:04", "Г свърши. @09:05"};
    const QStringList asked{"Докъде стигна? @10:01", "Отговор: Докъде стигна? @10:01"};
    const QStringList anew{"@10:05", "work n1 Мисля…", "step n1 Д свърши.", "finished"};
    QTest::newRow("scripted, resumed: a question at the start of the replay")
        << true << firstRun + QStringList{"@10:01", "ask - Докъде стигна?", "look"} + replay + anew
        << shownBefore + asked + QStringList{"Д свърши. @10:05", done + " @10:05"} << shownBefore + asked;
    QTest::newRow("scripted, resumed: a question in the middle of the replay")
        << true << firstRun + replay.mid(0, 4) + QStringList{"@10:01", "ask - Докъде стигна?", "look"} + replay.mid(4) + anew
        << shownBefore + asked + QStringList{"Д свърши. @10:05", done + " @10:05"} << shownBefore + asked;
    // Stopped or killed before the replay is over, the session still shows
    // what the first run did, and the question after it.
    QTest::newRow("scripted, resumed: stopped during the replay")
        << true << firstRun + replay.mid(0, 2) + QStringList{"@10:01", "ask - Докъде стигна?", "@10:02", "status stopped"}
        << shownBefore + asked + QStringList{stopped + " @10:02"} << QStringList();
    QTest::newRow("scripted, resumed: killed during the replay")
        << true << firstRun + replay.mid(0, 3) + QStringList{"@10:01", "ask - Докъде стигна?", "@10:02", "kill"}
        << shownBefore + asked + QStringList{stopped + " @10:01"} << QStringList();
    // The replay meets a step the first run did not have: what the first run
    // showed after it is gone, and every question before it stands before it.
    QTest::newRow("scripted, resumed: a question, then the replay goes its own way")
        << true
        << firstRun + replay.mid(0, 2)
               + QStringList{"@10:01", "ask - Докъде стигна?", "@10:02", "work n2 Мисля…", "step n2 Б2 различно.",
                             "finished"}
        << QStringList{"А свърши. @09:00", "Първи въпрос? @09:01", "Отговор: Първи въпрос? @09:01",
                       "Втори въпрос? @09:04", "Отговор: Втори въпрос? @09:04", "Докъде стигна? @10:01",
                       "Отговор: Докъде стигна? @10:01", "Б2 различно. @10:02", done + " @10:02"}
        << QStringList();
    // Killed while a step worked: the question asked then, and one asked
    // while the resumed run does that step again, stand before its end.
    QTest::newRow("scripted, resumed: questions while the cut step works")
        << true
        << QStringList{"@09:00", "step n1 А свърши.", "@09:01", "work n2 Мисля…", "@09:02", "ask - Първи въпрос?",
                       "kill", "@10:00", "resume", "work n1 Мисля…", "step n1 А свърши.", "work n2 Мисля…", "@10:01",
                       "ask - Докъде стигна?", "@10:03", "step n2 Б свърши.", "finished"}
        << QStringList{"А свърши. @09:00", "Първи въпрос? @09:02", "Отговор: Първи въпрос? @09:02",
                       "Докъде стигна? @10:01", "Отговор: Докъде стигна? @10:01", "Б свърши. @10:03",
                       done + " @10:03"}
        << QStringList();
    // A step that finished inside a work block, or the method's question
    // asked there, stands before the block's end; the replay meets them in
    // that order again, keeping their times and places.
    QTest::newRow("scripted, resumed: nested work blocks")
        << true
        << QStringList{"@09:00", "work n1 Етап…", "@09:01", "work n2 Мисля…", "@09:02", "step n2 Вътре.", "@09:03",
                       "ask - Първи?", "@09:04", "step n1 Етап готов.", "@09:05", "ask - Втори?", "@09:06",
                       "work n1 Още…", "kill", "@10:00", "resume", "work n1 Етап…", "work n2 Мисля…", "@10:01",
                       "ask - Докъде стигна?", "look", "step n2 Вътре.", "step n1 Етап готов.", "@10:05",
                       "work n1 Още…", "step n1 Д свърши.", "finished"}
        << QStringList{"Вътре. @09:02", "Първи? @09:03", "Отговор: Първи? @09:03", "Етап готов. @09:04",
                       "Втори? @09:05", "Отговор: Втори? @09:05", "Докъде стигна? @10:01",
                       "Отговор: Докъде стигна? @10:01", "Д свърши. @10:05", done + " @10:05"}
        << QStringList{"Вътре. @09:02", "Първи? @09:03", "Отговор: Първи? @09:03", "Етап готов. @09:04",
                       "Втори? @09:05", "Отговор: Втори? @09:05", "Докъде стигна? @10:01",
                       "Отговор: Докъде стигна? @10:01"};
    QTest::newRow("scripted, resumed: the method's question inside a work block")
        << true
        << QStringList{"@09:00", "work n1 Мисля…", "@09:01", "asks n1 Кое?|Първото", "@09:02", "step n1 А свърши.",
                       "@09:03", "ask - Въпрос?", "@09:04", "work n2 Мисля…", "kill", "@10:00", "resume",
                       "work n1 Мисля…", "asks n1 Кое?|Първото", "@10:01", "ask - Докъде стигна?", "look",
                       "step n1 А свърши.", "@10:05", "work n2 Мисля…", "step n2 Б свърши.", "finished"}
        << QStringList{"Кое? @09:01", "Първото @09:01", "А свърши. @09:02", "Въпрос? @09:03",
                       "Отговор: Въпрос? @09:03", "Докъде стигна? @10:01", "Отговор: Докъде стигна? @10:01",
                       "Б свърши. @10:05", done + " @10:05"}
        << QStringList{"Кое? @09:01", "Първото @09:01", "А свърши. @09:02", "Въпрос? @09:03",
                       "Отговор: Въпрос? @09:03", "Докъде стигна? @10:01", "Отговор: Докъде стигна? @10:01"};
    // Killed again inside the nested blocks of the replay, and resumed
    // again: still the first run's rows, then both questions.
    QTest::newRow("scripted, resumed twice, killed inside nested blocks")
        << true
        << QStringList{"@09:00", "work n1 Етап…", "@09:01", "work n2 Мисля…", "@09:02", "step n2 Вътре.", "@09:03",
                       "ask - Първи?", "@09:04", "step n1 Етап готов.", "kill", "@10:00", "resume", "work n1 Етап…",
                       "work n2 Мисля…", "step n2 Вътре.", "@10:01", "ask - Докъде стигна?", "kill", "@11:00",
                       "resume", "work n1 Етап…", "work n2 Мисля…", "step n2 Вътре.", "step n1 Етап готов.",
                       "@11:05", "work n2 Мисля…", "step n2 Е свърши.", "finished"}
        << QStringList{"Вътре. @09:02", "Първи? @09:03", "Отговор: Първи? @09:03", "Етап готов. @09:04",
                       "Докъде стигна? @10:01", "Отговор: Докъде стигна? @10:01", "Е свърши. @11:05",
                       done + " @11:05"}
        << QStringList();
    QTest::newRow("built-in, resumed: a question during the replay")
        << false
        << QStringList{"@08:01", "step scientist цел", "work goal Чета…", "step goal Разчетох целта.", "@08:03",
                       "work config Посоки…", "step config Три посоки.", "@08:05", "ask supervisor Защо три?",
                       "@08:06", "work 0 План…", "kill", "@09:00", "status running", "fresh",
                       "ask supervisor Колко посоки?", "look", "step scientist цел", "work goal Чета…",
                       "step goal Разчетох целта.", "work config Посоки…", "step config Три посоки.", "@09:02",
                       "work 0 План…", "step 0 Нов план.", "@09:05", "step overview Обзор.", "finished"}
        << QStringList{"Разчетох целта. @08:01", "Три посоки. @08:03", "Защо три? @08:05",
                       "Отговор: Защо три? @08:05", "Колко посоки? @09:00", "Отговор: Колко посоки? @09:00",
                       "Нов план. @09:02", "Обзор. @09:05", budget + " @09:05"}
        << QStringList{"Разчетох целта. @08:01", "Три посоки. @08:03", "Защо три? @08:05",
                       "Отговор: Защо три? @08:05", "Колко посоки? @09:00", "Отговор: Колко посоки? @09:00"};
}

void ChatRowsTest::rowsStandWhereTheyHappened()
{
    QFETCH(bool, scripted);
    QFETCH(QStringList, actions);
    const ScriptedViewsKit::Fixture views(ScriptedViewsKit::method({"n1:a", "n2:a"}));
    Played run;
    run.views = &views.views;
    run.session = scripted ? ScriptedViewsKit::session(RunStatus::Running) : builtIn();
    confirmAll(run.session);
    run.session.runStatus = RunStatus::Running;
    run.play(actions, m_scenario);
    // Shown later in the day: nothing takes the time of the showing.
    const QDateTime opened(QDate(2026, 3, 2), QTime(14, 7));
    const QList<ChatRow> rows = ChatRows::build({run.session, m_scenario, &views.views, opened});
    QTEST(timed(rows, scripted ? 1 : 4), "rows");
    QTEST(run.looked, "looked");
    if (run.session.runStatus == RunStatus::Running)
        return;
    // The same once the session is opened again.
    run.reopen(m_scenario);
    QTEST(timed(ChatRows::build({run.session, m_scenario, &views.views, opened}), scripted ? 1 : 4), "rows");
}

// A session saved before the end of a run was kept shows its last rows as
// it did: the closing row after the method's words, every message of the
// last stretch after it; only its time is the last row's, not the showing's.
void ChatRowsTest::fileWithoutTheEndReadsAsBefore()
{
    const QByteArray saved = R"({"id": "00000000-0000-4000-8000-0000000000bb", "scripted": true,
        "runStatus": "review", "goal": "Цел",
        "live": [{"node": "n1", "text": "Първа", "time": "09:00"}],
        "answers": {"": [{"text": "Готово.", "time": "09:04", "at": 1, "after": 0}]},
        "extra": [{"user": true, "text": "Как върви?", "time": "09:03", "at": 1},
                  {"user": false, "text": "Метод „Тест“ · работи.", "time": "09:03", "at": 1}]})";
    const Sessions::Session s =
        SessionJson::fromJson(QJsonDocument::fromJson(saved).object(), {int(m_scenario.steps.size()), {}});
    const ScriptedViewsKit::Fixture views(ScriptedViewsKit::method({"n1:a"}));
    const QList<ChatRow> rows = ChatRows::build({s, m_scenario, &views.views, QDateTime(QDate(2026, 3, 2), QTime(14, 7))});
    QCOMPARE(timed(rows, 1),
             QStringList({"Първа @09:00", "Готово. @09:04",
                          "Методът приключи. Резултатите са във възлите на схемата и в панела „Резултати“. @09:04",
                          "Как върви? @09:03", "Метод „Тест“ · работи. @09:03"}));
    // Written again as read: the file keeps no end it never had.
    QVERIFY(!SessionJson::toJson(s).contains("ended"));
}

QTEST_GUILESS_MAIN(ChatRowsTest)
#include "tst_chatrows.moc"
