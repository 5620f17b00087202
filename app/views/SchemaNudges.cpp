// Legs of the routed links that would read wrong are moved a little: a leg
// along a card's side or a stage's frame reads as that border, a leg through
// a stage's title hides it, and two links side by side closer than a few
// pixels, or on one line end to end, read as one. A bend moves across
// itself; a first or last leg moves with its end along the card's side.
#include "app/views/SchemaLayouter.h"

#include <algorithm>
#include <cmath>

namespace Script {

namespace {

// Closer than this a line reads as the border or the line beside it, over
// a stretch longer than `stretch`; two links on one line closer end to end
// than `endToEnd`, with no card between, read as one.
constexpr double nearLine = 8;
constexpr double stretch = 6;
constexpr double endToEnd = 40;
// An end that moves along its card's side stays this far from its corners;
// a leg next to a moved one stays at least `shortest` long (no jogs).
constexpr double cornerRoom = 12;
constexpr double shortest = 10;
// How far a leg is moved, either way, nearest first.
constexpr double moves[] = {8, 12, 16, 24, 32, 48, 64, 80};
constexpr int rounds = 5;
// Moves of two legs at once are tried for schemas of up to this many links
// (a built-in method has at most 31): their cost grows with the square of
// the links, and a large schema would take long to lay out.
constexpr int pairedUpTo = 40;

Leg legOf(const QList<Pair>& points, int k)
{
    const Pair& p = points.at(k);
    const Pair& q = points.at(k + 1);
    if (std::abs(p.cross - q.cross) < 1e-9)
        return {true, p.cross, std::min(p.flow, q.flow), std::max(p.flow, q.flow)};
    return {false, p.flow, std::min(p.cross, q.cross), std::max(p.cross, q.cross)};
}

double overlapOf(double a0, double a1, double b0, double b1)
{
    return std::min(a1, b1) - std::max(a0, b0);
}

// Sides of `r` that the leg runs along.
int hugs(const Leg& leg, const Rect& r)
{
    if (leg.length() < 1)
        return 0;
    const double along = leg.alongFlow ? overlapOf(leg.low, leg.high, r.fs, r.fe())
                                       : overlapOf(leg.low, leg.high, r.cs, r.ce());
    if (along <= stretch)
        return 0;
    const double low = leg.alongFlow ? r.cs : r.fs;
    const double high = leg.alongFlow ? r.ce() : r.fe();
    return (std::abs(leg.at - low) < nearLine ? 1 : 0) + (std::abs(leg.at - high) < nearLine ? 1 : 0);
}

// Whether the two legs run beside each other, or on one line end to end
// with nothing of `boxes` between them.
bool crowds(const Leg& a, const Leg& b, const std::vector<Rect>& boxes)
{
    if (a.alongFlow != b.alongFlow || a.length() < 1 || b.length() < 1 || std::abs(a.at - b.at) >= nearLine)
        return false;
    const double along = overlapOf(a.low, a.high, b.low, b.high);
    if (along > stretch)
        return true;
    if (std::abs(a.at - b.at) >= 2 || along <= -endToEnd)
        return false;
    // The gap between their ends: a card across it keeps them apart.
    const double from = std::min(a.high, b.high);
    const double to = std::max(a.low, b.low);
    for (const Rect& r : boxes) {
        const double low = a.alongFlow ? r.fs : r.cs;
        const double high = a.alongFlow ? r.fe() : r.ce();
        const double side0 = a.alongFlow ? r.cs : r.fs;
        const double side1 = a.alongFlow ? r.ce() : r.fe();
        if (low <= from + 1 && high >= to - 1 && a.at > side0 && a.at < side1)
            return false;
    }
    return true;
}

// The coordinate a leg moves along: cross for a leg along the flow.
double& across(Pair& p, bool alongFlow)
{
    return alongFlow ? p.cross : p.flow;
}

double acrossOf(const Pair& p, bool alongFlow)
{
    return alongFlow ? p.cross : p.flow;
}

bool inside(const Pair& p, const Rect& r)
{
    return p.cross > r.cs && p.cross < r.ce() && p.flow > r.fs && p.flow < r.fe();
}

bool overlapping(const Rect& a, const Rect& b)
{
    return a.cs < b.ce() && b.cs < a.ce() && a.fs < b.fe() && b.fs < a.fe();
}

// The box around a polyline, grown by `room` on every side.
Rect boundsOf(const QList<Pair>& points, double room)
{
    double c0 = points.first().cross, c1 = c0, f0 = points.first().flow, f1 = f0;
    for (const Pair& p : points) {
        c0 = std::min(c0, p.cross);
        c1 = std::max(c1, p.cross);
        f0 = std::min(f0, p.flow);
        f1 = std::max(f1, p.flow);
    }
    return {c0 - room, f0 - room, c1 - c0 + 2 * room, f1 - f0 + 2 * room};
}

} // namespace

// Where the label of a route would first go (its text's box, in cross and
// flow), as the labels are placed once the routes are final; no size for a
// route without a label, and for one that no spot clear of the cards holds.
Rect SchemaLayouter::labelSpot(int edge, const QList<Pair>& points, bool* shows) const
{
    const double width = labelWidth(m_schema.edges.at(edge).label);
    *shows = true;
    if (width <= 0 || points.size() < 2)
        return {};
    SchemaLayout::Route probe;
    probe.edge = edge;
    for (const Pair& p : points)
        probe.points.append(m_rightward ? QPointF(p.flow, p.cross) : QPointF(p.cross, p.flow));
    *shows = placeLabel(probe, width);
    const QRectF box(probe.labelStart ? probe.label.x() : probe.label.x() - width / 2, probe.label.y() - 11,
                     width, 14);
    return m_rightward ? Rect{box.top(), box.left(), box.height(), box.width()}
                       : Rect{box.left(), box.top(), box.width(), box.height()};
}

bool SchemaLayouter::labelHidden(int edge, const QList<Pair>& points) const
{
    if (m_schema.edges.at(edge).label.isEmpty())
        return false;
    bool shows = true;
    labelSpot(edge, points, &shows);
    return !shows;
}

// How badly a route reads among the others: cards it runs through weigh
// most, then stage titles and card loops, then borders it runs along and
// links it runs beside, less the spot where another link's label would go
// (it may still find another). Stage frames it crosses count apart: a
// route that can keep inside its stage does, but a crossing alone is no
// reason to move. `faulty`, when given, gets the legs that read wrong.
SchemaLayouter::Faults SchemaLayouter::routeFaults(const QList<Pair>& points, int edge, const Nudging& all,
                                                   int source, int target, std::vector<int>* faulty) const
{
    Faults f;
    // Only what lies near the route can be in its way, or run along it or
    // beside it.
    const Rect near = boundsOf(points, nearLine + endToEnd);
    std::vector<const WorkBox*> nearBoxes;
    for (const WorkBox& box : m_boxes) {
        if (!overlapping(near, box.rect))
            continue;
        nearBoxes.push_back(&box);
        // Cards run through, its own two included.
        if (!box.stage && touches(points, box.rect))
            ++f.cards;
    }
    std::vector<const Rect*> nearClear;
    for (const std::vector<Rect>* rects : {&m_keepClear, &m_titles})
        for (const Rect& r : *rects)
            if (overlapping(near, r))
                nearClear.push_back(&r);
    std::vector<int> nearLabels;
    for (int other = 0; other < int(all.labels.size()); ++other)
        if (other != edge && all.labels[other].cz > 0 && overlapping(near, all.labels[other]))
            nearLabels.push_back(other);
    for (int k = 0; k + 1 < points.size(); ++k) {
        const QList<Pair> piece{points[k], points[k + 1]};
        const Leg leg = legOf(points, k);
        int wrong = 0;
        for (const Rect* r : nearClear)
            wrong += touches(piece, *r) ? 100 : 0;
        for (const int other : nearLabels)
            wrong += touches(piece, all.labels[other]) ? 2 : 0;
        // The legs of other links on nearly the same line.
        const std::vector<LineAt>& lines = all.lines[leg.alongFlow ? 1 : 0];
        auto it = std::lower_bound(lines.begin(), lines.end(), leg.at - nearLine,
                                   [](const LineAt& line, double at) { return line.leg.at < at; });
        for (; it != lines.end() && it->leg.at < leg.at + nearLine; ++it)
            if (it->route != edge)
                wrong += crowds(leg, it->leg, m_nodeRects) ? 3 : 0;
        for (const WorkBox* box : nearBoxes) {
            wrong += 3 * hugs(leg, box->rect);
            if (box->stage && inside(points[k], box->rect) != inside(points[k + 1], box->rect))
                ++f.frames;
        }
        f.clear += wrong / 100;
        f.reads += wrong % 100;
        if (faulty && wrong > 0)
            faulty->push_back(k);
    }
    return f;
}

// The route with leg k moved across itself by `delta`; empty where that
// would turn a neighbouring leg round, move an end off its card's side or
// go far out past the top or the left.
QList<Pair> SchemaLayouter::movedLeg(const QList<Pair>& points, int k, double delta, int source,
                                     int target) const
{
    const Leg leg = legOf(points, k);
    QList<Pair> out = points;
    across(out[k], leg.alongFlow) += delta;
    across(out[k + 1], leg.alongFlow) += delta;
    const int last = int(points.size()) - 1;
    const auto staysOnSide = [&](const Pair& end, int box) {
        const Rect& r = m_boxes[box].rect;
        const double low = leg.alongFlow ? r.cs : r.fs;
        const double high = leg.alongFlow ? r.ce() : r.fe();
        const double at = leg.alongFlow ? end.cross : end.flow;
        return at >= low + cornerRoom && at <= high - cornerRoom;
    };
    if ((k == 0 && !staysOnSide(out[0], source)) || (k + 1 == last && !staysOnSide(out[last], target)))
        return {};
    // A neighbouring leg keeps its direction and some length.
    const auto keeps = [&](int from, int to) {
        const double before = acrossOf(points[to], leg.alongFlow) - acrossOf(points[from], leg.alongFlow);
        const double after = acrossOf(out[to], leg.alongFlow) - acrossOf(out[from], leg.alongFlow);
        return before * after > 0 && std::abs(after) >= shortest;
    };
    if ((k > 0 && !keeps(k - 1, k)) || (k + 1 < last && !keeps(k + 1, k + 2)))
        return {};
    // Out past the top or the left the picture makes room (shiftInside), but
    // only so far; a link inside a stage stays inside its frame.
    const Rect* frame = frameAround(source, target);
    for (const Pair& p : {out[k], out[k + 1]}) {
        if (p.cross < -m_options.margin || p.flow < -m_options.margin)
            return {};
        if (frame
            && (p.cross < frame->cs || p.cross > frame->ce() || p.flow < frame->fs || p.flow > frame->fe()))
            return {};
    }
    return out;
}

// The legs of route `e`, by the line they lie on, in place of those it had.
void SchemaLayouter::noteLines(Nudging& all, int e) const
{
    for (std::vector<LineAt>& lines : all.lines)
        lines.erase(
            std::remove_if(lines.begin(), lines.end(), [e](const LineAt& line) { return line.route == e; }),
            lines.end());
    for (int k = 0; k + 1 < all.routes[e].size(); ++k) {
        const Leg leg = legOf(all.routes[e], k);
        std::vector<LineAt>& lines = all.lines[leg.alongFlow ? 1 : 0];
        const auto at =
            std::upper_bound(lines.begin(), lines.end(), leg.at,
                             [](double value, const LineAt& line) { return value < line.leg.at; });
        lines.insert(at, {leg, e});
    }
}

void SchemaLayouter::nudgeApart(std::vector<QList<Pair>>& routes) const
{
    Nudging all{routes, {}, {}};
    bool shows = true;
    for (int e = 0; e < int(routes.size()); ++e) {
        all.labels.push_back(labelSpot(e, routes[e], &shows));
        noteLines(all, e);
    }
    for (int round = 0; round < rounds; ++round) {
        bool changed = false;
        for (int e = 0; e < int(routes.size()); ++e) {
            QList<Pair>& points = routes[e];
            const int source = boxOf(m_schema.edges.at(e).from);
            const int target = boxOf(m_schema.edges.at(e).to);
            if (points.size() < 2 || source < 0 || target < 0 || source == target)
                continue;
            // A box linked to its own enclosing stage is joined centre to centre.
            if (overlapping(m_boxes[source].rect, m_boxes[target].rect))
                continue;
            // The best single move of a leg that reads wrong (of any leg
            // where the label hides), the nearest of equals.
            std::vector<int> legs;
            const Faults faults = routeFaults(points, e, all, source, target, &legs);
            if (faults.clear + faults.reads == 0)
                continue;
            if (legs.empty())
                for (int k = 0; k + 1 < points.size(); ++k)
                    legs.push_back(k);
            // Better moves, nearest first among equals, until one leaves
            // nothing wrong; where none does, a move that takes a
            // neighbouring leg along a little too. The best that keeps its
            // own label in sight is made.
            std::vector<std::pair<int, QList<Pair>>> better;
            bool clean = false;
            const auto consider = [&](const QList<Pair>& moved) {
                if (moved.isEmpty())
                    return;
                const Faults now = routeFaults(moved, e, all, source, target);
                if (now.total() < faults.total() && now.cards <= faults.cards) {
                    better.push_back({now.total(), moved});
                    clean = clean || now.clear + now.reads == 0;
                }
            };
            for (const double distance : moves) {
                for (const double delta : {distance, -distance})
                    for (const int k : legs)
                        consider(movedLeg(points, k, delta, source, target));
                if (clean)
                    break;
            }
            if (!clean && int(routes.size()) <= pairedUpTo) {
                for (const double distance : moves) {
                    for (const double delta : {distance, -distance}) {
                        for (const int k : legs) {
                            const QList<Pair> moved = movedLeg(points, k, delta, source, target);
                            if (moved.isEmpty())
                                continue;
                            for (const int next : {k - 1, k + 1}) {
                                if (next < 0 || next + 1 >= moved.size())
                                    continue;
                                for (const double step : {8.0, -8.0, 12.0, -12.0, 16.0, -16.0})
                                    consider(movedLeg(moved, next, step, source, target));
                            }
                        }
                    }
                }
            }
            std::stable_sort(better.begin(), better.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            const bool hidden = labelHidden(e, points);
            QList<Pair> chosen;
            for (const auto& [total, moved] : better) {
                if (hidden || !labelHidden(e, moved)) {
                    chosen = moved;
                    break;
                }
            }
            if (!chosen.isEmpty()) {
                points = chosen;
                all.labels[e] = labelSpot(e, points, &shows);
                noteLines(all, e);
                changed = true;
            }
        }
        if (!changed)
            return;
    }
}

} // namespace Script
