#include "app/views/SchemaLayout.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace Script {

namespace {

// A pair on the layout's own axes: cross runs along a layer, flow along the links.
struct Pair {
    double cross = 0;
    double flow = 0;
};

struct Rect {
    double cs = 0, fs = 0, cz = 0, fz = 0; // cross start, flow start, cross size, flow size
    double ce() const { return cs + cz; }
    double fe() const { return fs + fz; }
    double cc() const { return cs + cz / 2; }
    double fc() const { return fs + fz / 2; }
};

struct WorkBox {
    QString name;
    QString title;
    bool stage = false;
    int parent = -1;
    int order = 0;
    int depth = 0;
    std::vector<int> children;
    Pair preferred{-1, -1};
    Pair local;
    Rect rect;
};

struct LocalLink {
    int source = 0;
    int target = 0;
    bool layering = false;
    int edge = 0;
};

enum class LinkClass { None, SelfLoop, Forward, Backward, Beside };

bool shapesLayers(EdgeKind kind)
{
    return kind == EdgeKind::Flow || kind == EdgeKind::Optional;
}

double labelWidth(const QString& label)
{
    return label.isEmpty() ? 0.0 : 8 + 6.4 * label.size();
}

// Free length kept on a labelled leg besides the label: the arrow head and
// a bend near one end.
constexpr double labelClearance = 32;

class Layouter
{
public:
    Layouter(const Schema& schema, const LayoutOptions& options)
        : m_schema(schema), m_options(options), m_rightward(schema.rightward)
    {
        m_layerSpacing = m_rightward ? options.layerGap + 26 : options.layerGap;
        m_boxSpacing = m_rightward ? 24 : options.nodeGap;
        m_contentCross = m_rightward ? options.stagePadding + options.stageTitleHeight : options.stagePadding;
        m_contentFlow = m_rightward ? options.stagePadding : options.stagePadding + options.stageTitleHeight;
    }

    SchemaLayout run();

private:
    void prepare();
    Pair layoutContainer(int container);
    void place(int container, Pair origin, int depth);
    int lift(int box, int container) const;
    std::vector<QList<Pair>> routePass(const QSet<int>& leftOut, QSet<int>& detoured);
    QList<Pair> route(int upper, int lower, bool freeUpper, bool freeLower, double portUpper,
                      double portLower, int link, QSet<int>& detoured, int& detours) const;
    QList<Pair> besideRoute(int link, int a, int b) const;
    int crossings(const QList<Pair>& points, int a, int b) const;
    int boxOf(const QString& name) const { return m_index.value(name, -1); }
    double linkRoom(int edge) const;
    double loopRoom(int box) const;
    bool placeLabel(SchemaLayout::Route& route, double width, const std::vector<QRectF>& cards) const;

