#pragma once

#include "app/views/ViewContext.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

// Small questions about a session that the chat, the diagram, the detail
// panel, the status bar and the session list are drawn from. Read-only and
// recomputed on every call.
namespace RunState {
Q_NAMESPACE

// The state a session's run is shown in: the dot's colour is chosen by it.
// A stopped run shows as paused, since it can be resumed.
enum class State {
    Waiting, // for the scientist to confirm the parameters
    Queued,  // not started
    Running,
    Paused,
    Review, // finished, or waiting for a review
    Error,
};
Q_ENUM_NS(State)

QList<Sessions::LiveEntry> stepsOf(const Views::Context& ctx);
// The step a reply names as the run's present: the innermost at work (the
// last the chat shows), else the last that finished; none without steps.
std::optional<Sessions::LiveEntry> stepNow(const Views::Context& ctx);
bool isFinished(const Views::Context& ctx);
QString timeAt(const Views::Context& ctx, int step);
bool isWaiting(const Views::Context& ctx);
State runState(const Views::Context& ctx);
QString runLabel(const Views::Context& ctx);

int step(const Views::Context& ctx);
int stepCount(const Views::Context& ctx);
bool playing(const Views::Context& ctx);
bool canPlay(const Views::Context& ctx);
QString activeNode(const Views::Context& ctx);
// The node works now and the session is still going: the diagram, the strip,
// the detail panel and the answers all mark a node active by this one test.
bool isActive(const Views::Context& ctx, const QString& node);
QString detailNode(const Views::Context& ctx);
// The description of one node of the session's method: the scenario's node
// for built-in sessions, the method's node (or a stand-in) for scripted ones.
QVariantMap nodeInfo(const Views::Context& ctx, const QString& id);
QString nodeTitle(const Views::Context& ctx, const QString& id);
QHash<QString, int> visits(const Views::Context& ctx);
QHash<QString, QString> badges(const Views::Context& ctx);

} // namespace RunState
