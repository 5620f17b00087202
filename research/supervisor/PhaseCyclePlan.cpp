#include "research/supervisor/Supervisor.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/CyclePlan.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/SupervisorMessages.h"

namespace Text = SupervisorMessages;
using Agents::resultItem;
using Agents::resultSection;
using EventRows::countText;
using EventRows::metricItem;

// Opens every cycle: the queue of agent tasks, the agents' shares of the work
// and the limits that can end the run. Arithmetic only; nothing is saved.
void Supervisor::phaseSupervisor()
{
    checkpoint();
    const int directions = int(m_memory.directions.size());
    const CyclePlan plan = CyclePlan::of(m_params, directions);

    const auto waiting = [](const QString& text) {
        return resultItem(text, {{QStringLiteral("tag"), Text::waitingTag}});
    };
    const QVariantList queue{
        resultItem(
            Text::queueLiterature.arg(countText(directions, Text::directionOne, Text::directionMany)),
            {{QStringLiteral("tag"), Text::nextTag}, {QStringLiteral("tone"), QStringLiteral("info")}}),
        waiting(Text::queueGeneration.arg(plan.perDirection)),
        waiting(Text::queueReflection),
        waiting(Text::queueRanking.arg(3 * m_params.hyps)),
        waiting(Text::queueEvolution.arg(plan.evolutions)),
        waiting(Text::queueMeta),
    };

    const auto weight = [](const QString& agent, int percent) {
        return resultItem(agent, {{QStringLiteral("val"), Text::percent.arg(percent)}});
    };
    const QVariantList weights{
        weight(Text::weightGeneration, plan.generationWeight),
        weight(Text::weightReflection, plan.reflectionWeight),
        weight(Text::weightRanking, plan.reflectionWeight),
        weight(Text::weightEvolution, plan.evolutionWeight),
        weight(Text::weightMeta, plan.metaWeight),
    };

    const QVariantList limits{
        resultItem(Text::modelRequests,
                   {{QStringLiteral("sub"), Text::budgetCriterion},
                    {QStringLiteral("val"), Text::ofLimit.arg(m_usage.calls.load()).arg(queryLimit())}}),
        resultItem(Text::openAlexRow,
                   {{QStringLiteral("sub"), m_setup.openAlexKey.isEmpty() ? Text::withoutKey : Text::withKey},
                    {QStringLiteral("val"),
                     countText(m_openAlexUsage.searches.load(), Text::searchOne, Text::searchMany)}}),
        resultItem(Text::stopRow,
                   {{QStringLiteral("sub"), m_params.stop},
                    {QStringLiteral("val"), Text::maxCycles.arg(m_params.cycles)}}),
    };

    const QVariantList metrics{
        metricItem(Text::branchesMetric, m_params.k),
        metricItem(Text::widthMetric, m_params.b),
        metricItem(Text::depthMetric, m_params.d),
    };
    emitDetail(QStringLiteral("supervisor"), metrics,
               {resultSection(Text::queueSection, queue, Text::queueNote.arg(plan.tasks)),
                resultSection(Text::weightsSection, weights), resultSection(Text::limitsSection, limits)});

    const QString text =
        Text::cyclePlan.arg(m_memory.cycle).arg(plan.tasks).arg(m_params.k).arg(m_params.b).arg(m_params.d);
    emitStep(QStringLiteral("supervisor"), text, false, Text::tasksBadge.arg(plan.tasks), metrics);
}
