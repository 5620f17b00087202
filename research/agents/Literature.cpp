#include "research/agents/Literature.h"

#include "research/agents/AgentContext.h"
#include "research/agents/KeptCalls.h"
#include "research/records/Direction.h"
#include "services/literature/OpenAlex.h"

#include <QHash>

#include <algorithm>

namespace Agents {

namespace {

constexpr int maxQueries = 3;
constexpr int minedWorks = 6;  // hits whose links are weighed
constexpr int maxFetched = 50; // one batch request of the index
constexpr int referenceWeight = 2;
constexpr int relatedWeight = 1;

// Position 0 of every query's list, then position 1, ...; each work once.
QList<Work> interleave(const QList<QList<Work>>& lists)
{
    QList<Work> merged;
    QSet<QString> taken;
    for (int position = 0;; ++position) {
        bool any = false;
        for (const QList<Work>& list : lists) {
            if (position >= list.size())
                continue;
            any = true;
            const Work& work = list.at(position);
            if (taken.contains(work.id))
                continue;
            taken.insert(work.id);
            merged.append(work);
        }
        if (!any)
            return merged;
    }
}

// Works that the best direct hits cite (weight 2) or name as related
// (weight 1), kept when relevant to one of the queries, heaviest first.
QList<Work> citedWorks(const AgentContext& ctx, const QList<Work>& merged, Literature& result)
{
    QHash<QString, int> weights;
    for (int i = 0; i < std::min<qsizetype>(minedWorks, merged.size()); ++i) {
        for (const QString& id : merged.at(i).referenced)
            weights[id] += referenceWeight;
        for (const QString& id : merged.at(i).related)
            weights[id] += relatedWeight;
    }
    QSet<QString> mergedIds;
    for (const Work& work : merged)
        mergedIds.insert(work.id);

    QList<QString> candidates;
    for (auto it = weights.cbegin(); it != weights.cend(); ++it) {
        if (!mergedIds.contains(it.key()))
            candidates.append(it.key());
    }
    if (candidates.isEmpty())
        return {};
    // A strict order: ties by id, so hash order never decides what is fetched.
    std::sort(candidates.begin(), candidates.end(), [&](const QString& a, const QString& b) {
        const int wa = weights.value(a), wb = weights.value(b);
        return wa != wb ? wa > wb : a < b;
    });
    candidates = candidates.mid(0, maxFetched);

    QList<Work> kept;
    for (const Work& work : fetchWorks(*ctx.openAlex, candidates)) {
        if (ctx.params->noRetr && work.retracted) {
            ++result.retracted;
            continue;
        }
        const bool relevant = std::any_of(result.queries.cbegin(), result.queries.cend(),
                                          [&](const QString& query) { return ctx.relevant(query, work); });
        if (relevant)
            kept.append(work);
        else
            ++result.irrelevant;
    }
    std::stable_sort(kept.begin(), kept.end(), [&](const Work& a, const Work& b) {
        const int wa = weights.value(a.id), wb = weights.value(b.id);
        return wa != wb ? wa > wb : a.cited > b.cited;
    });
    return kept;
}

} // namespace

Literature literature(const AgentContext& ctx, const Direction& direction)
{
    Literature result;
    const int n = std::max(ctx.params->perDir, 1);
    const int citationShare = ctx.params->cite ? n / 3 : 0;

    result.queries = direction.queries().mid(0, maxQueries);
    QList<QList<Work>> lists;
    for (int i = 0; i < result.queries.size(); ++i) {
        const AgentContext::FoundWorks found = ctx.findWorks(result.queries.at(i), n);
        if (i == 0)
            result.total = found.total;
        result.retracted += found.retracted;
        result.irrelevant += found.irrelevant;
        lists.append(found.works);
    }
    const QList<Work> merged = interleave(lists);

    QList<Work> cited;
    if (citationShare >= 1 && !merged.isEmpty())
        cited = citedWorks(ctx, merged, result);

    const int citedPlaces = std::min<int>(citationShare, int(cited.size()));
    result.works = merged.mid(0, n - citedPlaces);
    for (const Work& work : cited) {
        if (result.works.size() >= n)
            break;
        result.works.append(work);
        result.ids.insert(work.id);
    }
    return result;
}

} // namespace Agents
