#include "app/areas/StatusLineArea.h"

#include "app/views/Estimates.h"
#include "app/views/RunState.h"
#include "app/views/SessionList.h"

bool StatusLineArea::refresh(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    Values next;
    next.step = RunState::step(ctx);
    next.stepCount = RunState::stepCount(ctx);
    next.playing = RunState::playing(ctx);
    next.canPlay = RunState::canPlay(ctx);
    next.finished = RunState::isFinished(ctx);
    next.scientistLoop = s.loop;
    next.confirmed = s.confirmed;
    next.waitingParams = RunState::isWaiting(ctx);
    next.nextPick = s.nextPick;
    next.cycle = Estimates::cycle(s);
    next.usageChips = Estimates::usageChips(s);
    next.stepLabel = SessionList::stepLabel(ctx);
    next.progress = SessionList::progress(ctx);
    next.runState = RunState::runState(ctx);
    next.runLabel = RunState::runLabel(ctx);
    next.statusText = SessionList::statusText(ctx);
    next.usageText = Estimates::usageText(s);
    return keep(m_values, std::move(next));
}
