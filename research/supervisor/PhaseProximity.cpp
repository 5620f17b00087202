/*
 * Clusters the active hypotheses, marks duplicates as merged and fills m_proximityPairs, which
 * phaseRanking passes on when it chooses the matches. The agent works on a copy of the active
 * list, while its answer is applied to m_memory through find, so unknown ids change nothing there.
 * Duplicates are handled before pairs, because a pair must not name a hypothesis that was just
 * merged. A missing result counts as an empty one and the closing events still go out.
 */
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

// Accepts null, so the result of find can be passed straight in; hypotheses with the status
// "merged" or "rejected" are not active.
bool isActive(const Hypothesis* h)
{
    return h && (h->status == u"new" || h->status == u"reviewed");
}

} // namespace

// Once per cycle: clusters the active hypotheses, merges duplicates (never a
// scientist's hypothesis into a generated one) and hands the similar pairs to
// the tournament.
void Supervisor::phaseProximity()
{
    checkpoint();
    const QList<Hypothesis> active = m_memory.active();
    // Cleared before the early return, so that a cycle with fewer than two active hypotheses does
    // not hand old pairs to the tournament.
    m_proximityPairs.clear();
    if (active.size() < 2)
        return;

    emitStep(QStringLiteral("prox"), Text::buildingGraph, true, QString(), {});
    const AgentContext ctx = context();
    const QList<std::optional<Agents::ProximityResult>> results =
        parallel<Agents::ProximityResult>(1, [&](int) { return m_agents->proximity(ctx, active); });
    const Agents::ProximityResult result = results.first().value_or(Agents::ProximityResult{});

    QVariantList clusterRows;
    for (int i = 0; i < result.clusters.size(); ++i) {
        const Agents::ProximityCluster& cluster = result.clusters.at(i);
        // An id named in two clusters ends up with the later index. The row below lists the
        // members as the agent gave them, found or not.
        for (const QString& id : cluster.members) {
            if (Hypothesis* h = m_memory.find(id))
                h->cluster = i;
        }
        clusterRows.append(resultItem(cluster.name,
                                      {{QStringLiteral("sub"), cluster.members.join(Text::joined)},
                                       {QStringLiteral("val"), QString::number(cluster.members.size())}}));
    }

    QVariantList mergeRows;
    for (const Agents::IdPair& duplicate : result.duplicates) {
        Hypothesis* keep = m_memory.find(duplicate.first);
        Hypothesis* drop = m_memory.find(duplicate.second);
        // The status is read anew for each pair, so a hypothesis merged a moment ago is not used
        // again. From the duplicates A-B and B-C, B is merged into A and the second pair is
        // skipped, so C stays. An id paired with itself is skipped too.
        if (!isActive(keep) || !isActive(drop) || keep == drop)
            continue;
        // With two hypotheses of the scientist there is no swap, and the second is merged into the
        // first.
        if (drop->origin == u"scientist" && keep->origin != u"scientist")
            std::swap(keep, drop);
        // The hypothesis stays in the memory with a new status, so its id can still be found.
        drop->status = QStringLiteral("merged");
        mergeRows.append(resultItem(Text::mergeRow.arg(keep->id, drop->id),
                                    {{QStringLiteral("sub"), Text::mergeSub.arg(drop->id, keep->id)},
                                     {QStringLiteral("tag"), Text::mergedTag},
                                     {QStringLiteral("tone"), QStringLiteral("warn")}}));
    }

    for (const Agents::IdPair& pair : result.pairs) {
        if (isActive(m_memory.find(pair.first)) && isActive(m_memory.find(pair.second)))
            m_proximityPairs.append(QPair<QString, QString>(pair.first, pair.second));
    }

    QVariantList sections{resultSection(Text::clustersSection, clusterRows)};
    if (!mergeRows.isEmpty())
        sections.append(resultSection(Text::dedupSection, mergeRows));
    const int clusters = int(result.clusters.size());
    // Counted from the rows, so duplicates that were skipped above are not claimed.
    const int merged = int(mergeRows.size());
    const int pairs = int(m_proximityPairs.size());
    const QVariantList metrics{
        metricItem(Text::clustersMetric, clusters),
        metricItem(Text::duplicatesMetric, merged),
        metricItem(Text::pairsMetric, pairs),
    };
    emitDetail(QStringLiteral("prox"), metrics, sections);
    const QString clusterText = countText(clusters, Text::clusterOne, Text::clusterMany);
    emitStep(QStringLiteral("prox"),
             Text::graphDone.arg(clusterText, countText(merged, Text::duplicateOne, Text::duplicateMany),
                                 countText(pairs, Text::pairOne, Text::pairMany)),
             false, clusterText, metrics);
    savePhase();
}
