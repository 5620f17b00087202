/*
 * Turns a session's scenario into the rows a method diagram draws: cards carrying the run's phase,
 * selection and badge, and arrows with a path, a label position and a head angle. A scripted
 * session is handed to ctx.scripted, or gives no rows when that is null. Otherwise nodes() asks
 * RunState for the working node, visits and badges, while edges() maps node ids to boxes and takes
 * each edge through anchorPoint() and then route(). Both blank the working node once the run is
 * finished, so no card stays active and no arrow hot.
 */
#include "app/views/DiagramRows.h"

#include "app/views/RunState.h"
#include "app/views/ViewMessages.h"

#include <QHash>
#include <QPointF>
#include <QRectF>

#include <cmath>

namespace DiagramRows {

namespace {

// The frame drawn around the asynchronous workers; edges may end on it.
const QRectF workerFrame(200, 140, 940, 410);
constexpr double degreesPerRadian = 57.29577951308232;

// Where an edge meets a box. horizontal is true on the left and right sides, where the line has to
// run level; route() picks its shape from the flags of both ends.
struct Anchor {
    QPointF point;
    bool horizontal = false;
};

// "r", "l", "t" or "b", optionally ":" and the fraction along that side.
Anchor anchorPoint(const QRectF& box, const QString& side)
{
    // On the worker frame "r:0.25" gives x = 200 + 940 = 1140 and y = 140 + 410 * 0.25 = 242.5.
    // Without a colon the anchor is the middle of the side; an unreadable fraction puts it at the
    // side's start.
    const qsizetype colon = side.indexOf(u':');
    const QString letter = colon < 0 ? side : side.left(colon);
    double f = 0.5;
    if (colon >= 0) {
        bool ok = false;
        f = side.mid(colon + 1).toDouble(&ok);
        if (!ok)
            f = 0;
    }
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    if (letter == u"r")
        return {{x + w, y + h * f}, true};
    if (letter == u"l")
        return {{x, y + h * f}, true};
    if (letter == u"t")
        return {{x + w * f, y}, false};
    // Any other letter, and an empty side too, counts as the bottom.
    return {{x + w * f, y + h}, false};
}

// The room a label takes at the diagram's label size, as the schema layout
// counts it.
double labelWidth(const QString& label)
{
    return 8 + 6.4 * label.size();
}

QString num(double v)
{
    // QString::number() writes a decimal point whatever the locale, as SVG path data needs; a
    // comma would split one coordinate into two.
    return QString::number(v, 'f', 1);
}

// lastFrom is where the path's last segment begins. edges() measures the head's angle from it to
// the end point, so it must follow any change to the path's last corner.
struct Route {
    QString path;
    QPointF label;
    bool labelStart = false;
    QPointF lastFrom;
};

Route route(const Anchor& a, const Anchor& b)
{
    const double ax = a.point.x(), ay = a.point.y(), bx = b.point.x(), by = b.point.y();
    const double mx = (ax + bx) / 2, my = (ay + by) / 2;
    const auto line = [&] { return QStringLiteral("M%1 %2 L%3 %4").arg(num(ax), num(ay), num(bx), num(by)); };
    // Level at both ends: across to the middle, up or down, then across. (100, 50) to (200, 90)
    // gives "M100.0 50.0 H150.0 V90.0 H200.0" with lastFrom (150, 90), so the head points at 0
    // degrees. Below one unit of height difference a straight line avoids a tiny step.
    if (a.horizontal && b.horizontal) {
        if (std::abs(ay - by) < 1)
            return {line(), {mx, my}, false, {ax, ay}};
        return {QStringLiteral("M%1 %2 H%3 V%4 H%5").arg(num(ax), num(ay), num(mx), num(by), num(bx)),
                {mx, my},
                false,
                {mx, by}};
    }
    // One level and one upright end need a single corner, which serves as label point and lastFrom
    // alike.
    if (a.horizontal)
        return {QStringLiteral("M%1 %2 H%3 V%4").arg(num(ax), num(ay), num(bx), num(by)),
                {bx, ay},
                false,
                {bx, ay}};
    if (b.horizontal)
        return {QStringLiteral("M%1 %2 V%3 H%4").arg(num(ax), num(ay), num(by), num(bx)),
                {ax, by},
                false,
                {ax, by}};
    // A straight upright arrow would run through a centred label, so labelStart lets the text
    // begin beside it.
    if (std::abs(ax - bx) < 1)
        return {line(), {mx, my}, true, {ax, ay}};
    return {QStringLiteral("M%1 %2 V%3 H%4 V%5").arg(num(ax), num(ay), num(my), num(bx), num(by)),
            {mx, my},
            false,
            {bx, my}};
}

// The node whose step came just before the working one: its edge to the
// working node carries the hand-over.
QString handOverSource(const QList<Sessions::LiveEntry>& steps)
{
    // Stops at 1 because the first step has no predecessor; if that one is working, or none is,
    // the scientist is the source.
    for (qsizetype i = steps.size() - 1; i >= 1; --i) {
        if (steps.at(i).working)
            return steps.at(i - 1).node;
    }
    return QStringLiteral("scientist");
}

} // namespace

QList<NodeRow> nodes(const Views::Context& ctx)
{
    if (ctx.session.scripted)
        return ctx.scripted ? ctx.scripted->nodes(ctx) : QList<NodeRow>();
    const QString active = RunState::isFinished(ctx) ? QString() : RunState::activeNode(ctx);
    const QString selected = RunState::detailNode(ctx);
    const QHash<QString, int> visits = RunState::visits(ctx);
    const QHash<QString, QString> badges = RunState::badges(ctx);

    QList<NodeRow> rows;
    rows.reserve(ctx.scenario.nodes.size());
    for (const QVariantMap& node : ctx.scenario.nodes) {
        NodeRow& row = rows.emplace_back();
        row.nodeId = node.value("id").toString();
        // The empty test keeps a node without an id from matching the blank active of a finished
        // run.
        const bool isActive = !active.isEmpty() && row.nodeId == active;
        row.nx = node.value("x").toDouble();
        row.ny = node.value("y").toDouble();
        row.w = node.value("w").toDouble();
        row.h = node.value("h").toDouble();
        row.icon = node.value("icon").toString();
        row.title = node.value("title").toString();
        row.sub = node.value("sub").toString();
        row.lines = node.value("lines").toString();
        row.kind = node.value("kind", QStringLiteral("agent")).toString();
        row.tot = node.value("tot").toString();
        row.totOutline = node.value("totOutline").toBool();
        // Working goes before visited, so a node the run returns to is active again rather than
        // done.
        row.phase = isActive               ? QStringLiteral("active")
            : visits.value(row.nodeId) > 0 ? QStringLiteral("done")
                                           : QStringLiteral("idle");
        row.selected = row.nodeId == selected;
        row.badge = isActive ? ViewMessages::working : badges.value(row.nodeId);
    }
    return rows;
}

QList<EdgeRow> edges(const Views::Context& ctx)
{
    if (ctx.session.scripted)
        return ctx.scripted ? ctx.scripted->edges(ctx) : QList<EdgeRow>();
    QHash<QString, QRectF> boxes;
    // Lets an edge name the worker frame as its end just as it names a node.
    boxes.insert(QStringLiteral("frame"), workerFrame);
    for (const QVariantMap& node : ctx.scenario.nodes) {
        boxes.insert(node.value("id").toString(),
                     QRectF(node.value("x").toDouble(), node.value("y").toDouble(),
                            node.value("w").toDouble(), node.value("h").toDouble()));
    }
    const QString active = RunState::isFinished(ctx) ? QString() : RunState::activeNode(ctx);
    const QString source = handOverSource(RunState::stepsOf(ctx));

    QList<EdgeRow> rows;
    rows.reserve(ctx.scenario.edges.size());
    for (const QVariant& element : ctx.scenario.edges) {
        const QVariantMap edge = element.toMap();
        const QString a = edge.value("a").toString();
        const QString b = edge.value("b").toString();
        const Anchor from = anchorPoint(boxes.value(a), edge.value("sa").toString());
        const Anchor to = anchorPoint(boxes.value(b), edge.value("sb").toString());
        const Route r = route(from, to);
        const QPointF end = to.point;
        const double angle =
            std::atan2(end.y() - r.lastFrom.y(), end.x() - r.lastFrom.x()) * degreesPerRadian;
        // Lights the edge that comes from the previous step's node; the one from rank to evol
        // lights whenever evol works, whichever step came before.
        const bool hot = !active.isEmpty() && b == active && (a == source || (b == u"evol" && a == u"rank"));
        const QString label = edge.value("label").toString();
        double lx = r.label.x() + (r.labelStart ? 8 : 0);
        double ly = r.label.y() - 5;
        // A label longer than its short level arrow between two cards would
        // hide under them: it stands just above the cards, over the arrow.
        if (!label.isEmpty() && from.horizontal && to.horizontal && std::abs(from.point.y() - end.y()) < 1
            && std::abs(end.x() - from.point.x()) < labelWidth(label) + 16) {
            // A label of 10 characters takes 8 + 64 = 72 units, so on a level arrow shorter than
            // 88 it moves to 6 above the higher box's top.
            lx = r.label.x();
            ly = std::min(boxes.value(a).top(), boxes.value(b).top()) - 6;
        }
        // The values follow the order of EdgeRow's fields, so reordering those means reordering
        // these.
        rows.append({a, b, r.path, hot, edge.value("dashed").toBool(), label, lx, ly, r.labelStart, end.x(),
                     end.y(), angle});
    }
    return rows;
}

} // namespace DiagramRows
