/*
 * Lays the state of a run over the maps stored for the method's schema. Node and edge rows start
 * as converted copies of those maps and then get their run fields, while the strip builds smaller
 * maps from the same nodes. All three builders take the active node from activeOf, so they agree
 * on it, and all keep the schema's order.
 */
#include "app/views/ScriptedViews.h"

#include "app/views/RunState.h"
#include "app/views/ScriptedMessages.h"
#include "app/views/ViewMessages.h"

// Diagram and strip rows of a scripted run: the schema's own rows with the
// run's phase, selection, badges and the link it is passing along.
namespace Views {

namespace {

// Active is tested before the visit count, so a node the run has come back to shows as active, not
// done. The empty check keeps a node without an id from matching once the run is over.
QString phaseOf(const QString& id, const QString& active, const QHash<QString, int>& visits)
{
    if (!active.isEmpty() && id == active)
        return QStringLiteral("active");
    return visits.value(id) > 0 ? QStringLiteral("done") : QStringLiteral("idle");
}

// The active node, or empty when the run is over.
QString activeOf(const Context& ctx)
{
    return RunState::isFinished(ctx) ? QString() : RunState::activeNode(ctx);
}

// The node the run came from into the working step.
QString previousNode(const Sessions::Session& s)
{
    // Stops at index 1 because the first step has no predecessor. With steps A, B and a working C
    // it gives B.
    for (qsizetype i = s.live.size() - 1; i >= 1; --i) {
        if (s.live.at(i).working)
            return s.live.at(i - 1).node;
    }
    return {};
}

} // namespace

QList<NodeRow> ScriptedViews::nodes(const Context& ctx) const
{
    const QString active = activeOf(ctx);
    const QString selected = RunState::detailNode(ctx);
    const QHash<QString, int> visits = RunState::visits(ctx);
    const QHash<QString, QString> badges = RunState::badges(ctx);
    const bool asking = !ctx.session.ask.isEmpty();

    QList<NodeRow> rows;
    const QList<QVariantMap>& schema = method(ctx.session).nodes;
    rows.reserve(schema.size());
    for (const QVariantMap& node : schema) {
        NodeRow& row = rows.emplace_back(RowRoles::fromMap<NodeRow>(node));
        const bool isActive = !active.isEmpty() && row.nodeId == active;
        row.phase = phaseOf(row.nodeId, active, visits);
        row.selected = row.nodeId == selected;
        row.badge = !isActive ? badges.value(row.nodeId)
            : asking          ? ScriptedMessages::badgeWaiting
                              : ViewMessages::working;
    }
    return rows;
}

QList<EdgeRow> ScriptedViews::edges(const Context& ctx) const
{
    const QString active = activeOf(ctx);
    const QString previous = previousNode(ctx.session);

    QList<EdgeRow> rows;
    const QList<QVariantMap>& schema = method(ctx.session).edges;
    rows.reserve(schema.size());
    for (const QVariantMap& edge : schema) {
        EdgeRow& row = rows.emplace_back(RowRoles::fromMap<EdgeRow>(edge));
        // With the run gone from A to B, the links A to B and B to B are hot, while C to B stays
        // plain.
        row.hot = !active.isEmpty() && row.to == active
            && ((!previous.isEmpty() && row.from == previous) || row.from == active);
    }
    return rows;
}

QList<QVariantMap> ScriptedViews::strip(const Context& ctx) const
{
    const QString active = activeOf(ctx);
    const QHash<QString, int> visits = RunState::visits(ctx);

    QList<QVariantMap> rows;
    for (const QVariantMap& node : method(ctx.session).nodes) {
        const QString role = node.value("role").toString();
        if (role == u"human" || role == u"data")
            continue;
        const QString id = node.value("nodeId").toString();
        rows.append({{"nodeId", id},
                     {"title", node.value("title").toString()},
                     {"icon", node.value("icon").toString()},
                     {"phase", phaseOf(id, active, visits)},
                     {"last", false}});
    }
    // Which row closes the strip is known only after the skipped roles have dropped out.
    if (!rows.isEmpty())
        rows.last().insert(QStringLiteral("last"), true);
    return rows;
}

} // namespace Views
