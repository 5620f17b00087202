#include "research/supervisor/AgentCalls.h"

#include "research/agents/AgentContext.h"
#include "research/agents/KeptCalls.h"

#include <QDeadlineTimer>

Agents::Configuration AgentCalls::configure(const AgentContext& ctx, int n) const
{
    return Agents::configure(ctx, n);
}

Agents::Literature AgentCalls::literature(const AgentContext& ctx, const Direction& direction) const
{
    return Agents::literature(ctx, direction);
}

Agents::GenerationResult AgentCalls::generate(const AgentContext& ctx, const Direction& direction,
                                              const Agents::Literature& literature, int count,
                                              const Agents::GenerationRun& run) const
{
    return Agents::generate(ctx, direction, literature, count, run);
}

Agents::ReviewResult AgentCalls::reflect(const AgentContext& ctx, const Hypothesis& hypothesis) const
{
    return Agents::reflect(ctx, hypothesis);
}

Agents::ProximityResult AgentCalls::proximity(const AgentContext& ctx,
                                              const QList<Hypothesis>& hypotheses) const
{
    return Agents::proximity(ctx, hypotheses);
}

Agents::MatchResult AgentCalls::compare(const AgentContext& ctx, const Hypothesis& a, const Hypothesis& b,
                                        bool debate) const
{
    return Agents::compare(ctx, a, b, debate);
}

Agents::EvolutionResult AgentCalls::evolve(const AgentContext& ctx, const Hypothesis& parent,
                                           const QList<Hypothesis>& ranked, int seed) const
{
    return Agents::evolve(ctx, parent, ranked, seed);
}

Agents::MetaResult AgentCalls::metaReview(const AgentContext& ctx, const QStringList& notes) const
{
    return Agents::metaReview(ctx, notes);
}

Agents::OverviewResult AgentCalls::overview(const AgentContext& ctx, const QList<Hypothesis>& top) const
{
    return Agents::overview(ctx, top);
}

OpenAlex::WorksPage AgentCalls::findWork(const AgentContext& ctx, const QString& title) const
{
    return Agents::searchWorks(*ctx.openAlex, title, 1, QString());
}

qint64 AgentCalls::clockMs() const
{
    return QDeadlineTimer::current().deadline();
}

bool AgentCalls::saveMemory(const ContextMemory& memory, const QString& path, QString* error) const
{
    return memory.save(path, error);
}
