#include "research/supervisor/Supervisor.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/SupervisorMessages.h"

namespace Text = SupervisorMessages;
using Agents::resultItem;
using Agents::resultSection;
using EventRows::countText;
using EventRows::metricItem;

namespace {

constexpr int strategies = 6; // as many as the evolution role knows

} // namespace

// Once per cycle, between the tournament rounds: variants of the best
// hypotheses, which the second review and round then take up.
void Supervisor::phaseEvolution()
{
    checkpoint();
    const QList<Hypothesis> ranked = m_memory.ranked();
    const int n = std::min<int>(m_params.topN <= 5 ? 2 : m_params.topN / 2, int(ranked.size()));
    if (n <= 0)
        return;

    emitStep(QStringLiteral("evol"), (m_params.t2 ? Text::evolvingTot : Text::evolving).arg(n), true,
             QString(), {});
    liveReset();

    const AgentContext ctx = context();
    const auto task = [&](int i) { return m_agents->evolve(ctx, ranked.at(i), ranked, m_memory.cycle + i); };
    const auto onResult = [this](int, Agents::EvolutionResult& result) { admitLive(result.variants); };
    const QList<std::optional<Agents::EvolutionResult>> results =
        parallel<Agents::EvolutionResult>(n, task, onResult);

    int variants = 0, abandoned = 0;
    QVariantList rows;
    for (const std::optional<Agents::EvolutionResult>& result : results) {
        if (!result)
            continue;
        rows.append(result->rows);
        abandoned += result->abandoned;
        for (const Hypothesis& variant : result->variants) {
            m_memory.hyps.append(variant);
            ++variants;
            rows.append(resultItem(Text::idTitle.arg(variant.id, variant.title),
                                   {{QStringLiteral("lvl"), 1},
                                    {QStringLiteral("bold"), true},
                                    {QStringLiteral("sub"), variant.origin.section(u':', 1)},
                                    {QStringLiteral("tag"), Text::inTournamentTag},
                                    {QStringLiteral("tone"), QStringLiteral("ok")}}));
        }
    }

    const QVariantList metrics{
        metricItem(Text::newMetric, variants),
        metricItem(Text::abandonedMetric, abandoned),
        metricItem(Text::strategiesMetric, strategies),
    };
    emitDetail(QStringLiteral("evol"), metrics,
               {m_params.t2 ? resultSection(Text::strategiesTotSection, rows, Text::dfsNote)
                            : resultSection(Text::strategiesSection, rows)});
    const QString made = countText(variants, Text::variantOne, Text::variantMany);
    const QString text =
        m_params.t2 ? Text::evolutionTotDone.arg(made).arg(abandoned) : Text::evolutionDone.arg(made);
    emitStep(QStringLiteral("evol"), text, false, countText(variants, Text::newOne, Text::newMany), metrics);
    emitAnswer(QStringLiteral("evol"), text);
    savePhase();
}
