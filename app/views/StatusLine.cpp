/*
 * Collects what the status bar shows into one value, filled anew from the context on each call.
 */
#include "app/views/StatusLine.h"

#include "app/views/Estimates.h"
#include "app/views/SessionList.h"

namespace StatusLine {

// The texts and the progress come from SessionList, the state flags from RunState, and the cycle
// and usage from Estimates; a change of wording or rule belongs there, not here.
View build(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    View out;
    out.step = RunState::step(ctx);
    out.stepCount = RunState::stepCount(ctx);
    out.playing = RunState::playing(ctx);
    out.canPlay = RunState::canPlay(ctx);
    out.finished = RunState::isFinished(ctx);
    out.scientistLoop = s.loop;
    out.confirmed = s.confirmed;
    out.waitingParams = RunState::isWaiting(ctx);
    out.nextPick = s.nextPick;
    out.cycle = Estimates::cycle(s);
    out.usageChips = Estimates::usageChips(s);
    out.stepLabel = SessionList::stepLabel(ctx);
    out.progress = SessionList::progress(ctx);
    out.runState = RunState::runState(ctx);
    out.runLabel = RunState::runLabel(ctx);
    out.statusText = SessionList::statusText(ctx);
    out.usageText = Estimates::usageText(s);
    return out;
}

} // namespace StatusLine