    const Schema& m_schema;
    const LayoutOptions& m_options;
    const bool m_rightward;
    double m_layerSpacing = 0;
    double m_boxSpacing = 0;
    double m_contentCross = 0;
    double m_contentFlow = 0;
    std::vector<WorkBox> m_boxes;
    std::vector<int> m_top;
    std::vector<int> m_nodeBoxes;
    std::vector<Rect> m_nodeRects; // final rectangles of m_nodeBoxes, packed for the crossing scans
    std::vector<QRectF> m_cardRects; // the same in x and y, for the labels
    QHash<QString, int> m_index;
};

Pair cardSize(const SchemaNode& node, const LayoutOptions& o, bool rightward)
{
    double height = o.cardHeight;
    if (!node.note.isEmpty())
        height += o.noteLineHeight * LayoutOptions::linesFor(node.note, o.noteLineChars, 3);
    if (LayoutOptions::linesFor(node.title, o.titleLineChars, 2) == 2)
        height += o.titleSecondLine;
    return rightward ? Pair{height, o.cardWidth} : Pair{o.cardWidth, height};
}

void Layouter::prepare()
{
    const int stageCount = int(m_schema.stages.size());
    for (const SchemaStage& s : m_schema.stages) {
        WorkBox box;
        box.name = s.name;
        box.title = s.title;
        box.stage = true;
        box.order = s.offset;
        m_boxes.push_back(std::move(box));
    }
    for (const SchemaNode& n : m_schema.nodes) {
        WorkBox box;
        box.name = n.name;
        box.order = n.offset;
        box.preferred = cardSize(n, m_options, m_rightward);
        m_nodeBoxes.push_back(int(m_boxes.size()));
        m_boxes.push_back(std::move(box));
    }
    // A name held by a node and a stage means the node, as for rectOf.
    for (int i = stageCount; i < int(m_boxes.size()); ++i)
        if (!m_index.contains(m_boxes[i].name))
            m_index.insert(m_boxes[i].name, i);
    for (int i = 0; i < stageCount; ++i)
        if (!m_index.contains(m_boxes[i].name))
            m_index.insert(m_boxes[i].name, i);

    for (int i = 0; i < stageCount; ++i) {
        const int p = boxOf(m_schema.stages.at(i).parent);
        m_boxes[i].parent = (p >= 0 && m_boxes[p].stage && p != i) ? p : -1;
    }
    // Stages that enclose each other in a ring would never reach the top level: cut the ring.
    for (int i = 0; i < stageCount; ++i) {
        int p = m_boxes[i].parent;
        for (int steps = 0; p != -1 && steps <= stageCount; ++steps) {
            if (p == i) {
                m_boxes[i].parent = -1;
                break;
            }
            p = m_boxes[p].parent;
        }
    }
    for (int i = stageCount; i < int(m_boxes.size()); ++i) {
        const int p = boxOf(m_schema.nodes.at(i - stageCount).stage);
        m_boxes[i].parent = (p >= 0 && m_boxes[p].stage) ? p : -1;
    }

    for (int i = 0; i < int(m_boxes.size()); ++i)
        (m_boxes[i].parent < 0 ? m_top : m_boxes[m_boxes[i].parent].children).push_back(i);
    const auto byOrder = [this](int a, int b) { return m_boxes[a].order < m_boxes[b].order; };
    std::stable_sort(m_top.begin(), m_top.end(), byOrder);
    for (WorkBox& box : m_boxes)
        std::stable_sort(box.children.begin(), box.children.end(), byOrder);
}

// The ancestor of `box` that is a direct child of `container`, or -1 outside it.
int Layouter::lift(int box, int container) const
{
    while (box != -1 && m_boxes[box].parent != container)
        box = m_boxes[box].parent;
    return box;
}

Pair Layouter::layoutContainer(int container)
{
    const std::vector<int>& kids = container < 0 ? m_top : m_boxes[container].children;
    const int n = int(kids.size());
    if (n == 0)
        return {60, 24};

    for (int child : kids) {
        WorkBox& box = m_boxes[child];
        if (!box.stage)
            continue;
        Pair content = layoutContainer(child);
        if (!m_rightward)
            content.cross = std::max(content.cross, 8 + 7.2 * box.title.size());
        box.preferred = {content.cross + m_contentCross + m_options.stagePadding,
                         content.flow + m_contentFlow + m_options.stagePadding};
    }

    QHash<int, int> localOf;
    for (int i = 0; i < n; ++i)
        localOf.insert(kids[i], i);

    std::vector<LocalLink> links;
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
        links.push_back({localOf.value(ls), localOf.value(lt), shapesLayers(edge.kind), e});
    }

