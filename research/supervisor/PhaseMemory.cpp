#include "research/supervisor/Supervisor.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/StopRules.h"
#include "research/supervisor/SupervisorMessages.h"

#include <QFileInfo>

#include <algorithm>

namespace Text = SupervisorMessages;
using Agents::resultItem;
using Agents::resultSection;
using EventRows::metricItem;

// Closes every cycle: records the top list, saves the memory and decides by
// the stop rules whether another cycle follows. True: the run ends.
bool Supervisor::phaseMemory()
{
    checkpoint();
    const QStringList top = m_memory.topIds(m_params.topN);
    const bool converged = StopRules::converged(m_memory.lastTop, top);
    m_memory.lastTop = top;
    m_memory.progress.open = false; // a resumed run begins the next cycle
    savePhase();

    const int reviews = int(std::count_if(m_memory.hyps.cbegin(), m_memory.hyps.cend(),
                                          [](const Hypothesis& h) { return !h.verdict.isEmpty(); }));
    const QVariantList metrics{
        metricItem(Text::hypothesesMetric, int(m_memory.hyps.size())),
        metricItem(Text::reviewsMetric, reviews),
        metricItem(Text::matchesMetric, int(m_memory.matches.size())),
    };
    const QVariantMap record = resultItem(QFileInfo(m_setup.memoryPath).fileName(),
                                          {{QStringLiteral("sub"), Text::recordsSub},
                                           {QStringLiteral("tag"), Text::savedTag},
                                           {QStringLiteral("tone"), QStringLiteral("ok")}});
    emitDetail(QStringLiteral("memory"), metrics, {resultSection(Text::recordsSection, {record})});

    const QString reason = StopRules::reason(stopInputs(converged));

    const QString text = Text::memorySaved.arg(
        QString::number(m_memory.cycle), reason.isEmpty() ? Text::goingOn : Text::reasonPrefix + reason);
    emitStep(QStringLiteral("memory"), text, false, Text::cycleBadge.arg(m_memory.cycle), metrics);
    return !reason.isEmpty();
}

StopRules::Inputs Supervisor::stopInputs(bool converged) const
{
    StopRules::Inputs in;
    in.finishing = finishing();
    in.extraCycles = m_setup.extraCycles;
    in.sessionCycles = m_sessionCycles;
    in.cycle = m_memory.cycle;
    in.cycles = m_params.cycles;
    in.stop = m_params.stop;
    in.calls = m_usage.calls.load();
    in.limit = queryLimit();
    in.openAlexLimited = m_openAlexUsage.limited.load();
    in.converged = converged;
    in.topN = m_params.topN;
    return in;
}

bool Supervisor::endsBeforeACycle()
{
    // The same rules as at the end of a cycle; the top list has not changed
    // since it was recorded, so it cannot count as converged.
    const QString reason = StopRules::reason(stopInputs(false));
    if (reason.isEmpty())
        return false;
    emitStep(QStringLiteral("memory"), Text::noFurtherCycle.arg(reason), false,
             Text::cycleBadge.arg(m_memory.cycle), {});
    return true;
}
