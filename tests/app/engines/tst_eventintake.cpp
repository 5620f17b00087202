/*
 * Feeds hand-built event maps to EventIntake::apply and checks what each does to a session. Every
 * case starts from its own default Session, presets fields where a change or a kept value has to
 * show, then applies events with a given time. Effects are read from two places: the session
 * itself, and the returned Outcome, with its changed parts, save flag and optional notice. Events
 * of one case build on each other through that session, so their order matters. The clock is never
 * read, so the times shown can be compared exactly.
 */
#include "app/engines/EventIntake.h"
#include "app/views/Estimates.h"

#include <QRegularExpression>
#include <QTest>

// An engine's events applied to its session, by hand, without an engine.
class EventIntakeTest : public QObject
{
    Q_OBJECT

private slots:
    void workingStepTurnsIntoItsResult();
    void stepsWithoutWorkingAddUp();
    void otherNodesWorkingInBetween();
    // Qt Test runs the slot with the _data suffix first and then calls the plain one once per row,
    // so the two names must stay in step.
    void errorAndStopDropWorkingSteps_data();
    void errorAndStopDropWorkingSteps();
    void finishedStoresTheSummary();
    void theCycleFollowsTheRunsSteps();
    void answersAppendWithTheirTime();
    void detailReplacesTheNodesLast();
    void usageIsKeptWhole();
    void liveRefreshesOnlyTheResults();
    void missingKeysAndUnknownTypes();
    void freshStartDropsTheEarlierRun();
    void noticeLeavesTheSessionAlone();
    void unknownStatusIsRefused_data();
    void unknownStatusIsRefused();
};

namespace {

using Sessions::Session;

// Two fixed moments tell a first event from a later one. The 59 seconds in the second prove that
// the shown time is cut to the minute, not rounded: 10:47:59 must read 10:47.
const QDateTime at1012(QDate(2025, 6, 1), QTime(10, 12));
const QDateTime at1047(QDate(2025, 6, 1), QTime(10, 47, 59));

// Always carries cycle 1 and exactly one metric. A case that needs another cycle overwrites the
// key afterwards.
QVariantMap stepEvent(const QString& node, const QString& text, bool working, const QString& badge = {})
{
    return {{"type", "step"}, {"node", node}, {"text", text}, {"working", working}, {"badge", badge},
            {"metrics", QVariantList{QVariantMap{{"k", "Хипотези"}, {"v", "8"}}}}, {"cycle", 1}};
}

// Flattens the steps to node:text so that one comparison covers their number, order and working
// state. A working step gets an ellipsis added, on top of one its text may already have.
QStringList trail(const Session& s)
{
    QStringList out;
    for (const Sessions::LiveEntry& e : s.live)
        out << e.node + ":" + e.text + (e.working ? "…" : "");
    return out;
}

} // namespace

void EventIntakeTest::workingStepTurnsIntoItsResult()
{
    Session s;
    // A step is a step of the run and is saved, even while it works.
    const EventIntake::Outcome working = EventIntake::apply(s, stepEvent("gen", "генерирам", true), at1012);
    // Compares the whole flag set, so reporting any further part as changed would fail here too.
    QCOMPARE(working.changed, SessionParts(SessionPart::Steps));
    QVERIFY(working.save);
    EventIntake::apply(s, stepEvent("gen", "8 хипотези", false, "8 хипотези"), at1047);
    // Only one entry may remain. Had the result been appended, the working entry would still stand
    // before it.
    QCOMPARE(trail(s), QStringList{"gen:8 хипотези"});
    const Sessions::LiveEntry& e = s.live.first();
    // The time is that of the result, not 10:12 when the work began.
    QCOMPARE(e.time, QStringLiteral("10:47"));
    QCOMPARE(e.badge, QStringLiteral("8 хипотези"));
    QCOMPARE(e.metrics.size(), 1);
    QVERIFY(!e.user);
}

