/*
 * Pins down the answers RunState gives about a session: its state and label, whether it can play,
 * its steps and their times, the node in focus, and the visit counts and badges. A test fills in a
 * Session by hand, wraps it with the shared scenario in a Views::Context and compares the answers.
 * Three sources of steps are covered: the demo, which walks the scenario by index; a real session,
 * which lists live entries; and a scripted one, whose nodes come from a stub. Several tests change
 * the session after building the context and expect new answers, so the context has to refer to
 * the session and not hold a copy. The scenario is loaded once, before the tests, and then just
 * read.
 */
#include "app/views/RunState.h"
#include "ScriptedRowsStub.h"

#include <QJsonArray>
#include <QTest>

// The small questions about a session that every view is drawn from.
class RunStateTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the other slots, and a failure here keeps them from running on an
    // empty scenario.
    void initTestCase();
    void stateAndLabel_data();
    void stateAndLabel();
    void demoStepsAreTimedAndOneWorks();
    void demoLastStepIsReviewAndNeverWorks();
    void realSessionTimesAreItsCreation();
    void canPlay_data();
    void canPlay();
    void activeAndDetailNode();
    void visitsAndBadges();
    void scriptedVisitsBadgesAndNodes();

private:
    // Filled by initTestCase and not changed afterwards, so the tests do not depend on each
    // other's order.
    Sessions::Scenario m_scenario;
};

namespace {

// A real session, as opposed to the demo: no live entries, question, limit or selection are set
// here. The fixed creation time of 09:41 is what realSessionTimesAreItsCreation reads back.
Sessions::Session builtIn(RunStatus runStatus, const QVariantMap& confirmed = {})
{
    Sessions::Session s;
    s.id = "00000000-0000-4000-8000-000000000001";
    s.created = QDateTime(QDate(2026, 3, 2), QTime(9, 41));
    s.runStatus = runStatus;
    s.confirmed = confirmed;
    return s;
}

// One recorded step. Time and metrics keep their defaults, and an empty badge means the step
// reports none.
Sessions::LiveEntry live(const QString& node, bool working = false, const QString& badge = {})
{
    Sessions::LiveEntry e;
    e.node = node;
    e.text = node + " text";
    e.badge = badge;
    e.working = working;
    return e;
}

} // namespace

void RunStateTest::initTestCase()
{
    m_scenario = Sessions::loadScenario();
    // The demo tests read steps by index, up to at(3), which needs a scenario that really has
    // them.
    QVERIFY(m_scenario.steps.size() > 12);
}

void RunStateTest::stateAndLabel_data()
{
    QTest::addColumn<RunStatus>("runStatus");
    QTest::addColumn<QVariantMap>("confirmed");
    QTest::addColumn<bool>("asking");
    QTest::addColumn<bool>("limited");
    QTest::addColumn<RunState::State>("state");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("waiting");
    // A single false among the groups is enough to leave the session unconfirmed.
    const QVariantMap open{{"alg", true}, {"crit", false}, {"tot", true}};
    const QVariantMap done{{"alg", true}, {"crit", true}, {"tot", true}};
    QTest::newRow("unconfirmed, idle") << RunStatus::Idle << open << false << false << RunState::State::Waiting << "Чака параметри" << true;
    QTest::newRow("confirmed, idle") << RunStatus::Idle << done << false << false << RunState::State::Queued << "В опашка" << false;
    // An empty map counts as confirmed: with no groups there is nothing left to wait for.
    QTest::newRow("no groups, idle") << RunStatus::Idle << QVariantMap() << false << false << RunState::State::Queued << "В опашка" << false;
    // Open groups matter while the session is idle. Once it runs, the same map no longer makes it
    // wait.
    QTest::newRow("unconfirmed once running")
        << RunStatus::Running << open << false << false << RunState::State::Running << "Работи" << false;
    // Stopped and Paused share the state Paused and differ in their label alone.
    QTest::newRow("stopped") << RunStatus::Stopped << done << false << false << RunState::State::Paused << "Спряно" << false;
    QTest::newRow("paused") << RunStatus::Paused << done << false << false << RunState::State::Paused << "Пауза" << false;
    QTest::newRow("review") << RunStatus::Review << done << false << false << RunState::State::Review << "Чака преглед" << false;
    QTest::newRow("error") << RunStatus::Error << done << false << false << RunState::State::Error << "Грешка" << false;
    // A pending question changes the label but leaves the state at Running.
    QTest::newRow("question") << RunStatus::Running << done << true << false << RunState::State::Running << "Чака отговор" << false;
    // With both a limit and a question pending, the label speaks of the limit.
    QTest::newRow("cap and question") << RunStatus::Running << done << true << true << RunState::State::Running << "Чака решение" << false;
}

