#pragma once

#include "research/agents/Comparison.h"
#include "research/agents/Configuration.h"
#include "research/agents/Evolution.h"
#include "research/agents/Generation.h"
#include "research/agents/Literature.h"
#include "research/agents/MetaReview.h"
#include "research/agents/Overview.h"
#include "research/agents/Proximity.h"
#include "research/agents/Review.h"
#include "services/literature/OpenAlex.h"

#include <QList>
#include <QString>
#include <QStringList>

class ContextMemory;
struct AgentContext;
struct Direction;
struct Hypothesis;

// The one seam between the supervisor and the work it orders: every agent
// role, the literature lookup of an attached file and the memory's writes. The base class calls
// the real roles; a test overrides what it scripts. Called from the
// supervisor thread and from pool threads at once, so overrides must be
// thread-safe.
class AgentCalls
{
public:
    virtual ~AgentCalls() = default;

    virtual Agents::Configuration configure(const AgentContext& ctx, int n) const;
    virtual Agents::Literature literature(const AgentContext& ctx, const Direction& direction) const;
    virtual Agents::GenerationResult generate(const AgentContext& ctx, const Direction& direction,
                                              const Agents::Literature& literature, int count,
                                              const Agents::GenerationRun& run) const;
    virtual Agents::ReviewResult reflect(const AgentContext& ctx, const Hypothesis& hypothesis) const;
    virtual Agents::ProximityResult proximity(const AgentContext& ctx,
                                              const QList<Hypothesis>& hypotheses) const;
    virtual Agents::MatchResult compare(const AgentContext& ctx, const Hypothesis& a, const Hypothesis& b,
                                        bool debate) const;
    virtual Agents::EvolutionResult evolve(const AgentContext& ctx, const Hypothesis& parent,
                                           const QList<Hypothesis>& ranked, int seed) const;
    virtual Agents::MetaResult metaReview(const AgentContext& ctx, const QStringList& notes) const;
    virtual Agents::OverviewResult overview(const AgentContext& ctx, const QList<Hypothesis>& top) const;
    // The best match for an attached file's title: one work at most.
    virtual OpenAlex::WorksPage findWork(const AgentContext& ctx, const QString& title) const;
    // Monotonic milliseconds that phases time their progress by.
    virtual qint64 clockMs() const;
    // Writes the research memory (ContextMemory::save); a test makes it fail.
    virtual bool saveMemory(const ContextMemory& memory, const QString& path, QString* error) const;
};