    // Back links: a depth-first search that meets a child still on its stack.
    std::vector<std::vector<int>> outgoing(n);
    for (int l = 0; l < int(links.size()); ++l)
        if (links[l].layering)
            outgoing[links[l].source].push_back(l);
    std::vector<bool> back(links.size(), false);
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
                back[l] = true;
            else if (state[target] == 0) {
                state[target] = 1;
                stack.push_back({target, 0});
            }
        }
    }

    std::vector<std::vector<int>> preds(n), succs(n);
    for (int l = 0; l < int(links.size()); ++l) {
        if (!links[l].layering || back[l])
            continue;
        preds[links[l].target].push_back(links[l].source);
        succs[links[l].source].push_back(links[l].target);
    }

    std::vector<int> rank(n, 0);
    for (int iteration = 0; iteration < n; ++iteration) {
        bool changed = false;
        for (int l = 0; l < int(links.size()); ++l) {
            if (!links[l].layering || back[l])
                continue;
            if (rank[links[l].target] <= rank[links[l].source]) {
                rank[links[l].target] = rank[links[l].source] + 1;
                changed = true;
            }
        }
        if (!changed)
            break;
    }

    // Satellites: children joined only by links that do not shape the layers
    // sit beside the connected child they are joined to.
    std::vector<bool> connected(n, false);
    for (const LocalLink& link : links)
        if (link.layering)
            connected[link.source] = connected[link.target] = true;
    std::vector<int> anchor(n, -1);
    std::vector<double> gap(n, m_boxSpacing);
    for (int c = 0; c < n; ++c) {
        if (connected[c])
            continue;
        for (const LocalLink& link : links) {
            const int other = link.source == c ? link.target : link.target == c ? link.source : -1;
            if (other < 0 || !connected[other])
                continue;
            anchor[c] = other;
            rank[c] = rank[other];
            if (!m_rightward)
                gap[c] = std::max(m_boxSpacing, 22 + labelWidth(m_schema.edges.at(link.edge).label));
            break;
        }
    }

    const int maxRank = *std::max_element(rank.begin(), rank.end());
    std::vector<std::vector<int>> layers(maxRank + 1);
    std::vector<int> position(n, 0);
    for (int c = 0; c < n; ++c)
        if (anchor[c] < 0) {
            position[c] = int(layers[rank[c]].size());
            layers[rank[c]].push_back(c);
        }

    const auto meanPosition = [&](const std::vector<int>& neighbours, int self) {
        if (neighbours.empty())
            return double(position[self]);
        double sum = 0;
        for (int other : neighbours)
            sum += position[other];
        return sum / double(neighbours.size());
    };
    const auto orderLayer = [&](int r, bool down) {
        std::vector<int>& layer = layers[r];
        std::vector<double> key(n, 0);
        for (int c : layer)
            key[c] = meanPosition(down ? preds[c] : succs[c], c);
        std::stable_sort(layer.begin(), layer.end(), [&](int a, int b) { return key[a] < key[b]; });
        for (int k = 0; k < int(layer.size()); ++k)
            position[layer[k]] = k;
    };
    for (int iteration = 0; iteration < 4; ++iteration) {
        for (int r = 1; r <= maxRank; ++r)
            orderLayer(r, true);
        for (int r = maxRank - 1; r >= 0; --r)
            orderLayer(r, false);
    }

    for (int c = 0; c < n; ++c) {
        if (anchor[c] < 0)
            continue;
        std::vector<int>& layer = layers[rank[c]];
        auto at = std::find(layer.begin(), layer.end(), anchor[c]) + 1;
        while (at != layer.end() && anchor[*at] == anchor[c])
            ++at;
        layer.insert(at, c);
    }

    // A labelled loop on a card needs the room for its loop and label before
    // the next box of its layer.
    for (const std::vector<int>& layer : layers)
        for (int k = 1; k < int(layer.size()); ++k)
            gap[layer[k]] = std::max(gap[layer[k]], loopRoom(kids[layer[k - 1]]));

    const auto size = [&](int c) { return m_boxes[kids[c]].preferred.cross; };
    std::vector<double> start(n, 0);
    std::vector<double> layerWidth(maxRank + 1, 0);
    for (int r = 0; r <= maxRank; ++r)
        for (int k = 0; k < int(layers[r].size()); ++k)
            layerWidth[r] += size(layers[r][k]) + (k > 0 ? gap[layers[r][k]] : 0);
    const double widest = *std::max_element(layerWidth.begin(), layerWidth.end());
    for (int r = 0; r <= maxRank; ++r) {
        double at = (widest - layerWidth[r]) / 2;
        for (int k = 0; k < int(layers[r].size()); ++k) {
            const int c = layers[r][k];
            if (k > 0)
                at += gap[c];
            start[c] = at;
            at += size(c);
        }
    }

    const auto centre = [&](int c) { return start[c] + size(c) / 2; };
    const auto refineLayer = [&](int r, bool down) {
        const std::vector<int>& layer = layers[r];
        const int m = int(layer.size());
        if (m == 0)
            return;
        std::vector<double> desired(m);
        for (int k = 0; k < m; ++k) {
            const int c = layer[k];
            if (anchor[c] >= 0) {
                desired[k] = centre(anchor[c]) + (size(anchor[c]) + size(c)) / 2 + gap[c];
                continue;
            }
            const std::vector<int>& neighbours = down ? preds[c] : succs[c];
            if (neighbours.empty()) {
                desired[k] = centre(c);
                continue;
            }
            double sum = 0;
            for (int other : neighbours)
                sum += centre(other);
            desired[k] = sum / double(neighbours.size());
        }
        std::vector<double> left(m), right(m);
        left[0] = desired[0] - size(layer[0]) / 2;
        for (int k = 1; k < m; ++k)
            left[k] =
                std::max(desired[k] - size(layer[k]) / 2, left[k - 1] + size(layer[k - 1]) + gap[layer[k]]);
        right[m - 1] = desired[m - 1] - size(layer[m - 1]) / 2;
        for (int k = m - 2; k >= 0; --k)
            right[k] =
                std::min(desired[k] - size(layer[k]) / 2, right[k + 1] - gap[layer[k + 1]] - size(layer[k]));
        for (int k = 0; k < m; ++k)
            start[layer[k]] = (left[k] + right[k]) / 2;
    };
    for (int sweep = 0; sweep < 7; ++sweep) {
        if (sweep % 2 == 0)
            for (int r = 1; r <= maxRank; ++r)
                refineLayer(r, true);
        else
            for (int r = maxRank - 1; r >= 0; --r)
                refineLayer(r, false);
    }

    double lowest = start[0];
    double highest = start[0] + size(0);
    for (int c = 0; c < n; ++c) {
        lowest = std::min(lowest, start[c]);
        // A card's own labelled loop stays inside its container.
        highest = std::max(highest, start[c] + size(c) + loopRoom(kids[c]));
    }
    // Flow offsets, layer by layer: a child starts past its predecessors and
    // past every box of an earlier layer in its track across, so a short
    // branch beside a long stage does not wait for the stage's end. A
    // labelled link keeps the room for its label between its two ends.
    std::vector<std::vector<double>> labelRoom(n);
    std::vector<std::vector<int>> roomFrom(n);
    for (const LocalLink& link : links) {
        const double room = linkRoom(link.edge);
        if (room <= m_layerSpacing || rank[link.source] == rank[link.target])
            continue;
        const bool down = rank[link.source] < rank[link.target];
        roomFrom[down ? link.target : link.source].push_back(down ? link.source : link.target);
        labelRoom[down ? link.target : link.source].push_back(room);
    }
    const auto flowSize = [&](int c) { return m_boxes[kids[c]].preferred.flow; };
    std::vector<double> flowStart(n, 0);
    double flowEnd = 0;
    for (int r = 0; r <= maxRank; ++r) {
        for (int c : layers[r]) {
            double at = anchor[c] >= 0 ? flowStart[anchor[c]] : 0;
            for (int p : preds[c])
                at = std::max(at, flowStart[p] + flowSize(p) + m_layerSpacing);
            for (int k = 0; k < int(roomFrom[c].size()); ++k) {
                const int p = roomFrom[c][k];
                at = std::max(at, flowStart[p] + flowSize(p) + labelRoom[c][k]);
            }
            for (int earlier = 0; earlier < r; ++earlier)
                for (int d : layers[earlier])
                    if (start[c] < start[d] + size(d) + m_boxSpacing && start[d] < start[c] + size(c) + m_boxSpacing)
                        at = std::max(at, flowStart[d] + flowSize(d) + m_layerSpacing);
            flowStart[c] = at;
            flowEnd = std::max(flowEnd, at + flowSize(c));
        }
    }

    for (int c = 0; c < n; ++c)
        m_boxes[kids[c]].local = {start[c] - lowest, flowStart[c]};
    return {highest - lowest, flowEnd};
}