void RunStateTest::stateAndLabel()
{
    QFETCH(RunStatus, runStatus);
    QFETCH(QVariantMap, confirmed);
    QFETCH(bool, asking);
    QFETCH(bool, limited);
    Sessions::Session s = builtIn(runStatus, confirmed);
    if (asking)
        s.ask = {{"type", "ask"}, {"node", "n1"}, {"text", "?"}};
    if (limited)
        s.limit = {{"type", "limit"}, {"calls", 40}, {"limit", 40}};
    // QTEST compares each answer with the column of that name in the current row, so the column
    // names in stateAndLabel_data must match the strings below.
    const Views::Context ctx{s, m_scenario};
    QTEST(RunState::runState(ctx), "state");
    QTEST(RunState::runLabel(ctx), "label");
    QTEST(RunState::isWaiting(ctx), "waiting");
}

void RunStateTest::demoStepsAreTimedAndOneWorks()
{
    Sessions::Session s = Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime());
    // The step is a zero-based index into the scenario, so 3 means that steps 0 to 3 have been
    // shown, four in all.
    s.step = 3;
    const Views::Context ctx{s, m_scenario};
    const QList<Sessions::LiveEntry> steps = RunState::stepsOf(ctx);
    QCOMPARE(steps.size(), 4);
    // Demo times run two minutes apart from 10:10: step i shows 10:10 plus 2 * (i + 1) minutes.
    // Step 0 gives 10:12, step 15 gives 10:42, and -1, before the first step, gives 10:10 itself.
    const QStringList times = {"10:12", "10:14", "10:16", "10:18"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(steps.at(i).time, times.at(i));
        QCOMPARE(steps.at(i).working, i == 3);
        QCOMPARE(steps.at(i).node, m_scenario.steps.at(i).node);
    }
    // A step's chips are its own followed by its node's recorded metrics.
    const int recorded = int(m_scenario.details.value(steps.at(1).node).toObject().value("metrics").toArray().size());
    // Without this guard two empty lists would compare equal and prove nothing. The equal counts
    // below also mean that this step brings no chips of its own.
    QVERIFY(recorded > 0);
    QCOMPARE(steps.at(1).metrics.size(), recorded);
    QCOMPARE(RunState::timeAt(ctx, 15), "10:42");
    QCOMPARE(RunState::timeAt(ctx, -1), "10:10");
    QCOMPARE(RunState::activeNode(ctx), m_scenario.steps.at(3).node);
    QCOMPARE(RunState::step(ctx), 3);
    QCOMPARE(RunState::stepCount(ctx), int(m_scenario.steps.size()));

    // The context stays the same while the session under it changes, so these lines also check
    // that nothing was remembered from the earlier calls.
    s.playing = false;
    QCOMPARE(RunState::runState(ctx), RunState::State::Paused);
    QCOMPARE(RunState::runLabel(ctx), "Пауза");
    s.playing = true;
    QCOMPARE(RunState::runState(ctx), RunState::State::Running);
    QCOMPARE(RunState::runLabel(ctx), "Работи");
    // An index of -1 stands for a demo that has not shown a step yet.
    s.step = -1;
    QVERIFY(RunState::stepsOf(ctx).isEmpty());
}

