// Orthogonal routes of the links within a row: straight, bent once, around
// the cards in their way, beside each other or as a loop on one card. Links
// from one row to another are SchemaWrapRoutes.cpp's.
#include "app/views/SchemaLayouter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace Script {

namespace {

// The whole cross axis, for links that no one row holds.
constexpr Band everywhere{-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

// How a link's two boxes lie along the flow.
LinkClass classOf(const Rect& a, const Rect& b)
{
    if (b.fs >= a.fe() - 0.5)
        return LinkClass::Forward;
    if (a.fs >= b.fe() - 0.5)
        return LinkClass::Backward;
    return LinkClass::Beside;
}

} // namespace

// The container that holds both boxes most closely, and the rows there of
// the children that hold them.
LinkRows SchemaLayouter::rowsOf(int a, int b) const
{
    QSet<int> enclosing{-1};
    for (int c = m_boxes[a].parent; c >= 0; c = m_boxes[c].parent)
        enclosing.insert(c);
    int container = m_boxes[b].parent;
    while (container >= 0 && !enclosing.contains(container))
        container = m_boxes[container].parent;
    const int la = lift(a, container);
    const int lb = lift(b, container);
    if (la < 0 || lb < 0 || la == lb)
        return {};
    return {container, m_boxes[la].band, m_boxes[lb].band, true};
}

// The frame of the stage that holds both boxes, the innermost; null at the
// top level, or where one box holds the other.
const Rect* SchemaLayouter::frameAround(int a, int b) const
{
    const LinkRows rows = rowsOf(a, b);
    return rows.valid && rows.container >= 0 ? &m_boxes[rows.container].rect : nullptr;
}

// A line of a link inside a stage, at `at` past the cards (after them when
// `atEnd`), kept halfway between them and the frame at the most: out past
// the frame it would read as a link to the outside. Along the flow when
// `alongFlow`, else across it.
double SchemaLayouter::insideFrame(double at, const Rect* frame, bool alongFlow, bool atEnd) const
{
    if (!frame)
        return at;
    const double room = m_options.stagePadding / 2;
    return atEnd ? std::min(at, (alongFlow ? frame->fe() : frame->ce()) - room)
                 : std::max(at, (alongFlow ? frame->fs : frame->cs) + room);
}

Band SchemaLayouter::bandRange(int container, int band) const
{
    const std::vector<Band>& bands = bandsOf(container);
    if (band < 0 || band >= int(bands.size()))
        return everywhere;
    return bands[band];
}

bool touches(const QList<Pair>& points, const Rect& r)
{
    const double c0 = r.cs + 1, c1 = r.ce() - 1, f0 = r.fs + 1, f1 = r.fe() - 1;
    for (int i = 0; i + 1 < points.size(); ++i) {
        const Pair& p = points.at(i);
        const Pair& q = points.at(i + 1);
        const double sc0 = std::min(p.cross, q.cross) - 0.5, sc1 = std::max(p.cross, q.cross) + 0.5;
        const double sf0 = std::min(p.flow, q.flow) - 0.5, sf1 = std::max(p.flow, q.flow) + 0.5;
        if (sc0 < c1 && c0 < sc1 && sf0 < f1 && f0 < sf1)
            return true;
    }
    return false;
}

// The node boxes, other than a and b, that the polyline runs through.
int SchemaLayouter::crossings(const QList<Pair>& points, int a, int b) const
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
        if (lc - 0.5 < r.ce() - 1 && r.cs + 1 < hc + 0.5 && lf - 0.5 < r.fe() - 1 && r.fs + 1 < hf + 0.5)
            count += touches(points, r) ? 1 : 0;
    }
    return count;
}

// Ports of a forward route that may still move are lined up: both in the
// middle of the range the two boxes share across, else one on the other.
void SchemaLayouter::alignPorts(const Rect& u, const Rect& l, bool freeUpper, bool freeLower, double& pu,
                                double& pl) const
{
    constexpr double clearance = 14;
    const double lo = std::max(u.cs, l.cs) + clearance;
    const double hi = std::min(u.ce(), l.ce()) - clearance;
    if (freeUpper && freeLower && lo <= hi)
        pu = pl = (std::clamp(u.cc(), lo, hi) + std::clamp(l.cc(), lo, hi)) / 2;
    else if (freeLower && pu >= l.cs + clearance && pu <= l.ce() - clearance)
        pl = pu;
    else if (freeUpper && pl >= u.cs + clearance && pl <= u.ce() - clearance)
        pu = pl;
}