// Room along the flow between the two ends of a labelled link, so that the
// label reads whole on the route's leg along the flow. Downward the label
// stands beside a vertical leg and the layer gap is enough.
double Layouter::linkRoom(int edge) const
{
    const double width = labelWidth(m_schema.edges.at(edge).label);
    return m_rightward && width > 0 ? std::max(m_layerSpacing, width + labelClearance) : m_layerSpacing;
}

// Room after a card for its own labelled loop: the loop stands out 22 to the
// right (downward) or below (rightward), its label beside or under it.
double Layouter::loopRoom(int box) const
{
    double room = 0;
    for (const SchemaEdge& edge : m_schema.edges) {
        if (boxOf(edge.from) != box || boxOf(edge.to) != box || edge.label.isEmpty())
            continue;
        room = std::max(room, m_rightward ? 22.0 + 15 + 10 : 22.0 + 7 + labelWidth(edge.label) + 8);
    }
    return room;
}

void Layouter::place(int container, Pair origin, int depth)
{
    const std::vector<int>& kids = container < 0 ? m_top : m_boxes[container].children;
    for (int child : kids) {
        WorkBox& box = m_boxes[child];
        box.depth = depth;
        box.rect = {origin.cross + box.local.cross, origin.flow + box.local.flow, box.preferred.cross,
                    box.preferred.flow};
        if (box.stage)
            place(child, {box.rect.cs + m_contentCross, box.rect.fs + m_contentFlow}, depth + 1);
    }
}

