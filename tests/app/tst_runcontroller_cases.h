#pragma once

#include "app/ControllerProbe.h"
#include "app/RunController.h"
#include "app/models/RowModel.h"
#include "support/TempHome.h"

#include <QObject>

#include <memory>

// How long a test waits for sessions.json: each save is synced to the disk,
// which a busy machine can hold up for seconds.
constexpr int saveWaitMs = 30000;
// How long a test waits for what a run or the event loop always brings in
// the end (the views refreshed, an engine's thread ended): a loaded machine
// with two cores can starve a process for seconds.
constexpr int settleWaitMs = 30000;

// The session controller through its own surface, in a temporary home; the
// cases are spread over tst_runcontroller*.cpp by subject.
class RunControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // tst_runcontroller.cpp: the session list, creation, selection, deletion
    void firstStartShowsTheDemoAndWritesIt();
    void savedRunComesBackStopped();
    void createdSessionBecomesCurrent_data();
    void createdSessionBecomesCurrent();
    void refusedCreationSaysWhy();
    void selectSwitchesOnlyToAnotherSession();
    void deletingRemovesTheSessionsFiles();
    void deletingTheOnlySessionLeavesTheDemo();
    void foreignIdsReachNoFile();
    void describeFilesSaysWhatIsNotAFile();
    void damagedSessionsFileIsANotice();

    // tst_runcontroller.cpp: engine events through the controller
    void eventsOfTheCurrentSessionRebuild();
    void eventsOfOtherSessionsOnlySignal();
    void eventsOfDeletedSessionsAreIgnored();

    // tst_runcontroller_batch.cpp: batched intake, refreshes by area
    void batchedEventsRefreshOnce();
    void eventsTouchOnlyTheirAreas_data();
    void eventsTouchOnlyTheirAreas();

    // tst_runcontroller_params.cpp: parameters and their cards
    void setParamSignalsOnlyChanges();
    void stepParamStaysInItsRange_data();
    void stepParamStaysInItsRange();
    void criteriaNeedAHundred();
    void lastConfirmationStartsAnIdleRun_data();
    void lastConfirmationStartsAnIdleRun();
    void demoConfirmationPlaysOnlyFromTheStart_data();
    void demoConfirmationPlaysOnlyFromTheStart();
    void editReopensAndResetRestoresDefaults();
    void leavingTheLoopConfirmsAndStarts();
    void nextStepChoices();

    // tst_runcontroller_engines.cpp: starting, stopping and a whole run
    void missingKeyNamesTheProvider();
    void startingTwiceMakesOneEngine();
    void nextCycleStartsWithOneExtraCycle();
    void deletingARunningSessionWaitsOnlySoLong();
    void registryKeepsTheNewerEngine();
    void quittingLeavesAnEngineThatDoesNotStopRunning();
    void builtInRunReachesReview();
    void nextStartCountsOnFromTheSessionsUsage();
    void damagedMemoryIsANoticeNotAnError();
    void runWhoseSessionsCannotBeWrittenStops();

private:
    RunController& rc() { return *m_controller; }
    RunControllerProbe probe() { return RunControllerProbe(*m_controller); }
    // A built-in session in the loop, current.
    QString createBuiltIn(const QString& goal = QStringLiteral("Да се намали шумът в парка"));

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<RunController> m_controller;
};