void EventIntakeTest::stepsWithoutWorkingAddUp()
{
    Session s;
    // Node and time are the same in both events, yet neither entry replaces the other: only a step
    // still working gives way to a later one of its node.
    EventIntake::apply(s, stepEvent("gen", "първа", false), at1012);
    EventIntake::apply(s, stepEvent("gen", "втора", false), at1012);
    QCOMPARE(trail(s), (QStringList{"gen:първа", "gen:втора"}));
}

void EventIntakeTest::otherNodesWorkingInBetween()
{
    Session s;
    // This text ends in an ellipsis of its own, which is why the trail of a working step like the
    // next one shows two.
    EventIntake::apply(s, stepEvent("gen", "г…", true), at1012);
    EventIntake::apply(s, stepEvent("refl", "р…", true), at1012);
    EventIntake::apply(s, stepEvent("gen", "готово", false), at1012);
    // One step of "gen", turned into its result: after the step that began
    // while it worked, in the order they finished.
    QCOMPARE(trail(s), (QStringList{"refl:р……", "gen:готово"}));
}

void EventIntakeTest::errorAndStopDropWorkingSteps_data()
{
    // The steps column counts what is left of three entries, one finished and two working. An
    // error or a stop leaves 3 - 2 = 1, while paused and running keep all 3.
    QTest::addColumn<QVariantMap>("event");
    QTest::addColumn<RunStatus>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("steps");
    QTest::newRow("error") << QVariantMap{{"type", "error"}, {"text", "Ключът е отхвърлен"}} << RunStatus::Error
                           << "Ключът е отхвърлен" << 1;
    QTest::newRow("stopped") << QVariantMap{{"type", "status"}, {"state", "stopped"}} << RunStatus::Stopped
                             << "по-ранна" << 1;
    QTest::newRow("paused keeps them") << QVariantMap{{"type", "status"}, {"state", "paused"}} << RunStatus::Paused
                                       << "по-ранна" << 3;
    QTest::newRow("running") << QVariantMap{{"type", "status"}, {"state", "running"}} << RunStatus::Running
                             << "по-ранна" << 3;
}

void EventIntakeTest::errorAndStopDropWorkingSteps()
{
    QFETCH(QVariantMap, event);
    QFETCH(RunStatus, status);
    QFETCH(QString, error);
    QFETCH(int, steps);
    Session s;
    s.runStatus = RunStatus::Running;
    // An earlier error is preset so that the status rows can show it is left standing; only the
    // error event puts its own text there.
    s.error = QStringLiteral("по-ранна");
    EventIntake::apply(s, stepEvent("goal", "цел", false), at1012);
    EventIntake::apply(s, stepEvent("gen", "г", true), at1012);
    EventIntake::apply(s, stepEvent("refl", "р", true), at1012);
    EventIntake::apply(s, event, at1047);
    QCOMPARE(s.runStatus, status);
    QCOMPARE(s.error, error);
    QCOMPARE(s.live.size(), steps);
    // Tells which entry survived, not just how many: the finished one.
    QCOMPARE(s.live.first().node, QStringLiteral("goal"));
}

void EventIntakeTest::finishedStoresTheSummary()
{
    Session s;
    s.runStatus = RunStatus::Running;
    // Set beforehand so that the clearing checked below is visible.
    s.nextPick = QStringLiteral("next");
    const QVariantMap finished{{"type", "finished"}, {"cycle", 2}, {"leader", "H3"}, {"leaderElo", 1290.4}};
    EventIntake::apply(s, finished, at1012);
    QCOMPARE(s.runStatus, RunStatus::Review);
    // The event is kept entire, its type key included.
    QCOMPARE(s.summary, finished);
    QVERIFY(s.nextPick.isEmpty());
}