int Layouter::crossings(const QList<Pair>& points, int a, int b) const
{
    if (points.isEmpty())
        return 0;
    // A box that misses the bounds of the whole polyline misses every segment.
    double lc = points.first().cross, hc = lc, lf = points.first().flow, hf = lf;
    for (const Pair& p : points) {
        lc = std::min(lc, p.cross);
        hc = std::max(hc, p.cross);
        lf = std::min(lf, p.flow);
        hf = std::max(hf, p.flow);
    }
    int count = 0;
    for (int i = 0; i < int(m_nodeBoxes.size()); ++i) {
        if (m_nodeBoxes[i] == a || m_nodeBoxes[i] == b)
            continue;
        const Rect& r = m_nodeRects[i];
        const double c0 = r.cs + 1, c1 = r.ce() - 1, f0 = r.fs + 1, f1 = r.fe() - 1;
        if (!(lc - 0.5 < c1 && c0 < hc + 0.5 && lf - 0.5 < f1 && f0 < hf + 0.5))
            continue;
        for (int i = 0; i + 1 < points.size(); ++i) {
            const Pair& p = points.at(i);
            const Pair& q = points.at(i + 1);
            const double sc0 = std::min(p.cross, q.cross) - 0.5, sc1 = std::max(p.cross, q.cross) + 0.5;
            const double sf0 = std::min(p.flow, q.flow) - 0.5, sf1 = std::max(p.flow, q.flow) + 0.5;
            if (sc0 < c1 && c0 < sc1 && sf0 < f1 && f0 < sf1) {
                ++count;
                break;
            }
        }
    }
    return count;
}

QList<Pair> Layouter::route(int upper, int lower, bool freeUpper, bool freeLower, double pu, double pl,
                            int link, QSet<int>& detoured, int& detours) const
{
    constexpr double clearance = 14;
    const Rect& u = m_boxes[upper].rect;
    const Rect& l = m_boxes[lower].rect;
    const double lo = std::max(u.cs, l.cs) + clearance;
    const double hi = std::min(u.ce(), l.ce()) - clearance;
    if (freeUpper && freeLower && lo <= hi) {
        pu = pl = (std::clamp(u.cc(), lo, hi) + std::clamp(l.cc(), lo, hi)) / 2;
    } else if (freeLower && pu >= l.cs + clearance && pu <= l.ce() - clearance) {
        pl = pu;
    } else if (freeUpper && pl >= u.cs + clearance && pl <= u.ce() - clearance) {
        pu = pl;
    }

    // Rightward a route that crosses no card is taken only where its label
    // can show; else the next kind of route is tried, and the first one
    // kept if none does better.
    const bool labelled = m_rightward && !m_schema.edges.at(link).label.isEmpty();
    const auto labelShows = [&](const QList<Pair>& points) {
        if (!labelled)
            return true;
        SchemaLayout::Route probe;
        for (const Pair& p : points)
            probe.points.append(QPointF(p.flow, p.cross));
        return placeLabel(probe, labelWidth(m_schema.edges.at(link).label), m_cardRects);
    };
    QList<Pair> clearRoute;
    if (std::abs(pu - pl) < 0.5) {
        const QList<Pair> straight{{pu, u.fe()}, {pu, l.fs}};
        if (crossings(straight, upper, lower) == 0) {
            if (labelShows(straight))
                return straight;
            clearRoute = straight;
        }
    }
    // A labelled link bends near one end, so that its other leg along the
    // flow is long enough for the label.
    const double d = std::min((l.fs - u.fe()) / 2, labelled ? 14.0 : m_layerSpacing / 2);
    const QList<Pair> early{{pu, u.fe()}, {pu, u.fe() + d}, {pl, u.fe() + d}, {pl, l.fs}};
    const QList<Pair> late{{pu, u.fe()}, {pu, l.fs - d}, {pl, l.fs - d}, {pl, l.fs}};
    const int earlyCount = crossings(early, upper, lower);
    const int lateCount = crossings(late, upper, lower);
    const QList<Pair>& bend = lateCount < earlyCount ? late : early;
    const int bendCount = std::min(earlyCount, lateCount);
    if (bendCount == 0) {
        if (labelShows(bend))
            return bend;
        if (clearRoute.isEmpty())
            clearRoute = bend;
    }

    double far = std::max(u.ce(), l.ce());
    for (const Rect& r : m_nodeRects) {
        if (r.fs < l.fs && r.fe() > u.fe())
            far = std::max(far, r.ce());
    }
    const double x = far + 20 + 9 * detours;
    const QList<Pair> detour{{u.ce(), u.fc()}, {x, u.fc()}, {x, l.fc()}, {l.ce(), l.fc()}};
    if (!clearRoute.isEmpty()) {
        if (crossings(detour, upper, lower) > 0 || !labelShows(detour))
            return clearRoute;
        ++detours;
        detoured.insert(link);
        return detour;
    }
    if (crossings(detour, upper, lower) < bendCount) {
        ++detours;
        detoured.insert(link);
        return detour;
    }
    return bend;
}