void RunStateTest::demoLastStepIsReviewAndNeverWorks()
{
    Sessions::Session s = Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime());
    const int n = int(m_scenario.steps.size());
    // On the last index the demo counts as finished, and the playing flag no longer changes its
    // state or label.
    s.step = n - 1;
    const Views::Context ctx{s, m_scenario};
    for (bool playing : {true, false}) {
        s.playing = playing;
        QCOMPARE(RunState::runState(ctx), RunState::State::Review);
        QCOMPARE(RunState::runLabel(ctx), "Чака преглед");
        QVERIFY(RunState::isFinished(ctx));
    }
    const QList<Sessions::LiveEntry> steps = RunState::stepsOf(ctx);
    QCOMPARE(steps.size(), n);
    for (const Sessions::LiveEntry& step : steps)
        QVERIFY(!step.working);
    // Whatever node activeNode names at the end, it must not be drawn as active once the run is in
    // review.
    QVERIFY(!RunState::isActive(ctx, RunState::activeNode(ctx)));
}

void RunStateTest::realSessionTimesAreItsCreation()
{
    Sessions::Session s = builtIn(RunStatus::Running);
    // Here step() is the number of live entries, 2, and not an index as in the demo. The total
    // equals it, since a real session has no script of steps to come.
    s.live = {live("goal"), live("config", true)};
    const Views::Context ctx{s, m_scenario};
    // The indexes reach outside the two entries on purpose: timeAt must not look them up for a
    // real session, but answer with the creation time.
    for (int i : {-1, 0, 1, 40})
        QCOMPARE(RunState::timeAt(ctx, i), "09:41");
    QCOMPARE(RunState::stepsOf(ctx).size(), 2);
    QCOMPARE(RunState::step(ctx), 2);
    QCOMPARE(RunState::stepCount(ctx), 2);
    QVERIFY(RunState::playing(ctx));
    QVERIFY(!RunState::isFinished(ctx));
    s.runStatus = RunStatus::Review;
    QVERIFY(RunState::isFinished(ctx));
}

void RunStateTest::canPlay_data()
{
    QTest::addColumn<RunStatus>("runStatus");
    QTest::addColumn<QVariantMap>("confirmed");
    QTest::addColumn<bool>("can");
    // Open groups block playing from Stopped, while an empty map blocks nothing, as in
    // stateAndLabel_data. Idle and Review refuse even when the groups are confirmed.
    const QVariantMap open{{"tot", false}};
    const QVariantMap done{{"tot", true}};
    QTest::newRow("stopped, confirmed") << RunStatus::Stopped << done << true;
    QTest::newRow("stopped, unconfirmed") << RunStatus::Stopped << open << false;
    QTest::newRow("error, no groups") << RunStatus::Error << QVariantMap() << true;
    QTest::newRow("running") << RunStatus::Running << done << true;
    QTest::newRow("paused") << RunStatus::Paused << done << true;
    QTest::newRow("idle") << RunStatus::Idle << done << false;
    QTest::newRow("review") << RunStatus::Review << done << false;
}

void RunStateTest::canPlay()
{
    QFETCH(RunStatus, runStatus);
    QFETCH(QVariantMap, confirmed);
    const Sessions::Session s = builtIn(runStatus, confirmed);
    QTEST(RunState::canPlay({s, m_scenario}), "can");
}

// Walks down the order in which detailNode chooses: the user's selection, then the active node,
// then the latest live entry, then "goal" for a session with no steps.
void RunStateTest::activeAndDetailNode()
{
    Sessions::Session s = builtIn(RunStatus::Running);
    const Views::Context ctx{s, m_scenario};
    QCOMPARE(RunState::activeNode(ctx), QString());
    QCOMPARE(RunState::detailNode(ctx), "goal");

    // The working entry is not the last one, which tells the active node apart from the latest
    // step.
    s.live = {live("goal"), live("gen", true), live("tools")};
    QCOMPARE(RunState::activeNode(ctx), "gen");
    QCOMPARE(RunState::detailNode(ctx), "gen");
    QVERIFY(RunState::isActive(ctx, "gen"));
    s.live[1].working = false;
    QCOMPARE(RunState::activeNode(ctx), QString());
    QCOMPARE(RunState::detailNode(ctx), "tools"); // the latest step, working or not
    // With no entry working, the node that asks the question is the active one.
    s.ask = {{"node", "refl"}};
    QCOMPARE(RunState::activeNode(ctx), "refl");
    s.selectedNode = "memory";
    QCOMPARE(RunState::detailNode(ctx), "memory");
    s.selectedNode.clear();
    // The question is still set, yet a session in review shows no node as active.
    s.runStatus = RunStatus::Review;
    QVERIFY(!RunState::isActive(ctx, "refl"));
}

