// The rows of one container. A long chain of layers is wrapped into rows,
// like lines of text: each row holds a run of consecutive layers and starts
// again at the flow's beginning, the rows follow each other across the flow
// with a corridor between them for the links from one row to another. The
// top level takes the number of rows whose picture best suits the page (the
// pane the diagram opens in); a stage wraps only as far as it must to fit
// the page's length.
#include "app/views/SchemaLayouter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace Script {

namespace {

// Clearance between a corridor's outer lanes and the rows beside it.
constexpr double corridorPadding = 12;

int bandOfRank(const BandSplit& split, int rank)
{
    return int(std::upper_bound(split.begin(), split.end(), rank) - split.begin()) - 1;
}

// The split of ranks 0..maxRank that packs rows up to `budget` long, given
// the length of every layer and the spacing between layers.
BandSplit packRows(const std::vector<double>& layerLength, double spacing, double budget)
{
    BandSplit split{0};
    double length = layerLength.at(0);
    for (int r = 1; r < int(layerLength.size()); ++r) {
        if (length + spacing + layerLength[r] > budget + 1e-6) {
            split.push_back(r);
            length = layerLength[r];
        } else {
            length += spacing + layerLength[r];
        }
    }
    return split;
}

} // namespace

// Flow offsets of the children of ranks firstRank..lastRank, layer by layer
// from 0: a child starts past its predecessors and past every box of an
// earlier layer in its track across, so a short branch beside a long stage
// does not wait for the stage's end. A labelled link keeps the room for its
// label between its two ends. Returns the row's length along the flow.
double SchemaLayouter::flowOffsets(const LayerGraph& graph, const LayerPlan& plan, int firstRank,
                                   int lastRank, std::vector<double>& flowStart) const
{
    const int n = int(graph.kids.size());
    const auto inRow = [&](int c) { return plan.rank[c] >= firstRank && plan.rank[c] <= lastRank; };
    const auto crossSize = [&](int c) { return m_boxes[graph.kids[c]].preferred.cross; };
    const auto flowSize = [&](int c) { return m_boxes[graph.kids[c]].preferred.flow; };

    std::vector<std::vector<std::pair<int, double>>> roomFrom(n);
    for (const LocalLink& link : graph.links) {
        const double room = linkRoom(link.edge);
        if (room <= m_layerSpacing || plan.rank[link.source] == plan.rank[link.target] || !inRow(link.source)
            || !inRow(link.target))
            continue;
        const bool down = plan.rank[link.source] < plan.rank[link.target];
        roomFrom[down ? link.target : link.source].push_back({down ? link.source : link.target, room});
    }

    double flowEnd = 0;
    for (int r = firstRank; r <= lastRank; ++r) {
        for (int c : plan.layers[r]) {
            double at = plan.anchor[c] >= 0 ? flowStart[plan.anchor[c]] : 0;
            for (int p : graph.preds[c])
                if (inRow(p))
                    at = std::max(at, flowStart[p] + flowSize(p) + m_layerSpacing);
            for (const auto& [p, room] : roomFrom[c])
                at = std::max(at, flowStart[p] + flowSize(p) + room);
            for (int earlier = firstRank; earlier < r; ++earlier)
                for (int d : plan.layers[earlier])
                    if (plan.start[c] < plan.start[d] + crossSize(d) + m_boxSpacing
                        && plan.start[d] < plan.start[c] + crossSize(c) + m_boxSpacing)
                        at = std::max(at, flowStart[d] + flowSize(d) + m_layerSpacing);
            flowStart[c] = at;
            flowEnd = std::max(flowEnd, at + flowSize(c));
        }
    }
    return flowEnd;
}

// Cross room of one lane in a corridor: the line and, for a labelled link,
// its label (above the line when the rows run rightward, beside it when
// they run downward).
double SchemaLayouter::laneRoom(int edge) const
{
    const double label = labelWidth(m_schema.edges.at(edge).label);
    if (label <= 0)
        return 10;
    return m_rightward ? 22 : 5 + 6 + label + 6;
}

// Where the lane's line lies in its room.
double SchemaLayouter::laneLine(int edge) const
{
    return m_rightward && !m_schema.edges.at(edge).label.isEmpty() ? 17 : 5;
}

// The corridor after every row but the last: wide enough for a lane per
// link that crosses it into the next row (or back into this one).
std::vector<double> SchemaLayouter::bandGaps(const LayerGraph& graph, const LayerPlan& plan,
                                             const BandSplit& split) const
{
    std::vector<double> rooms(split.size() > 1 ? split.size() - 1 : 0, 0);
    for (const LocalLink& link : graph.links) {
        const int from = bandOfRank(split, plan.rank[link.source]);
        const int to = bandOfRank(split, plan.rank[link.target]);
        if (from != to)
            rooms[to > from ? to - 1 : to] += laneRoom(link.edge);
    }
    std::vector<double> gaps;
    for (double room : rooms)
        gaps.push_back(std::max(2 * m_boxSpacing, 2 * corridorPadding + room));
    return gaps;
}