QList<Pair> Layouter::besideRoute(int link, int a, int b) const
{
    const SchemaEdge& edge = m_schema.edges.at(link);
    double offset = 0;
    for (int other = 0; other < m_schema.edges.size(); ++other) {
        const SchemaEdge& twin = m_schema.edges.at(other);
        if (other != link && twin.from == edge.to && twin.to == edge.from) {
            offset = link < other ? -8 : 8;
            break;
        }
    }
    const Rect& ra = m_boxes[a].rect;
    const Rect& rb = m_boxes[b].rect;
    if (rb.cs < ra.ce() && ra.cs < rb.ce())
        return {{ra.cc(), ra.fc()}, {rb.cc(), rb.fc()}};
    const double flow = (std::max(ra.fs, rb.fs) + std::min(ra.fe(), rb.fe())) / 2 + offset;
    const QList<Pair> straight = rb.cs >= ra.ce() ? QList<Pair>{{ra.ce(), flow}, {rb.cs, flow}}
                                                  : QList<Pair>{{ra.cs, flow}, {rb.ce(), flow}};
    if (crossings(straight, a, b) == 0)
        return straight;
    const double h = std::min(ra.fs, rb.fs) - 18;
    return {
        {ra.cc() + offset, ra.fs}, {ra.cc() + offset, h}, {rb.cc() + offset, h}, {rb.cc() + offset, rb.fs}};
}

std::vector<QList<Pair>> Layouter::routePass(const QSet<int>& leftOut, QSet<int>& detoured)
{
    const int count = int(m_schema.edges.size());
    std::vector<QList<Pair>> routes(count);
    std::vector<LinkClass> kind(count, LinkClass::None);
    std::vector<int> source(count, -1), target(count, -1);
    std::vector<double> sourcePort(count, 0), targetPort(count, 0);
    std::vector<bool> sourceFree(count, true), targetFree(count, true);

    // Ends per side of a node box: (box, exit side?) -> (link, is source end).
    std::map<std::pair<int, bool>, QList<std::pair<int, bool>>> sides;
    for (int e = 0; e < count; ++e) {
        const int a = boxOf(m_schema.edges.at(e).from);
        const int b = boxOf(m_schema.edges.at(e).to);
        if (a < 0 || b < 0)
            continue;
        source[e] = a;
        target[e] = b;
        const Rect& ra = m_boxes[a].rect;
        const Rect& rb = m_boxes[b].rect;
        sourcePort[e] = ra.cc();
        targetPort[e] = rb.cc();
        if (a == b)
            kind[e] = LinkClass::SelfLoop;
        else if (rb.fs >= ra.fe() - 0.5)
            kind[e] = LinkClass::Forward;
        else if (ra.fs >= rb.fe() - 0.5)
            kind[e] = LinkClass::Backward;
        else
            kind[e] = LinkClass::Beside;
        if ((kind[e] == LinkClass::Forward || kind[e] == LinkClass::Backward) && !leftOut.contains(e)) {
            const bool forward = kind[e] == LinkClass::Forward;
            if (!m_boxes[a].stage)
                sides[{a, forward}].append({e, true});
            if (!m_boxes[b].stage)
                sides[{b, !forward}].append({e, false});
        }
    }
    for (auto& [side, ends] : sides) {
        if (ends.size() < 2)
            continue;
        const auto farCentre = [&](const std::pair<int, bool>& end) {
            return m_boxes[end.second ? target[end.first] : source[end.first]].rect.cc();
        };
        std::stable_sort(ends.begin(), ends.end(), [&](const auto& x, const auto& y) {
            const double cx = farCentre(x), cy = farCentre(y);
            return cx != cy ? cx < cy : x.first < y.first;
        });
        const Rect& r = m_boxes[side.first].rect;
        const double n = double(ends.size());
        const double pitch = std::min((r.cz - 48) / (n - 1), 24.0);
        for (int k = 0; k < ends.size(); ++k) {
            const double port = r.cc() + (k - (n - 1) / 2) * pitch;
            const auto [e, isSource] = ends.at(k);
            (isSource ? sourcePort : targetPort)[e] = port;
            (isSource ? sourceFree : targetFree)[e] = false;
        }
    }

    int detours = 0;
    for (int e = 0; e < count; ++e) {
        const int a = source[e];
        const int b = target[e];
        switch (kind[e]) {
        case LinkClass::None:
            break;
        case LinkClass::SelfLoop: {
            const Rect& r = m_boxes[a].rect;
            const double right = r.ce();
            const double mid = r.fc();
            routes[e] = {{right, mid - 8}, {right + 22, mid - 8}, {right + 22, mid + 8}, {right, mid + 8}};
            break;
        }
        case LinkClass::Forward:
            routes[e] =
                route(a, b, sourceFree[e], targetFree[e], sourcePort[e], targetPort[e], e, detoured, detours);
            break;
        case LinkClass::Backward:
            routes[e] =
                route(b, a, targetFree[e], sourceFree[e], targetPort[e], sourcePort[e], e, detoured, detours);
            std::reverse(routes[e].begin(), routes[e].end());
            break;
        case LinkClass::Beside:
            routes[e] = besideRoute(e, a, b);
            break;
        }
    }
    return routes;
}

