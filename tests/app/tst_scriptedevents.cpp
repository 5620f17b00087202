#include "app/ScriptedTestKit.h"
#include "app/models/RowModel.h"
#include "app/engines/EventIntake.h"
#include "app/engines/ScriptEvents.h"
#include "app/areas/SessionParts.h"

#include <QSignalSpy>
#include <QTest>

// The events only scripted runs send, as the controller takes them in: what
// each does to the session, whether the common events' effect follows, and
// the views the method asks for.
class ScriptedEventsTest : public QObject
{
    Q_OBJECT

private slots:
    void eventTable_data();
    void eventTable();
    void logKeepsTheLast300();
    void documentReplacedInPlace();
    void answeredQuestionBecomesTwoSteps();
    void answerOfNoNodeKeepsItsPlace();
    void viewsOnlyForTheCurrentSession();
    void logBurstRefreshesTheLogOnce();
};

namespace {

const QDateTime noon(QDate(2026, 3, 4), QTime(12, 34));

RunController::Session waiting()
{
    RunController::Session s;
    s.scripted = true;
    s.ask = {{"type", "ask"}, {"node", "n"}, {"text", "Въпрос?"}};
    s.limit = {{"type", "limit"}, {"calls", 300}, {"limit", 300}};
    s.progressTexts = {{"n", "1 / 2"}};
    return s;
}

// The part of the session a row checks.
QVariant field(const RunController::Session& s, const QString& name)
{
    if (name == u"ask")
        return s.ask;
    if (name == u"limit")
        return s.limit;
    if (name == u"progress")
        return s.progressTexts.contains("n") ? QVariant(s.progressTexts.value("n")) : QVariant();
    if (name == u"waiting")
        return QVariantList{!s.ask.isEmpty(), !s.limit.isEmpty(), !s.progressTexts.isEmpty()};
    if (name == u"ranking")
        return s.ranking;
    if (name == u"badge")
        return s.nodeBadges.contains("n") ? QVariant(s.nodeBadges.value("n")) : QVariant();
    if (name == u"round")
        return QStringLiteral("%1/%2").arg(s.round).arg(s.rounds);
    if (name == u"documents")
        return s.documents;
    if (name == u"logs")
        return s.logs;
    return {};
}

// What the common events change: the run status, the steps, the usage and
// the built-in hypothesis list.
QVariantList common(const RunController::Session& s)
{
    return {RunStatuses::text(s.runStatus), s.live.size(), s.usage, s.liveHyps};
}

QVariantMap ev(const QString& type, const QVariantMap& more = {})
{
    QVariantMap e = more;
    e.insert("type", type);
    return e;
}

} // namespace

