#include "research/supervisor/StopRules.h"

#include "research/supervisor/EventRows.h"
#include "research/supervisor/SupervisorMessages.h"

namespace StopRules {

namespace Text = SupervisorMessages;

bool converged(const QStringList& lastTop, const QStringList& top)
{
    return !lastTop.isEmpty() && lastTop == top;
}

QString reason(const Inputs& in)
{
    if (in.finishing)
        return Text::stopFinishEarly;
    // An extra-cycles start answers only to its own count.
    if (in.extraCycles >= 1)
        return in.sessionCycles >= in.extraCycles ? Text::stopExtraCycle : QString();
    if (in.cycle >= in.cycles)
        return Text::stopMaxCycles.arg(EventRows::countText(in.cycles, Text::cycleOne, Text::cycleMany));
    if (in.stop == u"Бюджет") {
        if (in.openAlexLimited)
            return Text::openAlexLimited;
        if (in.calls >= in.limit)
            return Text::stopBudget.arg(in.limit);
        return {};
    }
    if (in.stop == u"Сходимост" && in.converged)
        return Text::stopConverged.arg(in.topN);
    return {};
}

} // namespace StopRules
