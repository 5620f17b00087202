/*
 * Answers what state a session's run is in, how far it has got and which node matters now, from
 * the session and scenario in the context. A demo is read from its step index against the
 * scenario's steps, any other session from its run status and live entries. Scripted sessions take
 * their nodes from the method's description instead of the scenario. The list from stepsOf feeds
 * the present step, the visit counts and the badges, while activeNode decides both which node is
 * marked active and which one the detail panel falls back to.
 */
#include "app/views/RunState.h"

#include "app/sessions/EarlierRun.h"
#include "app/views/ViewMessages.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace Views {

const MethodInfo& methodOf(const Context& ctx)
{
    // Static because it is returned by reference and has to outlive the call.
    static const MethodInfo none;
    return ctx.scripted ? ctx.scripted->method(ctx.session) : none;
}

} // namespace Views

namespace RunState {

namespace {

// The demo's clock: its first step is shown at 10:12, each next one 2 minutes later.
constexpr int demoFirstMinute = 10 * 60 + 12;
constexpr int demoMinutesPerStep = 2;

int demoSteps(const Views::Context& ctx)
{
    // Signed, so that the last index, one less than this, is -1 for an empty scenario instead of
    // wrapping round.
    return int(ctx.scenario.steps.size());
}

// False for a session with nothing to confirm, which therefore never waits.
bool anyUnconfirmed(const Sessions::Session& s)
{
    for (auto it = s.confirmed.cbegin(); it != s.confirmed.cend(); ++it) {
        if (!it.value().toBool())
            return true;
    }
    return false;
}

bool notStarted(const Sessions::Session& s)
{
    // A demo counts as not started while it stands on step 0, even if it is already playing.
    return s.demo ? s.step == 0 : s.runStatus == RunStatus::Idle;
}

struct Shown {
    State state;
    QString label;
};

// The one place a run status gets its state and its label on screen. A stopped
// run reads as paused, since it can be resumed, but is labelled "Спряно".
Shown shown(RunStatus status)
{
    switch (status) {
    case RunStatus::Idle:
        // Leaves the switch for the queued result below, which also serves a value outside the
        // enum.
        break;
    case RunStatus::Running:
        return {State::Running, ViewMessages::labelRunning};
    case RunStatus::Paused:
        return {State::Paused, ViewMessages::labelPaused};
    case RunStatus::Stopped:
        return {State::Paused, ViewMessages::labelStopped};
    case RunStatus::Error:
        return {State::Error, ViewMessages::labelError};
    case RunStatus::Review:
        return {State::Review, ViewMessages::labelReview};
    }
    return {State::Queued, ViewMessages::labelQueued};
}

} // namespace

QList<Sessions::LiveEntry> stepsOf(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    if (!s.demo)
        return EarlierRun::shownSteps(s);
    const int n = demoSteps(ctx);
    // Clamped to the last step: with 5 steps, a step of 7 still lists entries 0 to 4. A negative
    // step or an empty scenario gives a negative index and so an empty list.
    const int last = std::min(s.step, n - 1);
    QList<Sessions::LiveEntry> out;
    if (last < 0)
        return out;
    out.reserve(last + 1);
    for (int i = 0; i <= last; ++i) {
        // A copy, so that the time and metrics added here do not pile up in the scenario from call
        // to call.
        Sessions::LiveEntry entry = ctx.scenario.steps.at(i);
        entry.time = timeAt(ctx, i);
        // The final step has nothing after it and shows as done. With 5 steps, step 2 lists
        // entries 0 to 2 with only the last at work; at step 4 none is.
        entry.working = i == s.step && i != n - 1;
        const QJsonArray extra = ctx.scenario.details.value(entry.node).toObject().value("metrics").toArray();
        for (const QJsonValue& metric : extra)
            entry.metrics.append(metric.toObject().toVariantMap());
        out.append(entry);
    }
    return out;
}

std::optional<Sessions::LiveEntry> stepNow(const Views::Context& ctx)
{
    const QList<Sessions::LiveEntry> steps = stepsOf(ctx);
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        if (it->working)
            return *it;
    }
    if (steps.isEmpty())
        return std::nullopt;
    return steps.last();
}

bool isFinished(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    return s.demo ? s.step == demoSteps(ctx) - 1 : s.runStatus == RunStatus::Review;
}

QString timeAt(const Views::Context& ctx, int step)
{
    if (!ctx.session.demo)
        return ctx.session.created.toString(QStringLiteral("HH:mm"));
    // Minutes since midnight: step 24 gives 612 + 48 = 660, shown as 11:00.
    const int m = demoMinutesPerStep * step + demoFirstMinute;
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QChar('0')).arg(m % 60, 2, 10, QChar('0'));
}

bool isWaiting(const Views::Context& ctx)
{
    // Once a run has started, an unconfirmed parameter no longer makes it read as waiting, though
    // canPlay still refuses it outside the demo.
    return anyUnconfirmed(ctx.session) && notStarted(ctx.session);
}

State runState(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    // Tested first, since an idle session would otherwise read as queued and a demo on step 0 as
    // running or paused.
    if (isWaiting(ctx))
        return State::Waiting;
    if (s.demo) {
        if (s.step == demoSteps(ctx) - 1)
            return State::Review;
        return s.playing ? State::Running : State::Paused;
    }
    return shown(s.runStatus).state;
}