// The length a row of the container may take: the page's, less the
// margins and the frames of the stages around it. 0 when rows are not
// wrapped.
double SchemaLayouter::rowBudget(int container) const
{
    if (m_options.pageWidth <= 0 || m_options.pageHeight <= 0)
        return 0;
    const double pageFlow = m_rightward ? m_options.pageWidth : m_options.pageHeight;
    return pageFlow - 2 * m_options.margin - depthOf(container) * (m_contentFlow + m_options.stagePadding);
}

// The length a row may take to move a child to its end: the page's at the
// smallest scale at which the cards still read.
double SchemaLayouter::moveBudget(int container) const
{
    const double budget = rowBudget(container);
    return budget <= 0 ? 0
                       : budget
            + (m_rightward ? m_options.pageWidth : m_options.pageHeight) * (1 / m_options.smallestScale - 1);
}

// The cross range of one row (its loops' room included) and its length,
// leaving out the child `without`.
RowExtent SchemaLayouter::measureRow(const LayerGraph& graph, const LayerPlan& plan, int firstRank,
                                     int lastRank, const std::vector<double>& flowStart, int without) const
{
    RowExtent row;
    for (int r = firstRank; r <= lastRank; ++r)
        for (int c : plan.layers[r]) {
            if (c == without)
                continue;
            const WorkBox& box = m_boxes[graph.kids[c]];
            row.low = std::min(row.low, plan.start[c]);
            row.high = std::max(row.high, plan.start[c] + box.preferred.cross + loopRoom(graph.kids[c]));
            row.length = std::max(row.length, flowStart[c] + box.preferred.flow);
        }
    return row;
}

// One row's extent with the flow offsets of its children, an outcome moved
// to its end where that helps (a budget of 0 moves nothing).
RowExtent SchemaLayouter::rowExtent(const LayerGraph& graph, const LayerPlan& plan, int firstRank,
                                    int lastRank, double budget, std::vector<double>& flowStart) const
{
    flowOffsets(graph, plan, firstRank, lastRank, flowStart);
    const RowExtent row = measureRow(graph, plan, firstRank, lastRank, flowStart, -1);
    return budget > 0 ? moveOutcome(graph, plan, firstRank, lastRank, budget, flowStart, row) : row;
}

// An outcome the row's flow does not touch (no link from it, none to it
// from the row) but a link from another row reaches, stacked across with
// others of its layer, goes after the rest of the row instead where that
// makes the row narrower across and the row's length stays within
// `budget`: an outcome reached from an earlier row sits at the end of this
// one.
RowExtent SchemaLayouter::moveOutcome(const LayerGraph& graph, const LayerPlan& plan, int firstRank,
                                      int lastRank, double budget, std::vector<double>& flowStart,
                                      const RowExtent& row) const
{
    const auto inRow = [&](int c) { return plan.rank[c] >= firstRank && plan.rank[c] <= lastRank; };
    std::vector<bool> linked(graph.kids.size(), false), reached(graph.kids.size(), false);
    for (const LocalLink& link : graph.links) {
        linked[link.source] = true;
        if (inRow(link.source) && inRow(link.target))
            linked[link.target] = true;
        else if (inRow(link.target))
            reached[link.target] = true;
    }
    for (int r = firstRank; r <= lastRank; ++r) {
        if (plan.layers[r].size() < 2)
            continue;
        for (int c : plan.layers[r]) {
            if (linked[c] || !reached[c])
                continue;
            const WorkBox& box = m_boxes[graph.kids[c]];
            RowExtent rest = measureRow(graph, plan, firstRank, lastRank, flowStart, c);
            const double length = rest.length + m_layerSpacing + box.preferred.flow;
            const double high = std::max(rest.high, rest.low + box.preferred.cross + loopRoom(graph.kids[c]));
            if (length > budget + 1e-6 || high - rest.low >= row.high - row.low - 0.5)
                continue;
            flowStart[c] = rest.length + m_layerSpacing;
            rest.high = high;
            rest.length = length;
            rest.moved.push_back({c, rest.low});
            return rest;
        }
    }
    return row;
}

// Content size (cross, flow) of the container's children split into rows.
Pair SchemaLayouter::splitSize(int container, const LayerGraph& graph, const LayerPlan& plan,
                               const BandSplit& split) const
{
    std::vector<double> flowStart(graph.kids.size(), 0);
    const std::vector<double> gaps = bandGaps(graph, plan, split);
    Pair size{0, 0};
    for (int b = 0; b < int(split.size()); ++b) {
        const int last = b + 1 < int(split.size()) ? split[b + 1] - 1 : plan.maxRank;
        const RowExtent row = rowExtent(graph, plan, split[b], last, moveBudget(container), flowStart);
        size.flow = std::max(size.flow, row.length);
        size.cross += row.high - row.low + (b < int(gaps.size()) ? gaps[b] : 0);
    }
    return size;
}

