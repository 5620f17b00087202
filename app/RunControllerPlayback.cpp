/*
 * Steps the demo forward and pauses or resumes live runs. Both next and playTick go through
 * setStep, which keeps the step in range and restarts the timer; other sessions ignore it, as they
 * do restart. For those, togglePlay steers the live engine, or starts one when canPlay allows it.
 */
#include "app/RunController.h"

#include "app/views/RunState.h"
#include "app/views/ViewContext.h"

#include <algorithm>

// Playback of the demo, pause and resume of a run, and the pinned node.

void RunController::setStep(int step)
{
    Session& session = current();
    if (!session.demo)
        return;
    // With 5 steps, 7 becomes 4 and -1 becomes 0, so next() on the last step changes nothing.
    step = std::max(0, std::min(step, int(m_scenario.steps.size()) - 1));
    if (step == session.step)
        return;
    session.step = step;
    m_playTimer.start(); // a full interval until the next automatic step
    rebuild();
}

void RunController::next()
{
    setStep(current().step + 1);
}

void RunController::togglePlay()
{
    Session& session = current();
    if (session.demo) {
        session.playing = !session.playing;
        rebuild();
        return;
    }
    if (Engine* engine = m_engines.engine(session.id)) {
        // Running pauses; any other status with a live engine resumes.
        const bool pause = session.runStatus == RunStatus::Running;
        engine->setPaused(pause);
        // Shown at once; the engine confirms at its next checkpoint.
        session.runStatus = pause ? RunStatus::Paused : RunStatus::Running;
        rebuild();
        return;
    }
    if (RunState::canPlay(ctx()))
        startEngine(0);
}

void RunController::restart()
{
    Session& session = current();
    if (!session.demo)
        return;
    session.step = 0;
    session.playing = false;
    session.selectedNode.clear();
    session.confirmed = {{"tot", false}, {"alg", false}, {"crit", false}};
    session.nextPick.clear();
    session.extra.clear();
    m_playTimer.start();
    rebuild();
    emit restarted();
}

void RunController::selectNode(const QString& id)
{
    current().selectedNode = id;
    rebuild();
}

void RunController::toggleFollow()
{
    Session& session = current();
    // An empty selectedNode means following the run; toggling pins the node shown now, or lets go
    // of the pinned one.
    session.selectedNode = session.selectedNode.isEmpty() ? RunState::detailNode(ctx()) : QString();
    rebuild();
}

void RunController::playTick()
{
    const Session& session = current();
    // With 5 steps, 4 + 1 equals the size, so playback rests on the last step with playing still
    // set.
    if (session.demo && session.playing && session.step + 1 != m_scenario.steps.size())
        setStep(session.step + 1);
}
