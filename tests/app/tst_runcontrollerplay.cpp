/*
 * Works the playback controls of RunController on the demo and on real sessions, and compares both
 * the session's state and the number of signals sent. A fresh controller shows the demo at step 8,
 * already playing, and several tests count from there. Time is simulated by calling playTick()
 * directly. Tests that need an engine hold it at a Latch, so that its status can be checked while
 * it cannot move on, and open the latch before deleting the session.
 */
#include "app/ControllerProbe.h"
#include "app/ControllerTestKit.h"
#include "app/RunController.h"
#include "support/TempHome.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// The demo's playback, pause and resume of a real run, and the pinned node,
// through the controller's own surface.
class RunControllerPlayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void setStepStaysWithinTheDemo_data();
    void setStepStaysWithinTheDemo();
    void stepsAndRestartLeaveRealSessionsAlone();
    void nextAtTheLastStepDoesNothing();
    void ticksPlayTheDemoToItsLastStep();
    void restartReopensTheDemo();
    void playPausesAndResumesARunningEngine();
    void playStartsAStoppedRunAgain();
    void selectNodePinsAndFollows();
    void toggleFollowPinsTheShownNode();

private:
    RunController& rc() { return *m_controller; }
    RunControllerProbe probe() { return RunControllerProbe(*m_controller); }

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<RunController> m_controller;
};

namespace {

using SupervisorTestKit::Latch;

} // namespace

void RunControllerPlayTest::initTestCase()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

void RunControllerPlayTest::init()
{
    m_home = std::make_unique<TempHome>();
    // Done before the controller is built, so that its constructor already works in the temporary
    // home.
    ControllerTestKit::isolate(*m_home);
    m_controller = std::make_unique<RunController>(nullptr);
}

void RunControllerPlayTest::cleanup()
{
    // The controller goes first, while the directory it works in still exists.
    m_controller.reset();
    m_home.reset();
}

void RunControllerPlayTest::setStepStaysWithinTheDemo_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("changes");
    QTest::newRow("below the first") << -3 << 0 << true;
    // Steps run from 0 to 15; requests outside that range are moved to the nearer end.
    QTest::newRow("beyond the last") << 1000 << 15 << true;
    QTest::newRow("the last") << 15 << 15 << true;
    QTest::newRow("the next") << 9 << 9 << true;
    QTest::newRow("the same") << 8 << 8 << false;
}

void RunControllerPlayTest::setStepStaysWithinTheDemo()
{
    QFETCH(int, asked);
    QFETCH(int, shown);
    QFETCH(bool, changes);
    QVERIFY(rc().demo());
    // The rows depend on this start: 9 is the next step, and 8 is the same step, which must not
    // send stateChanged.
    QCOMPARE(probe().store().current().step, 8);
    QSignalSpy changed(&rc(), &RunController::stateChanged);
    rc().setStep(asked);
    QCOMPARE(probe().store().current().step, shown);
    QCOMPARE(changed.count(), changes ? 1 : 0);
}

