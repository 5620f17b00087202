/*
 * Checks how the controller changes parameters, confirms the three groups "tot", "alg" and "crit",
 * and decides when a confirmation or a next-step choice starts a run. No language model is set up,
 * so a built-in session that tries to start ends in the error status; the tests read that error as
 * proof that a start was attempted, and an unchanged status as proof that none was. Statuses and
 * confirmations are often written straight into the store through the probe, to reach a state
 * without setting off the actions that normally lead there. The demo session plays instead of
 * starting an engine.
 */
#include "tst_runcontroller_cases.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Compared as a whole, so a change to the controller's wording must be repeated here. It names no
// provider, unlike the message for a session created with "claude".
const QString noKey =
    QStringLiteral("Няма API ключ за езиковия модел. Въведете го в Настройки → Езикови модели и натиснете ▶.");

} // namespace

void RunControllerTest::setParamSignalsOnlyChanges()
{
    createBuiltIn();
    QSignalSpy params(&rc(), &RunController::paramsChanged);
    QSignalSpy state(&rc(), &RunController::stateChanged);
    // 3 is already the value of k in a new session, so nothing changes and neither signal may be
    // sent.
    rc().setParam("k", 3);
    QCOMPARE(params.count(), 0);
    QCOMPARE(state.count(), 0);
    rc().setParam("k", 5);
    QCOMPARE(params.count(), 1);
    QCOMPARE(state.count(), 1);
    QCOMPARE(rc().params().value("k").toInt(), 5);
    // The estimate and the summary follow the new k at once, with no confirmation needed.
    QCOMPARE(rc().queriesEstimate(), 218);
    QCOMPARE(rc().totSummary(), QStringLiteral("k=5 b=2 d=3"));
}

// Each row gives start + delta and the range it is held to: 6 + 1 = 7 becomes 6, 0 - 5 = -5
// becomes 0, 2023 + 5 = 2028 becomes 2025, and 8 + 2 = 10 stays. In the last row the range is
// upside down: 3 is below the maximum 4, but the minimum 5 is applied last and wins.
void RunControllerTest::stepParamStaysInItsRange_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("result");
    QTest::newRow("at the top") << "k" << 6 << 1 << 1 << 6 << 6;
    QTest::newRow("at the bottom") << "wNov" << 0 << -5 << 0 << 100 << 0;
    QTest::newRow("past the top") << "year" << 2023 << 5 << 1990 << 2025 << 2025;
    QTest::newRow("a step") << "hyps" << 8 << 2 << 2 << 20 << 10;
    QTest::newRow("min wins over max") << "b" << 3 << 0 << 5 << 4 << 5;
}

void RunControllerTest::stepParamStaysInItsRange()
{
    QFETCH(QString, key);
    QFETCH(int, start);
    QFETCH(int, delta);
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, result);
    createBuiltIn();
    rc().setParam(key, start);
    rc().stepParam(key, delta, min, max);
    QCOMPARE(rc().params().value(key), QVariant(result));
}

void RunControllerTest::criteriaNeedAHundred()
{
    createBuiltIn();
    rc().setParam("wCost", 10);
    // 30 + 30 + 25 with the cost weight lowered from 15 to 10. At 95 the confirmation below is
    // silently refused; back at 15 the sum is 100 and it is accepted.
    QCOMPARE(rc().weightSum(), 95);
    rc().confirm("crit");
    QCOMPARE(rc().confirmed().value("crit").toBool(), false);
    rc().setParam("wCost", 15);
    rc().confirm("crit");
    QCOMPARE(rc().confirmed().value("crit").toBool(), true);
    // The other two groups are still open, so confirming this one starts nothing.
    QCOMPARE(probe().store().current().runStatus, RunStatus::Idle);
}

void RunControllerTest::lastConfirmationStartsAnIdleRun_data()
{
    QTest::addColumn<RunStatus>("status");
    QTest::addColumn<RunStatus>("after");
    QTest::newRow("idle starts") << RunStatus::Idle << RunStatus::Error; // refused here for want of a key
    QTest::newRow("review waits") << RunStatus::Review << RunStatus::Review;
    QTest::newRow("stopped waits") << RunStatus::Stopped << RunStatus::Stopped;
}

void RunControllerTest::lastConfirmationStartsAnIdleRun()
{
    QFETCH(RunStatus, status);
    QFETCH(RunStatus, after);
    createBuiltIn();
    // Set by hand before the confirmations, since only the status at the moment of the last one
    // decides whether a run starts.
    probe().store().current().runStatus = status;
    rc().confirm("tot");
    rc().confirm("alg");
    QCOMPARE(probe().store().current().runStatus, status);
    rc().confirm("crit");
    QCOMPARE(probe().store().current().runStatus, after);
    if (after == RunStatus::Error)
        QCOMPARE(probe().store().current().error, noKey);
    // The confirmations stand even when the start they caused was refused.
    QVERIFY(Sessions::allConfirmed(probe().store().current()));
}

void RunControllerTest::demoConfirmationPlaysOnlyFromTheStart_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("playing");
    QTest::newRow("step 0") << 0 << true;
    QTest::newRow("step 5") << 5 << false;
}

