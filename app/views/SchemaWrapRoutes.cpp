// Routes of the links from one row to another: out of the source towards
// the corridor between the rows, along a lane of its own there, and into
// the target from the corridor's side, clear of cards, stage titles and
// loops. A link back to an earlier row takes the corridor after that row.
#include "app/views/SchemaLayouter.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Script {

namespace {

// Lanes of one corridor are tried in every order up to this many links.
constexpr int orderedLanes = 5;

// Segments of two routes that cross or run over each other.
int tangles(const QList<Pair>& a, const QList<Pair>& b)
{
    int count = 0;
    for (int i = 0; i + 1 < a.size(); ++i) {
        for (int j = 0; j + 1 < b.size(); ++j) {
            const Pair& p = a.at(i);
            const Pair& q = a.at(i + 1);
            const Pair& u = b.at(j);
            const Pair& v = b.at(j + 1);
            const double pc0 = std::min(p.cross, q.cross), pc1 = std::max(p.cross, q.cross);
            const double pf0 = std::min(p.flow, q.flow), pf1 = std::max(p.flow, q.flow);
            const double uc0 = std::min(u.cross, v.cross), uc1 = std::max(u.cross, v.cross);
            const double uf0 = std::min(u.flow, v.flow), uf1 = std::max(u.flow, v.flow);
            const bool cross = pc0 < uc1 - 0.5 && uc0 < pc1 - 0.5 && pf0 - 0.5 < uf1 && uf0 - 0.5 < pf1;
            const bool flow = pf0 < uf1 - 0.5 && uf0 < pf1 - 0.5 && pc0 - 0.5 < uc1 && uc0 - 0.5 < pc1;
            count += cross || flow ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// Cards, stage titles and loops that a route between rows runs through.
int SchemaLayouter::wrapObstacles(const QList<Pair>& points, int a, int b) const
{
    int count = crossings(points, a, b);
    for (const Rect& r : m_keepClear)
        count += touches(points, r) ? 1 : 0;
    return count;
}

// The ways from the source to the target through the lane at `lane`,
// best first: from the source's side that faces the corridor into the
// target's side that faces it; out of the source's exit side or into the
// target's entry side, where a card, a title or a loop is in the way; the
// same with the ends moved along the sides; last around the row's end or
// its start.
QList<QList<Pair>> SchemaLayouter::wrapCandidates(const WrapEnds& ends, double lane) const
{
    const Rect& s = m_boxes[ends.source].rect;
    const Rect& t = m_boxes[ends.target].rect;
    const double sNear = ends.down ? s.ce() : s.cs;
    const double tNear = ends.down ? t.cs : t.ce();
    const double sf = ends.sourceNear;
    const double tf = ends.targetNear;
    const double sc = ends.sourceExit;
    const double tc = ends.targetEntry;
    // Lines along the flow's side gaps keep apart from those of the other
    // links of the corridor.
    const double apart = 4 * (ends.step % 3);
    const double out = s.fe() + 12 + apart;
    const double in = t.fs - 8 - apart;

    const auto nearToNear = [&](double from, double to) -> QList<Pair> {
        if (std::abs(from - to) < 0.5)
            return {{sNear, from}, {tNear, from}};
        return {{sNear, from}, {lane, from}, {lane, to}, {tNear, to}};
    };
    QList<QList<Pair>> candidates;
    candidates << nearToNear(sf, tf);
    candidates << QList<Pair>{{sNear, sf}, {lane, sf}, {lane, in}, {tc, in}, {tc, t.fs}};
    candidates << QList<Pair>{{sc, s.fe()}, {sc, out}, {lane, out}, {lane, tf}, {tNear, tf}};
    candidates << QList<Pair>{{sc, s.fe()}, {sc, out}, {lane, out}, {lane, in}, {tc, in}, {tc, t.fs}};
    for (const double ds : {0.0, -0.3, 0.3})
        for (const double dt : {0.0, -0.3, 0.3})
            if (ds != 0 || dt != 0)
                candidates << nearToNear(sf + ds * s.fz, tf + dt * t.fz);

    // Around everything of the container, past its end or before its start.
    double first = t.fs, last = s.fe();
    for (int kid : kidsOf(ends.container)) {
        first = std::min(first, m_boxes[kid].rect.fs);
        last = std::max(last, m_boxes[kid].rect.fe());
    }
    // Inside a stage, halfway between the cards and the frame.
    const Rect* frame = ends.container >= 0 ? &m_boxes[ends.container].rect : nullptr;
    const double around =
        frame ? std::max(insideFrame(last + 6 + apart, frame, true, true), last + 6) : last + 6 + apart;
    const double before =
        frame ? std::min(insideFrame(first - 6 - apart, frame, true, false), first - 6) : first - 6 - apart;
    candidates << QList<Pair>{{sc, s.fe()}, {sc, around}, {lane, around}, {lane, tf}, {tNear, tf}};
    candidates << QList<Pair>{{sNear, sf}, {lane, sf}, {lane, before}, {tc, before}, {tc, t.fs}};
    candidates << QList<Pair>{{sc, s.fe()},   {sc, around}, {lane, around},
                              {lane, before}, {tc, before}, {tc, t.fs}};
    return candidates;
}

// The first of the fewest obstacles; `cost` is their number.
QList<Pair> SchemaLayouter::bestWrap(const WrapEnds& ends, double lane, int& cost) const
{
    QList<Pair> best;
    cost = -1;
    for (const QList<Pair>& candidate : wrapCandidates(ends, lane)) {
        const int count = wrapObstacles(candidate, ends.source, ends.target);
        if (cost < 0 || count < cost) {
            best = candidate;
            cost = count;
        }
        if (cost == 0)
            break;
    }
    return best;
}

// The ends of the links between rows: which way each runs, and where it
// meets its cards, spread along the sides they share.
std::vector<WrapEnds> SchemaLayouter::wrapEnds(const std::vector<int>& links) const
{
    std::vector<WrapEnds> all;
    // (box, side) -> (index in `all`, is source end); sides: 0 cross start,
    // 1 cross end, 2 flow start, 3 flow end.
    std::map<std::pair<int, int>, std::vector<std::pair<int, bool>>> sides;
    for (int e : links) {
        WrapEnds ends;
        ends.link = e;
        ends.source = boxOf(m_schema.edges.at(e).from);
        ends.target = boxOf(m_schema.edges.at(e).to);
        const LinkRows rows = rowsOf(ends.source, ends.target);
        ends.container = rows.container;
        ends.down = rows.targetBand > rows.sourceBand;
        ends.corridor = ends.down ? rows.targetBand - 1 : rows.targetBand;
        const Rect& s = m_boxes[ends.source].rect;
        const Rect& t = m_boxes[ends.target].rect;
        ends.sourceNear = s.fc();
        ends.targetNear = t.fc();
        ends.sourceExit = s.cc();
        ends.targetEntry = t.cc();
        const int index = int(all.size());
        if (!m_boxes[ends.source].stage) {
            sides[{ends.source, ends.down ? 1 : 0}].push_back({index, true});
            sides[{ends.source, 3}].push_back({index, true});
        }
        if (!m_boxes[ends.target].stage) {
            sides[{ends.target, ends.down ? 0 : 1}].push_back({index, false});
            sides[{ends.target, 2}].push_back({index, false});
        }
        all.push_back(ends);
    }
    for (auto& [side, group] : sides)
        spreadWrapEnds(all, side, group);
    return all;
}

// Spreads the ends that meet one side of a card (0 cross start, 1 cross
// end, 2 flow start, 3 flow end) along it, ordered by where their other
// ends lie.
void SchemaLayouter::spreadWrapEnds(std::vector<WrapEnds>& all, std::pair<int, int> side,
                                    std::vector<std::pair<int, bool>>& group) const
{
    if (group.size() < 2)
        return;
    const bool alongFlow = side.second < 2;
    const auto farEnd = [&](const std::pair<int, bool>& end) {
        const WrapEnds& ends = all[end.first];
        const Rect& other = m_boxes[end.second ? ends.target : ends.source].rect;
        return alongFlow ? other.fc() : other.cc();
    };
    std::stable_sort(group.begin(), group.end(),
                     [&](const auto& x, const auto& y) { return farEnd(x) < farEnd(y); });
    const Rect& r = m_boxes[side.first].rect;
    const double length = alongFlow ? r.fz : r.cz;
    const double n = double(group.size());
    const double pitch = std::min((length - 48) / (n - 1), 24.0);
    for (int k = 0; k < int(group.size()); ++k) {
        const double port = (alongFlow ? r.fc() : r.cc()) + (k - (n - 1) / 2) * pitch;
        WrapEnds& ends = all[group[k].first];
        if (alongFlow)
            (group[k].second ? ends.sourceNear : ends.targetNear) = port;
        else
            (group[k].second ? ends.sourceExit : ends.targetEntry) = port;
    }
}

// Every corridor's links get a lane each, in the order that leaves the
// fewest obstacles and then the fewest crossings among them.
void SchemaLayouter::routeWraps(const std::vector<int>& links, std::vector<QList<Pair>>& routes) const
{
    std::map<std::pair<int, int>, std::vector<WrapEnds>> corridors;
    for (const WrapEnds& ends : wrapEnds(links))
        corridors[{ends.container, ends.corridor}].push_back(ends);
    for (auto& [key, group] : corridors) {
        for (int k = 0; k < int(group.size()); ++k)
            group[k].step = k;
        const std::vector<Band>& bands = bandsOf(key.first);
        const double from = bands.at(key.second).end;
        const double to = bands.at(key.second + 1).start;
        double total = 0;
        for (const WrapEnds& ends : group)
            total += laneRoom(ends.link);
        const double first = from + (to - from - total) / 2;

        std::vector<int> order(group.size());
        for (int k = 0; k < int(order.size()); ++k)
            order[k] = k;
        long bestScore = -1;
        do {
            std::vector<QList<Pair>> trial;
            long score = 0;
            double at = first;
            for (int k : order) {
                int cost = 0;
                trial.push_back(bestWrap(group[k], at + laneLine(group[k].link), cost));
                score += 1000L * cost;
                at += laneRoom(group[k].link);
            }
            for (int i = 0; i < int(trial.size()); ++i)
                for (int j = i + 1; j < int(trial.size()); ++j)
                    score += tangles(trial[i], trial[j]);
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                for (int k = 0; k < int(order.size()); ++k)
                    routes[group[order[k]].link] = trial[k];
            }
        } while (int(group.size()) <= orderedLanes && std::next_permutation(order.begin(), order.end()));
    }
}

} // namespace Script