SchemaLayout Layouter::run()
{
    SchemaLayout out;
    if (m_schema.nodes.isEmpty() && m_schema.stages.isEmpty())
        return out;
    prepare();
    const Pair content = layoutContainer(-1);
    place(-1, {m_options.margin, m_options.margin}, 0);
    for (int box : m_nodeBoxes) {
        const Rect& r = m_boxes[box].rect;
        m_nodeRects.push_back(r);
        m_cardRects.push_back(m_rightward ? QRectF(r.fs, r.cs, r.fz, r.cz) : QRectF(r.cs, r.fs, r.cz, r.fz));
    }
    Pair size{content.cross + 2 * m_options.margin, content.flow + 2 * m_options.margin};

    QSet<int> firstDetoured;
    std::vector<QList<Pair>> routes = routePass({}, firstDetoured);
    if (!firstDetoured.isEmpty()) {
        QSet<int> secondDetoured;
        routes = routePass(firstDetoured, secondDetoured);
    }
    for (const QList<Pair>& points : routes)
        for (const Pair& p : points) {
            size.cross = std::max(size.cross, m_options.margin + p.cross);
            size.flow = std::max(size.flow, m_options.margin + p.flow);
        }

    const auto toPoint = [this](const Pair& p) {
        return m_rightward ? QPointF(p.flow, p.cross) : QPointF(p.cross, p.flow);
    };
    const auto toRect = [this](const Rect& r) {
        return m_rightward ? QRectF(r.fs, r.cs, r.fz, r.cz) : QRectF(r.cs, r.fs, r.cz, r.fz);
    };
    out.width = m_rightward ? size.flow : size.cross;
    out.height = m_rightward ? size.cross : size.flow;

    const int stageCount = int(m_schema.stages.size());
    for (int i = 0; i < stageCount; ++i)
        out.stages.append({m_boxes[i].name, toRect(m_boxes[i].rect), m_boxes[i].depth});
    for (int i = stageCount; i < int(m_boxes.size()); ++i)
        out.nodes.append({m_boxes[i].name, toRect(m_boxes[i].rect)});

    for (int e = 0; e < int(routes.size()); ++e) {
        SchemaLayout::Route r;
        r.edge = e;
        for (const Pair& p : routes[e])
            r.points.append(toPoint(p));
        if (r.points.size() >= 2) {
            const bool selfLoop = boxOf(m_schema.edges.at(e).from) == boxOf(m_schema.edges.at(e).to);
            if (selfLoop) {
                const QPointF mid = (r.points.at(1) + r.points.at(2)) / 2;
                r.label = mid + (m_rightward ? QPointF(0, 15) : QPointF(7, 4));
                r.labelStart = !m_rightward;
            } else {
                placeLabel(r, labelWidth(m_schema.edges.at(e).label), m_cardRects);
            }
            const double width = labelWidth(m_schema.edges.at(e).label);
            if (width > 0) {
                const double counted = r.labelStart ? width : width / 2;
                out.width = std::max(out.width, r.label.x() + counted + m_options.margin / 2);
                out.height = std::max(out.height, r.label.y() + 8 + m_options.margin / 2);
            }
        }
        out.edges.append(r);
    }
    return out;
}