void RunControllerTest::demoConfirmationPlaysOnlyFromTheStart()
{
    QFETCH(int, step);
    QFETCH(bool, playing);
    Sessions::Session& demo = probe().store().current();
    demo.step = step;
    demo.playing = false;
    // Reopens the groups first, so that the loop below really confirms them and its last step is
    // the one that may start the playback.
    rc().edit("all");
    QCOMPARE(rc().confirmed(), (QVariantMap{{"tot", false}, {"alg", false}, {"crit", false}}));
    for (const char* group : {"tot", "alg", "crit"})
        rc().confirm(group);
    QCOMPARE(probe().store().current().playing, playing);
    // Playing is separate from the run status: the demo stays idle whether it plays or not.
    QCOMPARE(probe().store().current().runStatus, RunStatus::Idle);
}

void RunControllerTest::editReopensAndResetRestoresDefaults()
{
    createBuiltIn();
    // Written directly, because confirming the last group through the controller would try to
    // start the run.
    probe().store().current().confirmed = {{"tot", true}, {"alg", true}, {"crit", true}};
    rc().edit("alg");
    QCOMPARE(rc().confirmed(), (QVariantMap{{"tot", true}, {"alg", false}, {"crit", true}}));
    rc().edit("all");
    QCOMPARE(rc().confirmed(), (QVariantMap{{"tot", false}, {"alg", false}, {"crit", false}}));

    rc().setParam("wNov", 50);
    rc().setParam("wCost", 0);
    rc().setParam("k", 6);
    // One group is confirmed and one parameter outside "crit" is changed, so that a reset reaching
    // too far would show.
    rc().confirm("tot");
    QSignalSpy params(&rc(), &RunController::paramsChanged);
    rc().resetGroup("crit");
    // Two weights go back to their defaults, 50 to 30 and 0 to 15, yet views are told once.
    QCOMPARE(params.count(), 1);
    const QVariantMap p = rc().params();
    QCOMPARE(QList<QVariant>({p["wNov"], p["wTest"], p["wApp"], p["wCost"]}),
             QList<QVariant>({30, 30, 25, 15}));
    QCOMPARE(p["k"].toInt(), 6);
    QCOMPARE(rc().confirmed(), (QVariantMap{{"tot", true}, {"alg", false}, {"crit", false}}));
    // An unknown group changes nothing.
    rc().resetGroup("no-such-group");
    QCOMPARE(rc().params(), p);
}

void RunControllerTest::leavingTheLoopConfirmsAndStarts()
{
    createBuiltIn();
    QVERIFY(rc().scientistLoop());
    rc().setScientistLoop(false);
    QVERIFY(!rc().scientistLoop());
    QVERIFY(Sessions::allConfirmed(probe().store().current()));
    QCOMPARE(probe().store().current().runStatus, RunStatus::Error); // started, refused for want of a key

    // A run under way only changes its flag.
    createBuiltIn();
    probe().store().current().runStatus = RunStatus::Running;
    rc().setScientistLoop(false);
    // With the run under way, leaving the loop does not confirm the open groups.
    QCOMPARE(rc().confirmed().value("tot").toBool(), false);
    QCOMPARE(probe().store().current().runStatus, RunStatus::Running);
    QSignalSpy state(&rc(), &RunController::stateChanged);
    // The flag is already false, so this second call must stay silent.
    rc().setScientistLoop(false);
    QCOMPARE(state.count(), 0);

    // The demo at its start confirms and plays.
    rc().selectSession(Sessions::demoId);
    Sessions::Session& demo = probe().store().current();
    demo.step = 0;
    demo.playing = false;
    // One group is opened, so that the final check can only pass if leaving the loop confirmed it.
    demo.confirmed.insert("alg", false);
    rc().setScientistLoop(false);
    QVERIFY(probe().store().current().playing);
    QVERIFY(Sessions::allConfirmed(probe().store().current()));
}

void RunControllerTest::nextStepChoices()
{
    createBuiltIn();
    Sessions::Session& s = probe().store().current();
    // Review is set by hand; these choices are made when a run has finished.
    s.runStatus = RunStatus::Review;
    s.confirmed = {{"tot", true}, {"alg", true}, {"crit", true}};
    rc().chooseNext("stop");
    QCOMPARE(rc().nextPick(), QStringLiteral("stop"));
    QCOMPARE(probe().store().current().runStatus, RunStatus::Review);
    // Unlike "stop", this choice also reopens all the groups, so the parameters must be confirmed
    // again.
    rc().chooseNext("edit");
    QCOMPARE(rc().nextPick(), QStringLiteral("edit"));
    QCOMPARE(rc().confirmed(), (QVariantMap{{"tot", false}, {"alg", false}, {"crit", false}}));
    // "next" confirms everything and starts: refused here, for want of a key.
    rc().chooseNext("next");
    QVERIFY(Sessions::allConfirmed(probe().store().current()));
    QCOMPARE(probe().store().current().runStatus, RunStatus::Error);

    // The demo only stores the choice.
    rc().selectSession(Sessions::demoId);
    // No confirmation or start follows, so the demo's status stays idle where a built-in session
    // would have gone to error.
    rc().chooseNext("next");
    QCOMPARE(rc().nextPick(), QStringLiteral("next"));
    QCOMPARE(probe().store().current().runStatus, RunStatus::Idle);
}
