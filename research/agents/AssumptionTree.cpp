#include "research/agents/AssumptionTree.h"

#include "research/agents/AgentCall.h"
#include "research/agents/AgentContext.h"
#include "research/agents/DetailRows.h"
#include "research/agents/TreeSearch.h"
#include "research/agents/prompts/AssumptionTreePrompts.h"
#include "research/records/Direction.h"

#include <QSet>

#include <algorithm>
#include <numeric>

namespace Agents {

namespace {

namespace Text = AssumptionTreePrompts;

constexpr int previousChainsShown = 12;

// What one tree path call accumulates over all its trees.
struct TreeWalk {
    TreeSearch& search;
    int count;
    QVariantList& rows;
    int& pruned;
};

QVariantMap treeNodeRows(const TreeNode& node, int level, bool kept)
{
    QString tag = QString::number(node.score, 'f', 2);
    if (node.votes >= 0)
        tag += Text::votesTag.arg(QString::number(node.votes));
    return resultItem(node.chain.isEmpty() ? QString() : node.chain.constLast(),
                      {
                          {QStringLiteral("lvl"), level},
                          {QStringLiteral("tag"), tag},
                          {QStringLiteral("tone"), kept ? QStringLiteral("ok") : QStringLiteral("cut")},
                          {QStringLiteral("cut"), !kept},
                      });
}

// The scientist asked to finish: a later tree is given up at its next state,
// since the chains of the finished trees are enough to go on with.
bool finishNow(const TreeSearch& search)
{
    return search.run.ultraLong && search.tree > 1 && search.run.finish && search.run.finish();
}

TreeNode child(const TreeNode& parent, const QString& assumption, int parentIndex)
{
    TreeNode node;
    node.chain = parent.chain;
    node.chain.append(assumption);
    node.parent = parentIndex;
    return node;
}

QList<int> indices(qsizetype size)
{
    QList<int> order(size);
    std::iota(order.begin(), order.end(), 0);
    return order;
}

void sortByScore(QList<int>& order, const QList<TreeNode>& nodes)
{
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return nodes.at(a).score > nodes.at(b).score; });
}

void sortByVotes(QList<int>& order, const QList<TreeNode>& nodes)
{
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return nodes.at(a).votes > nodes.at(b).votes; });
}

// The kept states of one level, as indices into the candidates.
QList<int> keptCandidates(const QList<TreeNode>& candidates, const QList<int>& order, int keep, bool beam)
{
    QList<int> kept;
    if (beam) {
        // The best child of each parent first, whatever its label.
        QSet<int> parents;
        for (int index : order) {
            if (parents.contains(candidates.at(index).parent))
                continue;
            if (kept.size() < keep) {
                kept.append(index);
                parents.insert(candidates.at(index).parent);
            }
        }
    }
    for (int index : order) {
        if (kept.size() >= keep)
            break;
        if (!kept.contains(index) && candidates.at(index).label != Text::impossible)
            kept.append(index);
    }
    if (kept.isEmpty() && !order.isEmpty())
        kept.append(order.first());
    return kept;
}

QList<TreeNode> breadthSearch(TreeWalk& walk, bool beam)
{
    TreeSearch& search = walk.search;
    const RunParams& params = *search.context.params;
    const bool fast = params.runMode() == RunMode::Fast;
    QList<TreeNode> frontier{TreeNode{}};
    for (int level = 1; level <= params.d; ++level) {
        QList<TreeNode> candidates;
        for (qsizetype f = 0; f < frontier.size(); ++f) {
            for (const QString& assumption : proposeAssumptions(search, frontier.at(f), level))
                candidates.append(child(frontier.at(f), assumption, int(f)));
        }
        evaluateStates(search, candidates);

        const int keep = level == params.d ? walk.count : params.b;
        QList<int> order = indices(candidates.size());
        sortByScore(order, candidates);
        if (!fast) {
            QList<int> taken;
            for (int index : std::as_const(order)) {
                if (taken.size() >= 2 * keep)
                    break;
                if (candidates.at(index).label != Text::impossible)
                    taken.append(index);
            }
            if (taken.size() > keep) {
                voteChains(search, candidates, taken, keep);
                sortByVotes(order, candidates);
            }
        }

        const QList<int> kept = keptCandidates(candidates, order, keep, beam);
        for (int index : std::as_const(order)) {
            const bool isKept = kept.contains(index);
            if (isKept || search.tree == 1)
                walk.rows.append(treeNodeRows(candidates.at(index), level, isKept));
        }
        walk.pruned += int(candidates.size() - kept.size());

        QList<TreeNode> next;
        for (int index : kept)
            next.append(candidates.at(index));
        frontier = next;

        if (search.run.progress)
            search.run.progress(search.tree, level, search.evaluated);
        if (finishNow(search))
            return {}; // unfinished chains are no hypotheses
    }
    return frontier;
}