void ScriptedEventsTest::eventTable_data()
{
    QTest::addColumn<QVariantMap>("event");
    // Whether the common events' effect follows the scripted session's own.
    QTest::addColumn<bool>("passedOn");
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QVariant>("expected");

    const QVariantMap ask = ev("ask", {{"node", "m"}, {"text", "Кое?"}, {"options", QStringList{"а"}}});
    QTest::newRow("ask") << ask << false << "" << "ask" << QVariant(ask);
    const QVariantMap limit = ev("limit", {{"calls", 50}, {"limit", 50}});
    QTest::newRow("limit asks for the chat") << limit << false << "chat" << "limit" << QVariant(limit);
    QTest::newRow("view schema") << ev("view", {{"view", "schema"}}) << false << "diagram" << "ask"
                                 << QVariant(waiting().ask);
    QTest::newRow("view chat") << ev("view", {{"view", "chat"}}) << false << "chat" << "ask" << QVariant(waiting().ask);
    QTest::newRow("view other") << ev("view", {{"view", "друго"}}) << false << "chat" << "ask"
                                << QVariant(waiting().ask);
    const QVariantList rows{QVariantMap{{"ид", "H1"}}};
    QTest::newRow("live ranking") << ev("live", {{"hyps", rows}, {"field", "оценка"}, {"unit", "т."}}) << false << ""
                                  << "ranking" << QVariant(QVariantMap{{"rows", rows}, {"field", "оценка"}, {"unit", "т."}});
    QTest::newRow("badge") << ev("badge", {{"node", "n"}, {"badge", "5 идеи"}}) << false << "" << "badge"
                           << QVariant(QStringLiteral("5 идеи"));
    QTest::newRow("empty badge is kept") << ev("badge", {{"node", "n"}, {"badge", ""}}) << false << "" << "badge"
                                         << QVariant(QString(""));
    QTest::newRow("round") << ev("round", {{"number", 3}, {"total", 5}}) << false << "" << "round"
                           << QVariant(QStringLiteral("3/5"));
    QTest::newRow("round without total") << ev("round", {{"number", 3}}) << false << "" << "round"
                                         << QVariant(QStringLiteral("3/0"));
    QTest::newRow("resume changes nothing") << ev("resume", {{"entries", 4}}) << false << "" << "waiting"
                                            << QVariant(QVariantList{true, true, true});
    QTest::newRow("progress count") << ev("progress", {{"node", "n"}, {"done", 3}, {"total", 10}}) << false << ""
                                    << "progress" << QVariant(QStringLiteral("3 / 10"));
    QTest::newRow("progress count without done") << ev("progress", {{"node", "n"}, {"total", 10}}) << false << ""
                                                 << "progress" << QVariant(QStringLiteral("0 / 10"));
    QTest::newRow("progress percent") << ev("progress", {{"node", "n"}, {"percent", 42.5}, {"text", "почти"}}) << false
                                      << "" << "progress" << QVariant(QStringLiteral("43% почти"));
    QTest::newRow("progress percent alone") << ev("progress", {{"node", "n"}, {"percent", 7}}) << false << ""
                                            << "progress" << QVariant(QStringLiteral("7%"));
    QTest::newRow("progress below zero") << ev("progress", {{"node", "n"}, {"percent", -2.5}}) << false << ""
                                         << "progress" << QVariant(QStringLiteral("-3%"));
    QTest::newRow("working step keeps progress") << ev("step", {{"node", "n"}, {"working", true}}) << true << ""
                                                 << "progress" << QVariant(QStringLiteral("1 / 2"));
    QTest::newRow("done step drops progress") << ev("step", {{"node", "n"}, {"working", false}}) << true << ""
                                              << "progress" << QVariant();
    QTest::newRow("paused keeps waiting") << ev("status", {{"state", "paused"}}) << true << "" << "waiting"
                                          << QVariant(QVariantList{true, true, true});
    QTest::newRow("stopped ends waiting") << ev("status", {{"state", "stopped"}}) << true << "" << "waiting"
                                          << QVariant(QVariantList{false, false, false});
    QTest::newRow("error ends waiting") << ev("error", {{"text", "Таймаут"}}) << true << "" << "waiting"
                                        << QVariant(QVariantList{false, false, false});
    QTest::newRow("finished ends waiting") << ev("finished") << true << "" << "waiting"
                                           << QVariant(QVariantList{false, false, false});
    QTest::newRow("usage goes on") << ev("usage", {{"calls", 3}}) << true << "" << "waiting"
                                   << QVariant(QVariantList{true, true, true});
}

void ScriptedEventsTest::eventTable()
{
    QFETCH(QVariantMap, event);
    QFETCH(bool, passedOn);
    QFETCH(QString, view);
    QFETCH(QString, check);
    QFETCH(QVariant, expected);
    RunController::Session s = waiting();
    const EventIntake::Outcome out = EventIntake::apply(s, event, noon);
    QCOMPARE(common(s) != common(waiting()), passedOn);
    QCOMPARE(out.view, view);
    QCOMPARE(field(s, check), expected);
}

void ScriptedEventsTest::logKeepsTheLast300()
{
    RunController::Session s;
    s.scripted = true;
    for (int i = 1; i <= 301; ++i) {
        const EventIntake::Outcome outcome =
            EventIntake::apply(s, ev("log", {{"line", i}, {"text", QString::number(i)}}), noon);
        QCOMPARE(outcome.changed, SessionParts(SessionPart::Log));
        QVERIFY(!outcome.save);
    }
    QCOMPARE(s.logs.size(), 300);
    QCOMPARE(s.logs.first().toMap().value("text").toString(), QStringLiteral("2"));
    const QVariantMap last{{"line", 301}, {"text", "301"}, {"time", "12:34"}};
    QCOMPARE(s.logs.last().toMap(), last);
}

void ScriptedEventsTest::documentReplacedInPlace()
{
    RunController::Session s;
    s.scripted = true;
    for (const auto& [name, text] : {std::pair{"Обзор", "1"}, {"Протокол", "п"}, {"Обзор", "2"}})
        EventIntake::apply(s, ev("document", {{"name", name}, {"text", text}}), noon);
    const QVariantList expected{QVariantMap{{"name", "Обзор"}, {"text", "2"}},
                                QVariantMap{{"name", "Протокол"}, {"text", "п"}}};
    QCOMPARE(s.documents, expected);
}

void ScriptedEventsTest::answeredQuestionBecomesTwoSteps()
{
    RunController::Session s = waiting();
    EventIntake::apply(s, ev("asked", {{"node", "n"}, {"answer", "да"}}), noon);
    QVERIFY(s.ask.isEmpty());
    QCOMPARE(s.live.size(), 2);
    QCOMPARE(s.live.at(0).text, QStringLiteral("Въпрос?"));
    QVERIFY(!s.live.at(0).user);
    QCOMPARE(s.live.at(1).text, QStringLiteral("да"));
    QVERIFY(s.live.at(1).user);
    for (const Sessions::LiveEntry& e : std::as_const(s.live)) {
        QCOMPARE(e.node, QStringLiteral("n"));
        QCOMPARE(e.time, QStringLiteral("12:34"));
        QVERIFY(!e.working && e.badge.isEmpty());
    }
    // An answer confirmed without a stored question gives an empty question.
    EventIntake::apply(s, ev("asked", {{"node", "n"}, {"answer", "не"}}), noon);
    QCOMPARE(s.live.at(2).text, QString());
}

