// The layers of one container: ranks by the longest path, satellites beside
// the child they serve, an order across each layer by barycentres, and cross
// positions that line children up with their neighbours. The rows the
// layers are wrapped into are SchemaBands.cpp's.
#include "app/views/SchemaLayouter.h"

#include <algorithm>
#include <utility>

namespace Script {

namespace {

bool shapesLayers(EdgeKind kind)
{
    return kind == EdgeKind::Flow || kind == EdgeKind::Optional;
}

// Free length kept on a labelled leg besides the label: the arrow head and
// a bend near one end.
constexpr double labelClearance = 32;

} // namespace

// Lays out the children of one container (-1 = the top level) and fills
// their local offsets; returns the content size as (cross, flow).
Pair SchemaLayouter::layoutContainer(int container)
{
    const std::vector<int>& kids = kidsOf(container);
    if (kids.empty())
        return {60, 24};
    layoutStages(kids);

    LayerGraph graph = localGraph(container);
    findBackLinks(graph);
    LayerPlan plan;
    plan.rank = longestPathRanks(graph);
    attachSatellites(graph, plan);
    orderLayers(graph, plan);
    insertSatellites(plan);
    packLayers(graph, plan);
    refineCross(graph, plan);
    return placeBands(container, graph, plan, chooseBands(container, graph, plan));
}

// Stages are laid out inside first: their size is their content's plus the
// frame's padding and title band.
void SchemaLayouter::layoutStages(const std::vector<int>& kids)
{
    for (int child : kids) {
        if (!m_boxes[child].stage)
            continue;
        Pair content = layoutContainer(child);
        WorkBox& box = m_boxes[child];
        if (!m_rightward)
            content.cross = std::max(content.cross, 8 + 7.2 * box.title.size());
        box.preferred = {content.cross + m_contentCross + m_options.stagePadding,
                         content.flow + m_contentFlow + m_options.stagePadding};
    }
}

// The links of the schema between two different children of the container,
// each end lifted to the child that holds it.
LayerGraph SchemaLayouter::localGraph(int container) const
{
    LayerGraph graph;
    graph.kids = kidsOf(container);
    const int n = int(graph.kids.size());
    QHash<int, int> localOf;
    for (int i = 0; i < n; ++i)
        localOf.insert(graph.kids[i], i);
    for (int e = 0; e < m_schema.edges.size(); ++e) {
        const SchemaEdge& edge = m_schema.edges.at(e);
        const int s = boxOf(edge.from);
        const int t = boxOf(edge.to);
        if (s < 0 || t < 0)
            continue;
        const int ls = lift(s, container);
        const int lt = lift(t, container);
        if (ls < 0 || lt < 0 || ls == lt)
            continue;
        graph.links.push_back({localOf.value(ls), localOf.value(lt), shapesLayers(edge.kind), e});
    }
    settleDataLinks(graph);
    graph.preds.resize(n);
    graph.succs.resize(n);
    return graph;
}

// A data link orders the layers too where it carries the chain on (a step
// that writes a store the next step reads); a store that serves one child
// alone stays a satellite beside it, and so does a data node that only
// trades with one other child, both ways (a store a step fills and reads
// back).
void SchemaLayouter::settleDataLinks(LayerGraph& graph) const
{
    const int n = int(graph.kids.size());
    std::vector<QSet<int>> neighbours(n);
    std::vector<bool> gives(n, false), takes(n, false);
    for (const LocalLink& link : graph.links) {
        neighbours[link.source].insert(link.target);
        neighbours[link.target].insert(link.source);
        gives[link.source] = true;
        takes[link.target] = true;
    }
    const auto sideStore = [&](int c, int other) {
        const SchemaNode* node = nodeOf(graph.kids[c]);
        const bool store = node && node->kind == NodeKind::Data;
        return store && neighbours[c].size() == 1 && gives[c] && takes[c] && neighbours[other].size() > 1;
    };
    for (LocalLink& link : graph.links) {
        if (m_schema.edges.at(link.edge).kind == EdgeKind::Data && neighbours[link.source].size() > 1
            && neighbours[link.target].size() > 1)
            link.layering = true;
        if (sideStore(link.source, link.target) || sideStore(link.target, link.source))
            link.layering = false;
    }
}

// Back links: a depth-first search that meets a child still on its stack.
// The other layering links give every child its neighbours.
void SchemaLayouter::findBackLinks(LayerGraph& graph)
{
    const int n = int(graph.kids.size());
    const std::vector<LocalLink>& links = graph.links;
    std::vector<std::vector<int>> outgoing(n);
    for (int l = 0; l < int(links.size()); ++l)
        if (links[l].layering)
            outgoing[links[l].source].push_back(l);
    graph.back.assign(links.size(), false);
    std::vector<int> state(n, 0); // 0 unvisited, 1 on the stack, 2 done
    for (int root = 0; root < n; ++root) {
        if (state[root] != 0)
            continue;
        std::vector<std::pair<int, int>> stack{{root, 0}};
        state[root] = 1;
        while (!stack.empty()) {
            auto& [child, next] = stack.back();
            if (next == int(outgoing[child].size())) {
                state[child] = 2;
                stack.pop_back();
                continue;
            }
            const int l = outgoing[child][next++];
            const int target = links[l].target;
            if (state[target] == 1)
                graph.back[l] = true;
            else if (state[target] == 0) {
                state[target] = 1;
                stack.push_back({target, 0});
            }
        }
    }
    for (int l = 0; l < int(links.size()); ++l) {
        if (!links[l].layering || graph.back[l])
            continue;
        graph.preds[links[l].target].push_back(links[l].source);
        graph.succs[links[l].source].push_back(links[l].target);
    }
}

std::vector<int> SchemaLayouter::longestPathRanks(const LayerGraph& graph)
{
    const int n = int(graph.kids.size());
    std::vector<int> rank(n, 0);
    for (int iteration = 0; iteration < n; ++iteration) {
        bool changed = false;
        for (int l = 0; l < int(graph.links.size()); ++l) {
            const LocalLink& link = graph.links[l];
            if (!link.layering || graph.back[l])
                continue;
            if (rank[link.target] <= rank[link.source]) {
                rank[link.target] = rank[link.source] + 1;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    return rank;
}

// Satellites: children joined only by links that do not shape the layers
// sit beside the connected child they are joined to.
void SchemaLayouter::attachSatellites(const LayerGraph& graph, LayerPlan& plan) const
{
    const int n = int(graph.kids.size());
    std::vector<bool> connected(n, false);
    for (const LocalLink& link : graph.links)
        if (link.layering)
            connected[link.source] = connected[link.target] = true;
    plan.anchor.assign(n, -1);
    plan.gap.assign(n, m_boxSpacing);
    for (int c = 0; c < n; ++c) {
        if (connected[c])
            continue;
        for (const LocalLink& link : graph.links) {
            const int other = link.source == c ? link.target : link.target == c ? link.source : -1;
            if (other < 0 || !connected[other])
                continue;
            plan.anchor[c] = other;
            plan.rank[c] = plan.rank[other];
            if (!m_rightward)
                plan.gap[c] = std::max(m_boxSpacing, 22 + labelWidth(m_schema.edges.at(link.edge).label));
            break;
        }
    }
    plan.maxRank = *std::max_element(plan.rank.begin(), plan.rank.end());
    plan.layers.assign(plan.maxRank + 1, {});
    for (int c = 0; c < n; ++c)
        if (plan.anchor[c] < 0)
            plan.layers[plan.rank[c]].push_back(c);
}

// Four sweeps down and up, each sorting a layer by the mean position of its
// neighbours in the layer before (down) or after (up).
void SchemaLayouter::orderLayers(const LayerGraph& graph, LayerPlan& plan)
{
    const int n = int(graph.kids.size());
    std::vector<int> position(n, 0);
    for (const std::vector<int>& layer : plan.layers)
        for (int k = 0; k < int(layer.size()); ++k)
            position[layer[k]] = k;
    const auto meanPosition = [&](const std::vector<int>& neighbours, int self) {
        if (neighbours.empty())
            return double(position[self]);
        double sum = 0;
        for (int other : neighbours)
            sum += position[other];
        return sum / double(neighbours.size());
    };
    const auto orderLayer = [&](int r, bool down) {
        std::vector<int>& layer = plan.layers[r];
        std::vector<double> key(n, 0);
        for (int c : layer)
            key[c] = meanPosition(down ? graph.preds[c] : graph.succs[c], c);
        std::stable_sort(layer.begin(), layer.end(), [&](int a, int b) { return key[a] < key[b]; });
        for (int k = 0; k < int(layer.size()); ++k)
            position[layer[k]] = k;
    };
    for (int iteration = 0; iteration < 4; ++iteration) {
        for (int r = 1; r <= plan.maxRank; ++r)
            orderLayer(r, true);
        for (int r = plan.maxRank - 1; r >= 0; --r)
            orderLayer(r, false);
    }
}

// A satellite goes right after its anchor, after the anchor's earlier satellites.
void SchemaLayouter::insertSatellites(LayerPlan& plan)
{
    for (int c = 0; c < int(plan.anchor.size()); ++c) {
        if (plan.anchor[c] < 0)
            continue;
        std::vector<int>& layer = plan.layers[plan.rank[c]];
        auto at = std::find(layer.begin(), layer.end(), plan.anchor[c]) + 1;
        while (at != layer.end() && plan.anchor[*at] == plan.anchor[c])
            ++at;
        layer.insert(at, c);
    }
}

// Each layer packed from its start with its gaps, centred on the widest. A
// labelled loop on a card needs the room for its loop and label before the
// next box of its layer.
void SchemaLayouter::packLayers(const LayerGraph& graph, LayerPlan& plan) const
{
    for (const std::vector<int>& layer : plan.layers)
        for (int k = 1; k < int(layer.size()); ++k)
            plan.gap[layer[k]] = std::max(plan.gap[layer[k]], loopRoom(graph.kids[layer[k - 1]]));

    const auto size = [&](int c) { return m_boxes[graph.kids[c]].preferred.cross; };
    plan.start.assign(graph.kids.size(), 0);
    std::vector<double> layerWidth(plan.maxRank + 1, 0);
    for (int r = 0; r <= plan.maxRank; ++r)
        for (int k = 0; k < int(plan.layers[r].size()); ++k)
            layerWidth[r] += size(plan.layers[r][k]) + (k > 0 ? plan.gap[plan.layers[r][k]] : 0);
    const double widest = *std::max_element(layerWidth.begin(), layerWidth.end());
    for (int r = 0; r <= plan.maxRank; ++r) {
        double at = (widest - layerWidth[r]) / 2;
        for (int k = 0; k < int(plan.layers[r].size()); ++k) {
            const int c = plan.layers[r][k];
            if (k > 0)
                at += plan.gap[c];
            plan.start[c] = at;
            at += size(c);
        }
    }
}

// Seven sweeps (down, up, ...) that move each child towards the centre of
// its neighbours, keeping the order and the gaps of its layer: a pass from
// the left and one from the right, averaged.
void SchemaLayouter::refineCross(const LayerGraph& graph, LayerPlan& plan) const
{
    const auto size = [&](int c) { return m_boxes[graph.kids[c]].preferred.cross; };
    const auto centre = [&](int c) { return plan.start[c] + size(c) / 2; };
    const auto desiredCentre = [&](int c, bool down) {
        if (plan.anchor[c] >= 0)
            return centre(plan.anchor[c]) + (size(plan.anchor[c]) + size(c)) / 2 + plan.gap[c];
        const std::vector<int>& neighbours = down ? graph.preds[c] : graph.succs[c];
        if (neighbours.empty())
            return centre(c);
        double sum = 0;
        for (int other : neighbours)
            sum += centre(other);
        return sum / double(neighbours.size());
    };
    const auto refineLayer = [&](int r, bool down) {
        const std::vector<int>& layer = plan.layers[r];
        const int m = int(layer.size());
        if (m == 0)
            return;
        std::vector<double> desired(m);
        for (int k = 0; k < m; ++k)
            desired[k] = desiredCentre(layer[k], down);
        std::vector<double> left(m), right(m);
        left[0] = desired[0] - size(layer[0]) / 2;
        for (int k = 1; k < m; ++k)
            left[k] = std::max(desired[k] - size(layer[k]) / 2,
                               left[k - 1] + size(layer[k - 1]) + plan.gap[layer[k]]);
        right[m - 1] = desired[m - 1] - size(layer[m - 1]) / 2;
        for (int k = m - 2; k >= 0; --k)
            right[k] = std::min(desired[k] - size(layer[k]) / 2,
                                right[k + 1] - plan.gap[layer[k + 1]] - size(layer[k]));
        for (int k = 0; k < m; ++k)
            plan.start[layer[k]] = (left[k] + right[k]) / 2;
    };
    for (int sweep = 0; sweep < 7; ++sweep) {
        if (sweep % 2 == 0)
            for (int r = 1; r <= plan.maxRank; ++r)
                refineLayer(r, true);
        else
            for (int r = plan.maxRank - 1; r >= 0; --r)
                refineLayer(r, false);
    }
}

// Room along the flow between the two ends of a labelled link, so that the
// label reads whole on the route's leg along the flow. Downward the label
// stands beside a vertical leg and the layer gap is enough.
double SchemaLayouter::linkRoom(int edge) const
{
    const double width = labelWidth(m_schema.edges.at(edge).label);
    return m_rightward && width > 0 ? std::max(m_layerSpacing, width + labelClearance) : m_layerSpacing;
}

// Room after a card for its own labelled loop: the loop stands out 22 to the
// right (downward) or below (rightward), its label beside or under it.
double SchemaLayouter::loopRoom(int box) const
{
    return m_loopRoom[box];
}

void SchemaLayouter::measureLoops()
{
    m_loopRoom.assign(m_boxes.size(), 0);
    for (const SchemaEdge& edge : m_schema.edges) {
        const int box = boxOf(edge.from);
        if (box < 0 || box != boxOf(edge.to) || edge.label.isEmpty())
            continue;
        m_loopRoom[box] =
            std::max(m_loopRoom[box], m_rightward ? 22.0 + 15 + 10 : 22.0 + 7 + labelWidth(edge.label) + 8);
    }
}

} // namespace Script