void RunStateTest::visitsAndBadges()
{
    Sessions::Session s = builtIn(RunStatus::Running);
    const Views::Context ctx{s, m_scenario};
    // A session without steps already counts one visit to "scientist", with a badge for the goal.
    QHash<QString, int> expected{{"scientist", 1}};
    QCOMPARE(RunState::visits(ctx), expected);
    QCOMPARE(RunState::badges(ctx).value("scientist"), "1 цел");

    Sessions::ChatEntry mine;
    mine.user = true;
    Sessions::ChatEntry reply;
    reply.node = "loop";
    s.extra = {mine, reply, mine};
    // The entry for "refl" is still working, so it adds neither a visit nor a badge. The badge "x"
    // on "scientist" must not replace the one for the goal.
    s.live = {live("gen", false, "8 хипотези"), live("gen", false, "9 хипотези"), live("scientist", false, "x"),
              live("refl", true, "working")};
    expected = {{"scientist", 1}, {"loop", 2}, {"gen", 2}};
    QCOMPARE(RunState::visits(ctx), expected);
    const QHash<QString, QString> badges = RunState::badges(ctx);
    QCOMPARE(badges.value("gen"), "9 хипотези"); // a later step replaces an earlier one
    QCOMPARE(badges.value("scientist"), "1 цел");
    QVERIFY(!badges.contains("refl")); // a working step has no badge yet

    s.live.append(live("scientist"));
    s.live.append(live("scientist"));
    // Three live entries for "scientist" give 3, not 4: the initial visit is a minimum and is not
    // added on top. The single entry above left the count at 1 for the same reason.
    QCOMPARE(RunState::visits(ctx).value("scientist"), 3);
}

void RunStateTest::scriptedVisitsBadgesAndNodes()
{
    ScriptedRowsStub scripted;
    scripted.info.name = "Метод";
    scripted.info.nodes = {{{"nodeId", "n0"}, {"title", "Старт"}, {"icon", "bolt"}, {"kind", "agent"}},
                           {{"nodeId", "n1"}, {"title", "Ученият"}, {"icon", "person"}, {"kind", "human"}},
                           {{"nodeId", "n2"}, {"title", "Пак учен"}, {"icon", "person"}, {"kind", "human"}}};
    Sessions::Session s = builtIn(RunStatus::Running);
    s.scripted = true;
    // The node "n2" is human and also has an entry here with empty text: it still counts as one
    // visit, and the empty text gives no badge.
    s.nodeBadges = {{"n0", "3 идеи"}, {"n2", ""}};
    // The stub goes in by pointer, so clearing its nodes further down is seen through the same
    // context.
    const Views::Context ctx{s, m_scenario, &scripted};
    const QHash<QString, int> expected{{"n1", 1}, {"n0", 1}, {"n2", 1}};
    QCOMPARE(RunState::visits(ctx), expected);
    const QHash<QString, QString> badges = RunState::badges(ctx);
    QCOMPARE(badges.value("n0"), "3 идеи");
    QVERIFY(!badges.contains("n2"));
    QVERIFY(!badges.contains("scientist"));

    // With no selection and no live steps, the details open on the first declared node.
    QCOMPARE(RunState::detailNode(ctx), "n0");
    QCOMPARE(RunState::nodeTitle(ctx, "n1"), "Ученият");
    // An unknown id still gets a full set of values to draw: the method's name as title, a default
    // icon and the kind "agent".
    const QVariantMap stranger = RunState::nodeInfo(ctx, "zz");
    QCOMPARE(stranger.value("title").toString(), "Метод");
    QCOMPARE(stranger.value("icon").toString(), "tune");
    QCOMPARE(stranger.value("kind").toString(), "agent");

    scripted.info.nodes.clear();
    QCOMPARE(RunState::detailNode(ctx), QString()); // no fallback to "goal"
}

// No GUI application is created, as the answers are plain values. The moc output is included below
// because the Q_OBJECT class lives in a .cpp file.
QTEST_GUILESS_MAIN(RunStateTest)
#include "tst_runstate.moc"