void ScriptedEventsTest::answerOfNoNodeKeepsItsPlace()
{
    RunController::Session s;
    s.scripted = true;
    s.live = {Sessions::LiveEntry{}, Sessions::LiveEntry{}};
    s.extra = {Sessions::ChatEntry{}};
    const EventIntake::Outcome outcome = EventIntake::apply(s, ev("answer", {{"text", "Готово: 3 идеи."}}), noon);
    QVERIFY(outcome.save);
    // The chat reads it: the method's message between the steps.
    QVERIFY(SessionAreas::reading(outcome.changed).testFlag(ViewArea::Chat));
    EventIntake::apply(s, ev("answer", {{"node", "идеи"}, {"text", "от възела"}}), noon);
    s.live.append(Sessions::LiveEntry{});
    EventIntake::apply(s, ev("answer", {{"node", ""}, {"text", "Второ."}}), noon);
    const QVariantList said{QVariantMap{{"text", "Готово: 3 идеи."}, {"time", "12:34"}, {"at", 2}, {"after", 1}},
                            QVariantMap{{"text", "Второ."}, {"time", "12:34"}, {"at", 3}, {"after", 1}}};
    QCOMPARE(s.answers.value(""), said);
    // A work block's answer stays its node's, with no place in the chat.
    QCOMPARE(s.answers.value("идеи"), (QVariantList{QVariantMap{{"text", "от възела"}, {"time", "12:34"}}}));
}

void ScriptedEventsTest::viewsOnlyForTheCurrentSession()
{
    // A card waits for the scientist: no run starts.
    const QString text = QStringLiteral("МЕТОД „В“\nПАРАМЕТРИ „К“\n  х = ОТМЕТКА „Х“\nКРАЙ\nЛОГ х\n");
    ScriptedTestKit::Fixture f({{"в", text}});
    const QString other = f.create("в");
    const QString shown = f.create("в");
    QCOMPARE(f.rc().sessionId(), shown);
    QSignalSpy views(&f.rc(), &RunController::viewRequested);
    f.probe().onEngineEvent(other, ev("view", {{"view", "schema"}}));
    f.probe().onEngineEvent(other, ev("limit", {{"limit", 9}}));
    QCOMPARE(views.size(), 0);
    QCOMPARE(f.session(other).limit.value("limit").toInt(), 9);
    f.probe().onEngineEvent(shown, ev("view", {{"view", "schema"}}));
    f.probe().onEngineEvent(shown, ev("limit", {{"limit", 9}}));
    QCOMPARE(views.size(), 2);
    QCOMPARE(views.at(0).first().toString(), QStringLiteral("diagram"));
    QCOMPARE(views.at(1).first().toString(), QStringLiteral("chat"));
    QCOMPARE(f.rc().limit().value("limit").toInt(), 9);
}

void ScriptedEventsTest::logBurstRefreshesTheLogOnce()
{
    const QString text = QStringLiteral("МЕТОД „В“\nПАРАМЕТРИ „К“\n  х = ОТМЕТКА „Х“\nКРАЙ\nЛОГ х\n");
    ScriptedTestKit::Fixture f({{"в", text}});
    const QString shown = f.create("в");
    const int before = f.probe().views().refreshCount();
    QSignalSpy log(&f.rc(), &RunController::logChanged);
    QSignalSpy chat(&f.rc(), &RunController::chatChanged);
    QSignalSpy diagram(&f.rc(), &RunController::diagramChanged);
    QSignalSpy status(&f.rc(), &RunController::statusLineChanged);
    QSignalSpy state(&f.rc(), &RunController::stateChanged);
    for (int i = 1; i <= 1000; ++i)
        f.probe().takeEvent(shown, ev("log", {{"line", i}, {"text", QString::number(i)}}));
    QTRY_VERIFY_WITH_TIMEOUT(!f.probe().views().pending(), 2000);
    QCOMPARE(f.probe().views().refreshCount(), before + 1);
    QCOMPARE(log.size(), 1);
    QCOMPARE(state.size(), 1);
    QCOMPARE(chat.size() + diagram.size() + status.size(), 0);
    const RowModel* logs = f.rc().logs();
    QCOMPARE(logs->count(), ScriptEvents::maxLogs);
    QCOMPARE(logs->get(logs->count() - 1).value("text").toString(), QStringLiteral("1000"));
}

QTEST_MAIN(ScriptedEventsTest)
#include "tst_scriptedevents.moc"
