// Where a link's label reads: on its longest leg, or where a card or
// another link's line would cover it there, at the first spot along its
// legs that lies clear of them.
#include "app/views/SchemaLayouter.h"

#include <algorithm>
#include <cmath>

namespace Script {

namespace {

bool horizontalLeg(const QList<QPointF>& points, int i)
{
    const QPointF d = points.at(i + 1) - points.at(i);
    return std::abs(d.x()) > std::abs(d.y());
}

double legLength(const QList<QPointF>& points, int i)
{
    const QPointF d = points.at(i + 1) - points.at(i);
    return std::abs(d.x()) + std::abs(d.y());
}

// The anchor at `t` along a leg: 6 right of a vertical leg, 6 above a
// horizontal one.
QPointF anchorAt(const QList<QPointF>& points, int leg, double t)
{
    const QPointF p = points.at(leg);
    const QPointF q = points.at(leg + 1);
    const bool vertical = std::abs(q.x() - p.x()) < std::abs(q.y() - p.y());
    return p + (q - p) * t + (vertical ? QPointF(6, 4) : QPointF(0, -6));
}

// The box of the label's text: from 11 above its baseline to 3 below.
QRectF textBox(const QPointF& anchor, bool start, double width)
{
    return QRectF(start ? anchor.x() : anchor.x() - width / 2, anchor.y() - 11, width, 14);
}

} // namespace

bool SchemaLayouter::clearOfCards(const QRectF& box) const
{
    for (const QRectF& card : m_cardRects)
        if (card.adjusted(1, 1, -1, -1).intersects(box))
            return false;
    return true;
}

bool SchemaLayouter::clearOfLines(const QRectF& box, int edge, const std::vector<LineLeg>& lines)
{
    for (const LineLeg& line : lines)
        if (line.edge != edge && line.box.intersects(box))
            return false;
    return true;
}

// The label of a route: on the middle of its longest leg (rightward, of its
// longest horizontal leg), or, where a card would hide it there, at the
// first spot along the legs, longest first, where it lies clear of every
// card. Centred above a horizontal leg, starting beside a vertical one.
// A spot crossed by another link's line is passed over while a spot clear
// of lines and cards exists. False when the label has no spot clear of the
// cards (it then stays in the middle).
bool SchemaLayouter::placeLabel(SchemaLayout::Route& route, double width,
                                const std::vector<LineLeg>& lines) const
{
    const QList<QPointF>& points = route.points;
    bool anyHorizontal = false;
    std::vector<int> legs;
    for (int i = 0; i + 1 < points.size(); ++i) {
        anyHorizontal = anyHorizontal || horizontalLeg(points, i);
        legs.push_back(i);
    }
    // Longest first, the first of equals first; rightward the horizontal legs
    // before the vertical ones.
    std::stable_sort(legs.begin(), legs.end(), [&](int a, int b) {
        const bool ha = m_rightward && anyHorizontal && horizontalLeg(points, a);
        const bool hb = m_rightward && anyHorizontal && horizontalLeg(points, b);
        if (ha != hb)
            return ha;
        return legLength(points, a) > legLength(points, b);
    });

    const int first = legs.front();
    route.label = anchorAt(points, first, 0.5);
    route.labelStart = !horizontalLeg(points, first);
    if (width <= 0)
        return true;
    const QRectF middle = textBox(route.label, route.labelStart, width);
    const bool middleClear = clearOfCards(middle);
    if (middleClear && clearOfLines(middle, route.edge, lines))
        return true;
    if (!lines.empty() && findClearSpot(route, legs, width, lines))
        return true;
    return middleClear || findClearSpot(route, legs, width, {});
}

// Steps of 8 out from the middle of each leg, both ways, until the label
// lies clear of the cards and of `lines`. Along a horizontal leg the text stays over the
// leg; beside a vertical one its line stays within the leg.
bool SchemaLayouter::findClearSpot(SchemaLayout::Route& route, const std::vector<int>& legs, double width,
                                   const std::vector<LineLeg>& lines) const
{
    const QList<QPointF>& points = route.points;
    for (int leg : legs) {
        const bool vertical = !horizontalLeg(points, leg);
        const double length = legLength(points, leg);
        const double half = vertical ? 7 : width / 2 + 4;
        if (length < 2 * half)
            continue;
        constexpr double step = 8;
        for (int k = 0; k * step <= length / 2 - half; ++k) {
            for (const int sign : {1, -1}) {
                const QPointF anchor = anchorAt(points, leg, 0.5 + sign * k * step / length);
                const QRectF box = textBox(anchor, vertical, width);
                if (clearOfCards(box) && clearOfLines(box, route.edge, lines)) {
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

} // namespace Script