// The splits worth weighing: for every number of rows the most even ones,
// packed with the shortest row length that still gives that many, once
// filling the first rows and once the last.
std::vector<BandSplit> SchemaLayouter::candidateSplits(const LayerGraph& graph, const LayerPlan& plan) const
{
    std::vector<double> layerLength(plan.maxRank + 1, 0);
    for (int r = 0; r <= plan.maxRank; ++r)
        for (int c : plan.layers[r])
            layerLength[r] = std::max(layerLength[r], m_boxes[graph.kids[c]].preferred.flow);
    std::set<double> lengths;
    for (int i = 0; i <= plan.maxRank; ++i) {
        double length = -m_layerSpacing;
        for (int j = i; j <= plan.maxRank; ++j) {
            length += m_layerSpacing + layerLength[j];
            lengths.insert(length);
        }
    }
    std::vector<double> reversed(layerLength.rbegin(), layerLength.rend());
    std::map<int, BandSplit> fromFirst, fromLast;
    for (double length : lengths) {
        BandSplit split = packRows(layerLength, m_layerSpacing, length);
        fromFirst.emplace(int(split.size()), std::move(split));
        // The same packing from the last layer back, turned round.
        const BandSplit back = packRows(reversed, m_layerSpacing, length);
        BandSplit turned{0};
        for (int k = int(back.size()) - 1; k >= 1; --k)
            turned.push_back(plan.maxRank + 1 - back[k]);
        fromLast.emplace(int(turned.size()), std::move(turned));
    }
    std::vector<BandSplit> splits;
    for (const auto& [rows, split] : fromFirst) {
        splits.push_back(split);
        if (fromLast.at(rows) != split)
            splits.push_back(fromLast.at(rows));
    }
    return splits;
}

// How well a split serves: a stage's rows must keep within the page's
// length inside its frames, and then the stage is best narrow across (else
// short along); the top level's picture must fit the page whole, and then
// is best shown large.
BandChoice SchemaLayouter::weigh(int container, const LayerGraph& graph, const LayerPlan& plan,
                                 const BandSplit& split) const
{
    const Pair size = splitSize(container, graph, plan, split);
    BandChoice choice{false, int(split.size()), 0, split};
    if (container >= 0) {
        choice.fits = size.flow <= rowBudget(container) + 1e-6;
        choice.score = choice.fits ? -size.cross : -size.flow;
        return choice;
    }
    const double w = (m_rightward ? size.flow : size.cross) + 2 * m_options.margin;
    const double h = (m_rightward ? size.cross : size.flow) + 2 * m_options.margin;
    choice.score = std::min(m_options.pageWidth / w, m_options.pageHeight / h);
    choice.fits = choice.score >= 1;
    return choice;
}

// The split that fits with the fewest rows and the best score; where none
// fits, the best score with the fewest rows.
BandSplit SchemaLayouter::chooseBands(int container, const LayerGraph& graph, const LayerPlan& plan) const
{
    if (plan.maxRank == 0 || rowBudget(container) <= 0)
        return {0};
    const auto better = [](const BandChoice& a, const BandChoice& b) {
        if (a.fits != b.fits)
            return a.fits;
        if (a.fits && a.rows != b.rows)
            return a.rows < b.rows;
        if (std::abs(a.score - b.score) > 1e-9)
            return a.score > b.score;
        return a.rows < b.rows;
    };
    const std::vector<BandSplit> splits = candidateSplits(graph, plan);
    BandChoice best = weigh(container, graph, plan, splits.front());
    for (const BandSplit& split : splits) {
        const BandChoice choice = weigh(container, graph, plan, split);
        if (better(choice, best))
            best = choice;
    }
    return best.split;
}

// Local offsets of the children: each row from the flow's start, the rows
// one after the other across it. Keeps the rows' cross ranges for routing.
Pair SchemaLayouter::placeBands(int container, const LayerGraph& graph, const LayerPlan& plan,
                                const BandSplit& split)
{
    std::vector<double> flowStart(graph.kids.size(), 0);
    const std::vector<double> gaps = bandGaps(graph, plan, split);
    std::vector<Band>& bands = bandsOf(container);
    bands.clear();
    Pair size{0, 0};
    for (int b = 0; b < int(split.size()); ++b) {
        const int last = b + 1 < int(split.size()) ? split[b + 1] - 1 : plan.maxRank;
        const RowExtent row = rowExtent(graph, plan, split[b], last, moveBudget(container), flowStart);
        size.flow = std::max(size.flow, row.length);
        for (int r = split[b]; r <= last; ++r)
            for (int c : plan.layers[r]) {
                WorkBox& box = m_boxes[graph.kids[c]];
                box.local = {size.cross + plan.start[c] - row.low, flowStart[c]};
                box.band = b;
            }
        for (const auto& [c, cross] : row.moved)
            m_boxes[graph.kids[c]].local.cross = size.cross + cross - row.low;
        bands.push_back({size.cross, size.cross + row.high - row.low});
        size.cross += row.high - row.low + (b < int(gaps.size()) ? gaps[b] : 0);
    }
    return size;
}

} // namespace Script