QString runLabel(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    if (isWaiting(ctx))
        return ViewMessages::labelWaiting;
    if (s.demo) {
        if (s.step == demoSteps(ctx) - 1)
            return ViewMessages::labelReview;
        return s.playing ? ViewMessages::labelRunning : ViewMessages::labelPaused;
    }
    // A limit outranks an open question, and both replace the status's label. runState looks at
    // neither, so the state can stay that of the status while the label asks for something.
    if (!s.limit.isEmpty())
        return ViewMessages::labelDecision;
    if (!s.ask.isEmpty())
        return ViewMessages::labelAnswer;
    return shown(s.runStatus).label;
}

int step(const Views::Context& ctx)
{
    return ctx.session.demo ? ctx.session.step : int(ctx.session.live.size());
}

int stepCount(const Views::Context& ctx)
{
    // Outside the demo the total equals the current step, as the length of a live run is not known
    // ahead.
    return ctx.session.demo ? demoSteps(ctx) : int(ctx.session.live.size());
}

bool playing(const Views::Context& ctx)
{
    return ctx.session.demo ? ctx.session.playing : ctx.session.runStatus == RunStatus::Running;
}

bool canPlay(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    if (s.demo)
        return true;
    // A run that ended in an error counts as started, so it can be played again.
    const bool started = s.runStatus != RunStatus::Idle && s.runStatus != RunStatus::Review;
    return started && !anyUnconfirmed(s);
}

QString activeNode(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    if (s.demo) {
        if (s.step < 0 || s.step >= demoSteps(ctx))
            return {};
        return ctx.scenario.steps.at(s.step).node;
    }
    // An open question names its own node, ahead of any entry still at work.
    if (!s.ask.isEmpty())
        return s.ask.value("node").toString();
    for (auto it = s.live.crbegin(); it != s.live.crend(); ++it) {
        if (it->working)
            return it->node;
    }
    return {};
}

bool isActive(const Views::Context& ctx, const QString& node)
{
    // At its last step a demo still has an active node, so the finished test is what clears the
    // mark. An empty id would otherwise match when nothing is at work.
    return !node.isEmpty() && node == activeNode(ctx) && !isFinished(ctx);
}

QString detailNode(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    if (!s.selectedNode.isEmpty())
        return s.selectedNode;
    if (QString active = activeNode(ctx); !active.isEmpty())
        return active;
    // Keeps the panel on the last step's node when nothing is at work any more.
    if (!s.demo && !s.live.isEmpty() && !s.live.last().node.isEmpty())
        return s.live.last().node;
    if (s.scripted) {
        const Views::MethodInfo& method = Views::methodOf(ctx);
        return method.nodes.isEmpty() ? QString() : method.nodes.first().value("nodeId").toString();
    }
    return QStringLiteral("goal");
}

QVariantMap nodeInfo(const Views::Context& ctx, const QString& id)
{
    if (!ctx.session.scripted)
        return ctx.scenario.nodeIndex.value(id);
    const Views::MethodInfo& method = Views::methodOf(ctx);
    for (const QVariantMap& node : method.nodes) {
        if (node.value("nodeId").toString() == id)
            return node;
    }
    // An id the method does not list still gets a title and an icon to draw.
    return {{"nodeId", id}, {"title", method.name}, {"icon", "tune"}, {"kind", "agent"}};
}

QString nodeTitle(const Views::Context& ctx, const QString& id)
{
    return nodeInfo(ctx, id).value("title").toString();
}

QHash<QString, int> visits(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    QHash<QString, int> out;
    for (const Sessions::LiveEntry& entry : stepsOf(ctx)) {
        if (!entry.working)
            ++out[entry.node];
    }
    if (s.scripted) {
        for (const QVariantMap& node : Views::methodOf(ctx).nodes) {
            if (node.value("kind").toString() == u"human") {
                // Only the first human node gets this extra visit.
                ++out[node.value("nodeId").toString()];
                break;
            }
        }
        // Counts a node even when its badge is empty, unlike badges below.
        for (auto it = s.nodeBadges.cbegin(); it != s.nodeBadges.cend(); ++it)
            ++out[it.key()];
        return out;
    }
    int& scientist = out[QStringLiteral("scientist")];
    // At least one visit: 0 becomes 1, 3 stays 3. The reference must not be used after the loop
    // below, where an insertion may rehash the table.
    scientist = std::max(scientist, 1);
    for (const Sessions::ChatEntry& entry : s.extra) {
        if (entry.user)
            ++out[QStringLiteral("loop")];
    }
    return out;
}

QHash<QString, QString> badges(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    QHash<QString, QString> out;
    for (const Sessions::LiveEntry& entry : stepsOf(ctx)) {
        // A later entry of the same node replaces the earlier one's badge.
        if (!entry.working && !entry.badge.isEmpty())
            out.insert(entry.node, entry.badge);
    }
    if (!s.scripted) {
        out.insert(QStringLiteral("scientist"), ViewMessages::scientistBadge);
        return out;
    }
    for (auto it = s.nodeBadges.cbegin(); it != s.nodeBadges.cend(); ++it) {
        // Laid over the entries' badges; an empty one leaves the entry's badge standing.
        if (!it.value().isEmpty())
            out.insert(it.key(), it.value());
    }
    return out;
}

} // namespace RunState