void EventIntakeTest::theCycleFollowsTheRunsSteps()
{
    Session s;
    s.runStatus = RunStatus::Running;
    auto inCycle = [](const QString& node, int cycle) {
        QVariantMap event = stepEvent(node, "готово", false);
        // Inserting under a key that is already there replaces its value, so the 1 from stepEvent
        // is gone.
        event.insert("cycle", cycle);
        return event;
    };
    EventIntake::apply(s, inCycle("goal", 0), at1012);
    // A step sent with cycle 0 counts towards the first cycle, so the estimate does not fall below
    // 1 here.
    QCOMPARE(Estimates::cycle(s), 1);
    EventIntake::apply(s, inCycle("gen", 2), at1012);
    QCOMPARE(Estimates::cycle(s), 2);
    EventIntake::apply(s, inCycle("rank", 3), at1047);
    QCOMPARE(Estimates::cycle(s), 3);
    EventIntake::apply(s, {{"type", "finished"}, {"cycle", 3}}, at1047);
    // Finishing cycle 3 leaves the estimate at 3 and does not move on to 4.
    QCOMPARE(Estimates::cycle(s), 3);
    // A new run starts from its own first cycle.
    EventIntake::apply(s, {{"type", "fresh"}}, at1047);
    QCOMPARE(Estimates::cycle(s), 1);
}

void EventIntakeTest::answersAppendWithTheirTime()
{
    Session s;
    // Two answers are there already, so the next one for this node must become the third without
    // disturbing them.
    s.answers.insert("rank", {QVariantMap{{"text", "1"}, {"time", "09:00"}}, QVariantMap{{"text", "2"}, {"time", "09:01"}}});
    EventIntake::apply(s, {{"type", "answer"}, {"node", "rank"}, {"text", "трети"}}, at1047);
    EventIntake::apply(s, {{"type", "answer"}, {"node", "gen"}, {"text", "първи"}}, at1012);
    QCOMPARE(s.answers.value("rank").size(), 3);
    // The stored answer holds just text and time. The node has become the key of the list, and the
    // type is dropped.
    QCOMPARE(s.answers.value("rank").last().toMap(), (QVariantMap{{"text", "трети"}, {"time", "10:47"}}));
    QCOMPARE(s.answers.value("gen").size(), 1);
}

void EventIntakeTest::detailReplacesTheNodesLast()
{
    Session s;
    const QVariantList sections{QVariantMap{{"h", "Дърво"}}};
    EventIntake::apply(s, {{"type", "detail"}, {"node", "gen"}, {"metrics", QVariantList{1}}, {"sections", sections}}, at1012);
    EventIntake::apply(s, {{"type", "detail"}, {"node", "gen"}, {"metrics", QVariantList{2}}}, at1012);
    QCOMPARE(s.details.size(), 1);
    const QVariantMap detail = s.details.value("gen");
    // The second event had no sections, yet the key is present with an invalid value: the new
    // detail replaces the old one as a whole instead of being merged into it. The keys come back
    // sorted, as QMap keeps them.
    QCOMPARE(detail.keys(), (QStringList{"metrics", "sections"}));
    QCOMPARE(detail["metrics"], QVariant(QVariantList{2}));
    QVERIFY(!detail["sections"].isValid());
}

void EventIntakeTest::usageIsKeptWhole()
{
    Session s;
    const QVariantMap usage{{"type", "usage"}, {"calls", qint64(12)}, {"openAlexSearches", 3}, {"queriesLimit", 131}};
    const EventIntake::Outcome outcome = EventIntake::apply(s, usage, at1012);
    QCOMPARE(outcome.changed, SessionParts(SessionPart::Usage));
    QVERIFY(outcome.save);
    // Every key of the event must survive, the type and the limits as well as the counts.
    QCOMPARE(s.usage, usage);
}

void EventIntakeTest::liveRefreshesOnlyTheResults()
{
    Session s;
    const QVariantList hyps{QVariantMap{{"id", "H1"}}, QVariantMap{{"id", "H2"}}};
    // The list is never saved: the research memory holds it.
    const EventIntake::Outcome outcome = EventIntake::apply(s, {{"type", "live"}, {"hyps", hyps}, {"cycle", 2}}, at1047);
    QCOMPARE(outcome.changed, SessionParts(SessionPart::LiveHypotheses));
    QVERIFY(!outcome.save);
    QCOMPARE(s.liveHyps, hyps);
    QCOMPARE(s.liveCycle, 2);
    // Kept as a full date and time, seconds included, unlike the hour and minute text of a step.
    QCOMPARE(s.liveAt, at1047);
    // The run's steps are a separate list, which a live event must not touch despite its name.
    QVERIFY(s.live.isEmpty());
}