void RunControllerPlayTest::stepsAndRestartLeaveRealSessionsAlone()
{
    const QString id = rc().createSession({}, QStringLiteral("Да се намали шумът в парка"), {}, {});
    QVERIFY(!id.isEmpty());
    QSignalSpy changed(&rc(), &RunController::stateChanged);
    QSignalSpy restarted(&rc(), &RunController::restarted);
    Sessions::Session& s = probe().store().current();
    // Values that a restart would wipe: restartReopensTheDemo() shows the pin being emptied.
    // Finding "gen" still there proves that restart() left this session alone.
    s.selectedNode = QStringLiteral("gen");
    s.pendingGuidance = {QStringLiteral("насока")};
    rc().setStep(3);
    rc().next();
    rc().restart();
    QCOMPARE(s.step, 0);
    QCOMPARE(s.selectedNode, QStringLiteral("gen"));
    QCOMPARE(s.confirmed, (QVariantMap{{"tot", false}, {"alg", false}, {"crit", false}}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(restarted.count(), 0);

    // Unconfirmed and idle: play has nothing to start.
    rc().togglePlay();
    QCOMPARE(s.runStatus, RunStatus::Idle);
    QVERIFY(!rc().hasEngine(s));
}

void RunControllerPlayTest::nextAtTheLastStepDoesNothing()
{
    // From 14 one next() reaches the last step. The spy is created after that, so it sees only the
    // call that has nowhere to go.
    rc().setStep(14);
    rc().next();
    QCOMPARE(probe().store().current().step, 15);
    QSignalSpy changed(&rc(), &RunController::stateChanged);
    rc().next();
    QCOMPARE(probe().store().current().step, 15);
    QCOMPARE(changed.count(), 0);
}

void RunControllerPlayTest::ticksPlayTheDemoToItsLastStep()
{
    const Sessions::Session& demo = probe().store().current();
    QVERIFY(demo.playing);
    // Seven ticks lead from step 8 to step 15.
    for (int i = 0; i < 7; ++i)
        rc().playTick();
    QCOMPARE(demo.step, 15);
    QCOMPARE(rc().scenario().steps.at(demo.step).node, QStringLiteral("review"));
    rc().playTick();
    QCOMPARE(demo.step, 15);
    QVERIFY(demo.playing); // the end stops the advance, not the state

    // Paused, the tick changes nothing; played again, it goes on.
    rc().setStep(3);
    // setStep() left the demo playing, so this first toggle pauses it and the second one resumes
    // it.
    rc().togglePlay();
    QVERIFY(!demo.playing);
    rc().playTick();
    QCOMPARE(demo.step, 3);
    rc().togglePlay();
    rc().playTick();
    QCOMPARE(demo.step, 4);

    // The tick moves only the demo that is shown.
    rc().createSession({}, QStringLiteral("цел"), {}, {});
    rc().playTick();
    QCOMPARE(rc().sessionById(Sessions::demoId)->step, 4);
}

void RunControllerPlayTest::restartReopensTheDemo()
{
    // The message, the pick and the pin give restart() something to clear; on an untouched demo
    // the checks for emptiness would prove nothing.
    rc().sendMessage(QStringLiteral("Наблегни на доставките"));
    Sessions::Session& demo = probe().store().current();
    QVERIFY(!demo.extra.isEmpty());
    demo.nextPick = QStringLiteral("edit");
    rc().selectNode(QStringLiteral("rank"));
    QSignalSpy restarted(&rc(), &RunController::restarted);
    rc().restart();
    QCOMPARE(restarted.count(), 1);
    QCOMPARE(demo.step, 0);
    // After a restart the demo waits at step 0 with all three groups unconfirmed, and it plays
    // only once the last of them is confirmed.
    QVERIFY(!demo.playing);
    QVERIFY(demo.selectedNode.isEmpty());
    QVERIFY(demo.extra.isEmpty());
    QVERIFY(demo.nextPick.isEmpty());
    QCOMPARE(demo.confirmed, (QVariantMap{{"tot", false}, {"alg", false}, {"crit", false}}));

    // Confirming the three cards plays it from the start.
    for (const char* group : {"tot", "alg", "crit"})
        rc().confirm(group);
    QVERIFY(demo.playing);
    rc().playTick();
    QCOMPARE(demo.step, 1);
}

void RunControllerPlayTest::playPausesAndResumesARunningEngine()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    Latch gate;
    probe().setSupervisorFactory(ControllerTestKit::gatedEngines(&gate));
    // With false as the last argument the run starts at once, without waiting for the groups to be
    // confirmed.
    const QString id = rc().createSession({}, QStringLiteral("цел"), {}, {}, false);
    const Sessions::Session& s = *rc().sessionById(id);
    QCOMPARE(s.runStatus, RunStatus::Running);
    QVERIFY(gate.waitHeld());

    // Counting begins when the engine is already held, so that the signals counted come from the
    // toggles, one for each.
    QSignalSpy changed(&rc(), &RunController::stateChanged);
    rc().togglePlay();
    QCOMPARE(s.runStatus, RunStatus::Paused);
    QCOMPARE(changed.count(), 1);
    rc().togglePlay();
    QCOMPARE(s.runStatus, RunStatus::Running);
    QCOMPARE(changed.count(), 2);

    // Opened first, so that the engine is not left waiting at the latch when its session is
    // deleted.
    gate.open();
    rc().deleteSession(id);
    QVERIFY(!rc().sessionById(id));
}

void RunControllerPlayTest::playStartsAStoppedRunAgain()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    Latch gate;
    // Counts the engines built, which tells a refused start from one that was made and stopped
    // again.
    int made = 0;
    probe().setSupervisorFactory([&](Supervisor::Setup setup, QObject* parent) {
        ++made;
        return ControllerTestKit::gatedEngines(&gate)(std::move(setup), parent);
    });
    const QString id = rc().createSession({}, QStringLiteral("цел"), {}, {});
    Sessions::Session& s = *rc().sessionById(id);
    // A run that was stopped earlier is imitated by hand: its status, some live entries and
    // guidance kept for the next start.
    s.runStatus = RunStatus::Stopped;
    s.live.resize(4); // it has run
    s.pendingGuidance = {QStringLiteral("насока")};

    // Not every group confirmed: nothing starts.
    rc().togglePlay();
    QCOMPARE(made, 0);
    QCOMPARE(s.runStatus, RunStatus::Stopped);

    // Written straight into the session and not through confirm(), so that the start can only come
    // from togglePlay().
    s.confirmed = {{"tot", true}, {"alg", true}, {"crit", true}};
    rc().togglePlay();
    QCOMPARE(made, 1);
    QCOMPARE(s.runStatus, RunStatus::Running);
    QVERIFY(s.pendingGuidance.isEmpty()); // handed to the new run
    QVERIFY(rc().hasEngine(s));
    gate.open();
    rc().deleteSession(id);
}