// Rightward a route that crosses no card is taken only where its label can
// show.
bool SchemaLayouter::labelShows(int link, const QList<Pair>& points) const
{
    const QString& label = m_schema.edges.at(link).label;
    if (!m_rightward || label.isEmpty())
        return true;
    SchemaLayout::Route probe;
    for (const Pair& p : points)
        probe.points.append(QPointF(p.flow, p.cross));
    return placeLabel(probe, labelWidth(label));
}

// The route of a link along the flow from the upper box to the lower one,
// both in one row: straight where the ports line up, else bent once, else
// around the cards in the way past the row's far side. A clear route whose
// label does not show is kept only if no later kind does better.
QList<Pair> SchemaLayouter::route(int upper, int lower, bool freeUpper, bool freeLower, double pu, double pl,
                                  int link, const Band& band, QSet<int>& detoured, int& detours) const
{
    const Rect& u = m_boxes[upper].rect;
    const Rect& l = m_boxes[lower].rect;
    alignPorts(u, l, freeUpper, freeLower, pu, pl);

    QList<Pair> clearRoute;
    if (std::abs(pu - pl) < 0.5) {
        const QList<Pair> straight{{pu, u.fe()}, {pu, l.fs}};
        if (crossings(straight, upper, lower) == 0) {
            if (labelShows(link, straight))
                return straight;
            clearRoute = straight;
        }
    }
    // A labelled link bends near one end, so that its other leg along the
    // flow is long enough for the label.
    const bool labelled = m_rightward && !m_schema.edges.at(link).label.isEmpty();
    const double d = std::min((l.fs - u.fe()) / 2, labelled ? 14.0 : m_layerSpacing / 2);
    const QList<Pair> early{{pu, u.fe()}, {pu, u.fe() + d}, {pl, u.fe() + d}, {pl, l.fs}};
    const QList<Pair> late{{pu, u.fe()}, {pu, l.fs - d}, {pl, l.fs - d}, {pl, l.fs}};
    const int earlyCount = crossings(early, upper, lower);
    const int lateCount = crossings(late, upper, lower);
    const QList<Pair>& bend = lateCount < earlyCount ? late : early;
    const int bendCount = std::min(earlyCount, lateCount);
    if (bendCount == 0) {
        if (labelShows(link, bend))
            return bend;
        if (clearRoute.isEmpty())
            clearRoute = bend;
    }

    const QList<Pair> detour = detourRoute(upper, lower, band, detours);
    const bool better = clearRoute.isEmpty()
        ? crossings(detour, upper, lower) < bendCount
        : crossings(detour, upper, lower) == 0 && labelShows(link, detour);
    if (!better)
        return clearRoute.isEmpty() ? bend : clearRoute;
    ++detours;
    detoured.insert(link);
    return detour;
}

// Around the cards between the two boxes, past the far side of this row's
// cards (the next row lies past the corridor); each detour of a pass a
// little further out.
QList<Pair> SchemaLayouter::detourRoute(int upper, int lower, const Band& band, int detours) const
{
    const Rect& u = m_boxes[upper].rect;
    const Rect& l = m_boxes[lower].rect;
    double far = std::max(u.ce(), l.ce());
    for (const Rect& r : m_nodeRects) {
        if (r.fs < l.fs && r.fe() > u.fe() && r.cs >= band.start - 0.5 && r.ce() <= band.end + 0.5)
            far = std::max(far, r.ce());
    }
    const double x =
        std::max(insideFrame(far + 20 + 9 * detours, frameAround(upper, lower), false, true), far + 6);
    return {{u.ce(), u.fc()}, {x, u.fc()}, {x, l.fc()}, {l.ce(), l.fc()}};
}

// Two boxes side by side along the flow: a straight line across between
// their facing sides (two links between them 16 apart), or, where a card is
// in the way, a hop over both.
QList<Pair> SchemaLayouter::besideRoute(int link, int a, int b) const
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

// A small loop on the far side of the card across the flow: right of it
// downward, below it rightward.
QList<Pair> SchemaLayouter::selfLoop(int box) const
{
    const Rect& r = m_boxes[box].rect;
    const double right = r.ce();
    const double mid = r.fc();
    return {{right, mid - 8}, {right + 22, mid - 8}, {right + 22, mid + 8}, {right, mid + 8}};
}