void EventIntakeTest::missingKeysAndUnknownTypes()
{
    Session s;
    // Absent keys read as empty or false, so a bare step still adds an entry, and a finished one.
    EventIntake::apply(s, {{"type", "step"}}, at1012);
    QCOMPARE(s.live.size(), 1);
    QVERIFY(s.live.first().node.isEmpty() && s.live.first().metrics.isEmpty() && !s.live.first().working);
    EventIntake::apply(s, {{"type", "error"}}, at1012);
    QCOMPARE(s.runStatus, RunStatus::Error);
    QVERIFY(s.error.isEmpty());
    const Session before = s;
    // Nothing changed, so nothing is redrawn or saved.
    for (const QVariantMap& event : {QVariantMap{{"type", "log"}, {"text", "ред"}}, QVariantMap{}}) {
        const EventIntake::Outcome outcome = EventIntake::apply(s, event, at1012);
        QCOMPARE(outcome.changed, SessionParts());
        QVERIFY(!outcome.save);
    }
    QCOMPARE(s.live.size(), before.live.size());
    QCOMPARE(s.runStatus, before.runStatus);
}

void EventIntakeTest::freshStartDropsTheEarlierRun()
{
    Session s;
    s.runStatus = RunStatus::Running;
    s.usage = {{"type", "usage"}, {"calls", qint64(258)}};
    EventIntake::apply(s, stepEvent("goal", "целта", false), at1012);
    EventIntake::apply(s, stepEvent("config", "посоки", false), at1012);
    EventIntake::apply(s, {{"type", "answer"}, {"node", "config"}, {"text", "посока А"}}, at1012);
    EventIntake::apply(s, {{"type", "detail"}, {"node", "config"}, {"metrics", QVariantList{1}}}, at1012);
    EventIntake::apply(s, {{"type", "live"}, {"hyps", QVariantList{QVariantMap{{"id", "H1"}}}}, {"cycle", 1}}, at1012);
    EventIntake::apply(s, {{"type", "finished"}, {"cycle", 1}}, at1012);
    // The scientist's own messages: one placed among the steps, one after them.
    Sessions::ChatEntry among;
    among.user = true;
    among.text = QStringLiteral("насока");
    // The position counts the steps ahead of the message: 1 stands after the first step, 2 after
    // the second, and -1 after them all.
    among.at = 1;
    Sessions::ChatEntry after = among;
    after.at = -1;
    Sessions::ChatEntry last = among;
    last.at = 2;
    s.extra = {among, after, last};
    // The finished event above has moved the status to review. It is set back so that the check
    // below shows a fresh start leaving it alone.
    s.runStatus = RunStatus::Running;

    EventIntake::apply(s, {{"type", "fresh"}}, at1047);
    QVERIFY(s.live.isEmpty());
    QVERIFY(s.answers.isEmpty());
    QVERIFY(s.details.isEmpty());
    QVERIFY(s.summary.isEmpty());
    QVERIFY(s.liveHyps.isEmpty());
    QCOMPARE(s.liveCycle, 0);
    // What was said and spent stays: the messages ahead of the new run's
    // steps, the usage for the next usage event to count on from.
    QCOMPARE(s.extra.size(), 3);
    // The fresh event itself moves no message, although the steps they were placed by are gone.
    // Positions change only once a differing step arrives.
    QCOMPARE(s.extra.at(0).at, 1);
    QCOMPARE(s.extra.at(1).at, -1);
    QCOMPARE(s.extra.at(2).at, 2);
    QCOMPARE(s.usage.value("calls").toLongLong(), 258);
    QCOMPARE(s.runStatus, RunStatus::Running);

    // The new run reads the goal again: the same step, shown when it first
    // was; it then goes another way, and what followed the earlier second
    // step stands before the new one.
    EventIntake::apply(s, stepEvent("goal", "целта", true), at1047);
    EventIntake::apply(s, stepEvent("goal", "целта", false), at1047);
    // Both events came at 10:47, but the text matches the earlier run's first step, so its 10:12
    // is shown again, even though the list was emptied in between.
    QCOMPARE(s.live.at(0).time, QStringLiteral("10:12"));
    // The earlier second step had another text, so this one is new and takes its own time.
    // Messages placed after the old second step are pulled back to the last step both runs share,
    // which turns 2 into 1; those at 1 and -1 stay.
    const EventIntake::Outcome moved = EventIntake::apply(s, stepEvent("config", "други посоки", false), at1047);
    QVERIFY(moved.changed.testFlag(SessionPart::ChatEntries));
    QCOMPARE(s.live.at(1).time, QStringLiteral("10:47"));
    QCOMPARE(s.extra.at(0).at, 1);
    QCOMPARE(s.extra.at(1).at, -1);
    QCOMPARE(s.extra.at(2).at, 1);
}