void RunControllerPlayTest::selectNodePinsAndFollows()
{
    rc().selectNode(QStringLiteral("gen"));
    QCOMPARE(rc().selectedNode(), QStringLiteral("gen"));
    QVERIFY(!rc().following());
    // With a pin set, toggleFollow() removes it. Selecting an empty node, as below, does the same.
    rc().toggleFollow();
    QVERIFY(rc().following());
    rc().selectNode(QStringLiteral("rank"));
    rc().selectNode({});
    QVERIFY(rc().following());

    // Each session keeps its own pin.
    rc().selectNode(QStringLiteral("meta"));
    rc().createSession({}, QStringLiteral("цел"), {}, {});
    // A new session starts without a pin, and the demo's pin is back when it is shown again.
    QVERIFY(rc().following());
    rc().selectSession(Sessions::demoId);
    QCOMPARE(rc().selectedNode(), QStringLiteral("meta"));
}


void RunControllerPlayTest::toggleFollowPinsTheShownNode()
{
    // The demo at its start step shows the ranking it is playing.
    const QString shown = rc().detailNode();
    QCOMPARE(shown, QStringLiteral("rank"));
    // With no pin set, toggleFollow() pins the node whose details are on show.
    rc().toggleFollow();
    QCOMPARE(rc().selectedNode(), shown);
    // The pin holds while the demo plays on.
    rc().playTick();
    QCOMPARE(rc().detailNode(), shown);
    // The tick must have moved the demo to another node; otherwise the unchanged detail node would
    // not show that the pin holds.
    QVERIFY(rc().activeNode() != shown);
    rc().toggleFollow();
    QVERIFY(rc().following());
    // Once the pin is gone, the details follow the active node again.
    QCOMPARE(rc().detailNode(), rc().activeNode());
}

QTEST_MAIN(RunControllerPlayTest)
#include "tst_runcontrollerplay.moc"
