#pragma once

#include "research/records/Hypothesis.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

struct AgentContext;

namespace Agents {

struct ProximityCluster {
    QString name;
    QStringList members; // ids of given hypotheses, as often as the reply named them
};

using IdPair = std::pair<QString, QString>;

// The similarity graph over the given hypotheses; every id in it names one of them.
struct ProximityResult {
    QList<ProximityCluster> clusters; // clusters that kept a member, in reply order
    QList<IdPair> duplicates;         // (keep, drop), similarity at least 0.9
    QList<IdPair> pairs;              // (a, b) similar pairs for the tournament
};

// Clusters, duplicates and tournament pairs among the hypotheses; fewer than
// two give the empty result without a request. Passes LlmError and Cancelled on.
ProximityResult proximity(const AgentContext& ctx, const QList<Hypothesis>& hypotheses);

} // namespace Agents