// Every link's boxes, how they lie, the row that holds it and the ports at
// the centres of its ends' sides.
std::vector<LinkPlan> SchemaLayouter::planLinks() const
{
    std::vector<LinkPlan> plans(m_schema.edges.size());
    for (int e = 0; e < int(plans.size()); ++e) {
        LinkPlan& plan = plans[e];
        const int a = boxOf(m_schema.edges.at(e).from);
        const int b = boxOf(m_schema.edges.at(e).to);
        if (a < 0 || b < 0)
            continue;
        plan.source = a;
        plan.target = b;
        const Rect& ra = m_boxes[a].rect;
        const Rect& rb = m_boxes[b].rect;
        plan.sourcePort = ra.cc();
        plan.targetPort = rb.cc();
        const LinkRows rows = a == b ? LinkRows{} : rowsOf(a, b);
        plan.band = rows.valid ? bandRange(rows.container, rows.sourceBand) : everywhere;
        if (a == b)
            plan.kind = LinkClass::SelfLoop;
        else if (rows.valid && rows.sourceBand != rows.targetBand)
            plan.kind = LinkClass::Wrap;
        else
            plan.kind = classOf(ra, rb);
    }
    return plans;
}

// The ends of forward and backward links that meet one side of a card are
// spread along it, ordered by where their other ends lie, and stay there.
void SchemaLayouter::sharePorts(std::vector<LinkPlan>& plans, const QSet<int>& leftOut) const
{
    // Ends per side of a node box: (box, exit side?) -> (link, is source end).
    std::map<std::pair<int, bool>, QList<std::pair<int, bool>>> sides;
    for (int e = 0; e < int(plans.size()); ++e) {
        const LinkPlan& plan = plans[e];
        if ((plan.kind != LinkClass::Forward && plan.kind != LinkClass::Backward) || leftOut.contains(e))
            continue;
        const bool forward = plan.kind == LinkClass::Forward;
        if (!m_boxes[plan.source].stage)
            sides[{plan.source, forward}].append({e, true});
        if (!m_boxes[plan.target].stage)
            sides[{plan.target, !forward}].append({e, false});
    }
    for (auto& [side, ends] : sides) {
        if (ends.size() < 2)
            continue;
        const auto farCentre = [&](const std::pair<int, bool>& end) {
            const LinkPlan& plan = plans[end.first];
            return m_boxes[end.second ? plan.target : plan.source].rect.cc();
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
            LinkPlan& plan = plans[ends.at(k).first];
            (ends.at(k).second ? plan.sourcePort : plan.targetPort) = port;
            (ends.at(k).second ? plan.sourceFree : plan.targetFree) = false;
        }
    }
}

// One routing pass: every link classified by how its boxes lie, the ends
// that share a side of a card spread along it, then each link routed.
std::vector<QList<Pair>> SchemaLayouter::routePass(const QSet<int>& leftOut, QSet<int>& detoured)
{
    std::vector<LinkPlan> plans = planLinks();
    sharePorts(plans, leftOut);
    std::vector<QList<Pair>> routes(plans.size());
    std::vector<int> wraps;
    int detours = 0;
    for (int e = 0; e < int(plans.size()); ++e) {
        const LinkPlan& p = plans[e];
        switch (p.kind) {
        case LinkClass::None:
            break;
        case LinkClass::SelfLoop:
            routes[e] = selfLoop(p.source);
            break;
        case LinkClass::Forward:
            routes[e] = route(p.source, p.target, p.sourceFree, p.targetFree, p.sourcePort, p.targetPort, e,
                              p.band, detoured, detours);
            break;
        case LinkClass::Backward:
            routes[e] = route(p.target, p.source, p.targetFree, p.sourceFree, p.targetPort, p.sourcePort, e,
                              p.band, detoured, detours);
            std::reverse(routes[e].begin(), routes[e].end());
            break;
        case LinkClass::Beside:
            routes[e] = besideRoute(e, p.source, p.target);
            break;
        case LinkClass::Wrap:
            wraps.push_back(e);
            break;
        }
    }
    routeWraps(wraps, routes);
    return routes;
}

} // namespace Script