void EventIntakeTest::noticeLeavesTheSessionAlone()
{
    Session s;
    s.runStatus = RunStatus::Running;
    EventIntake::apply(s, stepEvent("gen", "генерирам", true), at1012);
    // Must be set before the notice is applied, since the notice quotes the title.
    s.title = QStringLiteral("Шум в парковете");
    const EventIntake::Outcome kept = EventIntake::apply(
        s, {{"type", "notice"}, {"text", "Паметта е запазена настрана"}, {"keptAs", "s.json.bad"}}, at1047);
    // The window says it, with the session's name and where the memory went.
    QVERIFY(kept.notice && kept.notice->contains("„Шум в парковете“") && kept.notice->contains("„s.json.bad“"));
    QCOMPARE(kept.changed, SessionParts());
    QVERIFY(!kept.save);
    const EventIntake::Outcome plain = EventIntake::apply(s, {{"type", "notice"}, {"text", "Бележка"}}, at1047);
    // Without keptAs the text passes through unchanged, with no title added. A missing notice
    // would become an empty string and fail the comparison.
    QCOMPARE(plain.notice.value_or(QString()), QStringLiteral("Бележка"));
    QCOMPARE(s.runStatus, RunStatus::Running);
    QVERIFY(s.error.isEmpty());
    // The step is still working: a notice, unlike an error, ends nothing.
    QCOMPARE(trail(s), QStringList{"gen:генерирам…"});
}

void EventIntakeTest::unknownStatusIsRefused_data()
{
    QTest::addColumn<QVariant>("state");
    QTest::newRow("a view's word") << QVariant("queued");
    // States are matched by exact case, so the capital letter alone is enough for a refusal.
    QTest::newRow("another case") << QVariant("Running");
    // A variant holding an empty string is still valid, so this row sends the key with no text,
    // while the next one leaves the key out altogether.
    QTest::newRow("empty") << QVariant(QString());
    QTest::newRow("missing") << QVariant();
}

void EventIntakeTest::unknownStatusIsRefused()
{
    QFETCH(QVariant, state);
    Session s;
    s.runStatus = RunStatus::Running;
    EventIntake::apply(s, stepEvent("gen", "генерирам", true), at1012);
    QVariantMap event{{"type", "status"}};
    if (state.isValid())
        event.insert("state", state);
    // Has to be announced before the event is applied. It also makes the warning compulsory,
    // because Qt Test fails a case whose expected message never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("непознато състояние на изпълнението"));
    const EventIntake::Outcome outcome = EventIntake::apply(s, event, at1047);
    QCOMPARE(outcome.changed, SessionParts());
    QVERIFY(!outcome.save);
    QCOMPARE(s.runStatus, RunStatus::Running);
    // A refused state must not drop the working step, as a real stop would.
    QCOMPARE(trail(s), QStringList{"gen:генерирам…"});
}

// No application object is created: the cases call apply directly and wait for no signals or event
// loop.
QTEST_APPLESS_MAIN(EventIntakeTest)
#include "tst_eventintake.moc"