void expandTree(TreeWalk& walk, const TreeNode& parent, int depth, QList<TreeNode>& finished, int& budget)
{
    TreeSearch& search = walk.search;
    if (finished.size() >= walk.count || budget <= 0)
        return;
    --budget;

    QList<TreeNode> children;
    for (const QString& assumption : proposeAssumptions(search, parent, depth))
        children.append(child(parent, assumption, -1));
    evaluateStates(search, children);
    if (search.run.progress)
        search.run.progress(search.tree, depth, search.evaluated);
    if (finishNow(search)) {
        budget = 0; // the chains finished so far stay
        return;
    }

    std::stable_sort(children.begin(), children.end(),
                     [](const TreeNode& a, const TreeNode& b) { return a.score > b.score; });
    const int depthLimit = search.context.params->d;
    for (const TreeNode& node : std::as_const(children)) {
        const bool passes =
            node.score >= 0.5 && node.label != Text::impossible && finished.size() < walk.count;
        if (passes || search.tree == 1)
            walk.rows.append(treeNodeRows(node, depth, passes));
        if (!passes) {
            ++walk.pruned;
            continue;
        }
        if (depth == depthLimit)
            finished.append(node);
        else if (depth < depthLimit)
            expandTree(walk, node, depth + 1, finished, budget);
    }
}

QList<TreeNode> depthSearch(TreeWalk& walk)
{
    const int d = walk.search.context.params->d;
    int budget = d * 2 * walk.count;
    QList<TreeNode> finished;
    expandTree(walk, TreeNode{}, 1, finished, budget);
    return finished;
}

QString joinedChain(const TreeNode& node, const QString& separator)
{
    return node.chain.join(separator);
}

QList<TreeNode> selectFinalChains(TreeWalk& walk, const QList<TreeNode>& collected, int trees)
{
    if (trees < 2)
        return collected.mid(0, std::max(walk.count, 0));

    walk.rows.append(
        resultItem(Text::finalChoiceHeading.arg(QString::number(trees)), {{QStringLiteral("bold"), true}}));
    QList<TreeNode> chains;
    QSet<QString> seen;
    for (const TreeNode& node : collected) {
        const QString key = joinedChain(node, QStringLiteral("\n"));
        if (seen.contains(key))
            continue;
        seen.insert(key);
        TreeNode unique = node;
        unique.votes = -1;
        chains.append(unique);
    }

    QList<int> order = indices(chains.size());
    sortByScore(order, chains);
    const QList<int> top = order.mid(0, std::max(2 * walk.count, 0));
    if (top.size() > walk.count) {
        voteChains(walk.search, chains, top, walk.count);
        sortByVotes(order, chains);
    }
    const QList<int> chosen = order.mid(0, std::max(walk.count, 0));
    for (int index : top)
        walk.rows.append(treeNodeRows(chains.at(index), 1, chosen.contains(index)));

    QList<TreeNode> result;
    for (int index : chosen)
        result.append(chains.at(index));
    return result;
}

QList<Hypothesis> assembleHypotheses(const TreeSearch& search, const QList<TreeNode>& chosen)
{
    QString list;
    QList<QStringList> chains;
    for (qsizetype j = 0; j < chosen.size(); ++j) {
        list += Text::chainHeading.arg(QString::number(j + 1), QString::number(chosen.at(j).score, 'f', 2))
            + chainText(chosen.at(j)) + u'\n';
        chains.append(chosen.at(j).chain);
    }
    const QString prompt = literatureBlock(search.context, search.direction, search.literature)
        + Text::keptChainsLabel + list + Text::assembleInstruction;
    const QJsonObject reply =
        callAgent(search.context, Text::proposerRole, prompt, hypothesisSchema(true), Effort::Medium);

    QList<Hypothesis> hypotheses;
    for (const Hypothesis& hypothesis : parseHypotheses(reply, chains, search.direction)) {
        if (hypotheses.size() >= chosen.size())
            break;
        if (!hypothesis.assumptions.isEmpty())
            hypotheses.append(hypothesis);
    }
    return hypotheses;
}

} // namespace

void growAssumptionTree(const AgentContext& ctx, const Direction& direction, const Literature& literature,
                        int count, const GenerationRun& run, GenerationResult& result)
{
    const RunParams& params = *ctx.params;
    TreeSearch search{ctx, direction, literature, run};
    // Rows and counters build up in locals, so a failed call leaves `result` as it was.
    QVariantList rows;
    int pruned = 0;
    TreeWalk walk{search, count, rows, pruned};
    QList<TreeNode> collected;
    int trees = 0;

    for (;;) {
        ++trees;
        search.tree = trees;
        search.angle = trees == 1 ? QString() : Text::treeAngles.at((trees - 2) % Text::treeAngles.size());
        search.previousChains.clear();
        for (const TreeNode& node :
             collected.mid(std::max<qsizetype>(0, collected.size() - previousChainsShown)))
            search.previousChains.append(joinedChain(node, Text::chainStepSeparator));
        if (run.ultraLong) {
            const QString heading = trees == 1 ? Text::firstTreeHeading
                                               : Text::treeHeading.arg(QString::number(trees), search.angle);
            rows.append(resultItem(heading, {{QStringLiteral("bold"), true}}));
        }

        collected += params.search == QStringLiteral("DFS")
            ? depthSearch(walk)
            : breadthSearch(walk, params.search == QStringLiteral("Beam"));

        if (!run.ultraLong || run.deadline.hasExpired() || (run.stop && run.stop())
            || (run.finish && run.finish()))
            break;
    }

    QList<Hypothesis> hypotheses;
    if (!collected.isEmpty()) {
        const QList<TreeNode> chosen = selectFinalChains(walk, collected, trees);
        hypotheses = assembleHypotheses(search, chosen);
    }

    result.rows += rows;
    result.pruned = pruned;
    result.levels = params.d;
    result.trees = trees;
    result.evaluated = search.evaluated;
    result.hypotheses = hypotheses;
}

} // namespace Agents