// The label of a route: on the middle of its longest leg (rightward, of its
// longest horizontal leg), or, where a card would hide it there, at the
// first spot along the legs, longest first, where it lies clear of every
// card. Centred above a horizontal leg, starting beside a vertical one.
// False when the label has no clear spot (it then stays in the middle).
bool Layouter::placeLabel(SchemaLayout::Route& route, double width, const std::vector<QRectF>& cards) const
{
    const QList<QPointF>& points = route.points;
    const auto isHorizontal = [&points](int i) {
        const QPointF d = points.at(i + 1) - points.at(i);
        return std::abs(d.x()) > std::abs(d.y());
    };
    const auto lengthOf = [&points](int i) {
        const QPointF d = points.at(i + 1) - points.at(i);
        return std::abs(d.x()) + std::abs(d.y());
    };
    bool anyHorizontal = false;
    for (int i = 0; i + 1 < points.size(); ++i)
        anyHorizontal = anyHorizontal || isHorizontal(i);
    std::vector<int> legs;
    for (int i = 0; i + 1 < points.size(); ++i)
        legs.push_back(i);
    // Longest first, the first of equals first; rightward the horizontal legs
    // before the vertical ones.
    std::stable_sort(legs.begin(), legs.end(), [&](int a, int b) {
        const bool ha = m_rightward && anyHorizontal && isHorizontal(a);
        const bool hb = m_rightward && anyHorizontal && isHorizontal(b);
        if (ha != hb)
            return ha;
        return lengthOf(a) > lengthOf(b);
    });

    const auto anchorAt = [&points](int leg, double t) {
        const QPointF p = points.at(leg);
        const QPointF q = points.at(leg + 1);
        const bool vertical = std::abs(q.x() - p.x()) < std::abs(q.y() - p.y());
        return p + (q - p) * t + (vertical ? QPointF(6, 4) : QPointF(0, -6));
    };
    const auto textBox = [width](const QPointF& anchor, bool start) {
        return QRectF(start ? anchor.x() : anchor.x() - width / 2, anchor.y() - 11, width, 14);
    };
    const auto clear = [&cards](const QRectF& box) {
        for (const QRectF& card : cards)
            if (card.adjusted(1, 1, -1, -1).intersects(box))
                return false;
        return true;
    };

    const int first = legs.front();
    const bool firstVertical = !isHorizontal(first);
    route.label = anchorAt(first, 0.5);
    route.labelStart = firstVertical;
    if (width <= 0 || clear(textBox(route.label, route.labelStart)))
        return true;
    for (int leg : legs) {
        const bool vertical = !isHorizontal(leg);
        const double length = lengthOf(leg);
        // Along a horizontal leg the text stays over the leg; beside a
        // vertical one its line stays within the leg.
        const double half = vertical ? 7 : width / 2 + 4;
        if (length < 2 * half)
            continue;
        constexpr double step = 8;
        for (int k = 0; k * step <= length / 2 - half; ++k) {
            for (const int sign : {1, -1}) {
                const QPointF anchor = anchorAt(leg, 0.5 + sign * k * step / length);
                if (clear(textBox(anchor, vertical))) {
                    route.label = anchor;
                    route.labelStart = vertical;
                    return true;
                }
                if (k == 0)
                    break;
            }
        }
    }
    return false;
}

} // namespace

int LayoutOptions::linesFor(const QString& text, int perLine, int maxLines)
{
    if (perLine < 1)
        return 1;
    int lines = 1;
    int length = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int w = int(word.size());
        if (length > 0 && length + 1 + w > perLine) {
            ++lines;
            length = 0;
        }
        length = length > 0 ? length + 1 + w : w;
        while (length > perLine) {
            ++lines;
            length -= perLine;
        }
    }
    return std::min(lines, maxLines);
}

SchemaLayout SchemaLayout::compute(const Schema& schema, const LayoutOptions& options)
{
    return Layouter(schema, options).run();
}

QRectF SchemaLayout::rectOf(const QString& name) const
{
    for (const Box& box : nodes)
        if (box.name == name)
            return box.rect;
    for (const StageBox& box : stages)
        if (box.name == name)
            return box.rect;
    return {};
}

QString SchemaLayout::svgPath(const QList<QPointF>& points)
{
    QString path;
    for (int i = 0; i < points.size(); ++i) {
        path += i == 0 ? QLatin1Char('M') : QLatin1Char('L');
        path += QString::number(points.at(i).x(), 'f', 1) + QLatin1Char(' ')
            + QString::number(points.at(i).y(), 'f', 1) + QLatin1Char(' ');
    }
    return path.trimmed();
}

} // namespace Script
