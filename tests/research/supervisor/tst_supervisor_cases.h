#pragma once

#include <QObject>

// Whole runs of the supervisor with scripted agents; the cases are spread
// over tst_supervisor*.cpp by subject.
class TestSupervisor : public QObject
{
    Q_OBJECT

private slots:
    // tst_supervisor.cpp: the run from start to end
    void freshRunSendsEveryEventInOrder();
    void resumedRunContinuesCycleNumbers();
    void memoryWithGoalOnlyStartsOver();
    void damagedMemoryIsKeptAsideAndReported_data();
    void damagedMemoryIsKeptAsideAndReported();
    void memoryThatCannotBeKeptAsideIsNotOverwritten();
    void configurationErrorsEndTheRun_data();
    void configurationErrorsEndTheRun();
    void foreignExceptionInATaskEndsWithItsText();
    void extraCycleRunsOneMoreCycle();
    void resumedRunNeverExceedsTheCycles_data();
    void resumedRunNeverExceedsTheCycles();
    void usageCountsOnFromEarlierStarts_data();
    void usageCountsOnFromEarlierStarts();
    void resumedRunCountsWhatItsMemoryCost();
    void runThatCannotSaveStopsBeforePayingMore_data();
    void runThatCannotSaveStopsBeforePayingMore();

    // tst_supervisor_controls.cpp: stop, pause, finish early, inbox
    void stopDuringAPhaseEndsStopped_data();
    void stopDuringAPhaseEndsStopped();
    void pauseHoldsAtTheNextPhaseAndKeepsTheInbox();
    void stopWhilePausedSendsNoRunning();
    void destroyingAPausedSupervisorDoesNotHang();
    void finishEarlyWaitsForAReviewedHypothesis();
    void finishEarlyEndsThePassAndWritesTheOverview();
    void finishEarlyAtTheTopOfAPassSkipsTheMemoryPhase();
    void inboxIsTakenInAtCheckpoints();
    void attachmentsAreLookedUpByTitle();

    // tst_supervisor_phases.cpp: what each phase reports
    void goalPhaseReportsGoalAndAttachments();
    void configurationAsksForSubTasks_data();
    void configurationAsksForSubTasks();
    void configurationWithoutDirectionsFallsBackToTheGoal();
    void configurationReportsPlansAndTopics();
    void cyclePlanReportsQueueAndLimits();
    void literatureReportsWorksPerDirection();
    void literatureCountsOnlySearchesThatSucceeded();
    void literatureFatalErrorLeavesMemoryUnchanged();
    void overviewPrefersReviewedHypotheses();
    void overviewFailureKeepsTheEarlierOverview();

    // tst_supervisor_cycle.cpp: the phases of a cycle, with scripted roles
    void generationGivesIdsInArrivalOrder();
    void generationTextsFollowTheSwitches_data();
    void generationTextsFollowTheSwitches();
    void ultraLongSearchReportsProgressOncePerRun();
    void ultraLongSearchThatFoundNothingIsNotRepeated();
    void ultraLongSearchHoldsWhilePaused_data();
    void ultraLongSearchHoldsWhilePaused();
    void finishEarlyEndsTheUltraLongSearch();
    void reflectionAppliesReviews();
    void failedTasksAreNotCounted();
    void proximityMergesAndHandsPairsOn();
    void rankingAppliesVerdictsInArrivalOrder();
    void evolutionParents_data();
    void evolutionParents();
    void evolutionGivesVariantsTheirIds();
    void metaReviewFeedsTheNextCycle();
    void failedMetaReviewKeepsTheFeedback();
};
