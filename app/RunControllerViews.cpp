/*
 * Answers the controller's read side by handing each question to the place that holds the answer.
 * Most getters return what a view area (session list, status line, diagram, chat, results, log)
 * worked out when it was last refreshed, so they are cheap and agree with one another between
 * refreshes. The parameters and the estimates made from them come straight from the current
 * session, and the lookups at the end pass the session's context to the view functions.
 */
#include "app/RunController.h"

#include "app/areas/ChatArea.h"
#include "app/areas/DiagramArea.h"
#include "app/areas/LogArea.h"
#include "app/areas/ResultsArea.h"
#include "app/areas/SessionListArea.h"
#include "app/areas/StatusLineArea.h"
#include "app/views/DetailItems.h"
#include "app/views/Estimates.h"
#include "app/views/Results.h"
#include "app/views/RunState.h"

// The properties: each is a value its area kept at its last refresh, but
// the parameters', which their own signal announces.

QString RunController::sessionId() const
{
    return m_sessionList->values().sessionId;
}

QString RunController::sessionTitle() const
{
    return m_sessionList->values().sessionTitle;
}

bool RunController::demo() const
{
    return m_sessionList->values().demo;
}

int RunController::step() const
{
    return m_statusLine->values().step;
}

int RunController::stepCount() const
{
    return m_statusLine->values().stepCount;
}

bool RunController::playing() const
{
    return m_statusLine->values().playing;
}

bool RunController::canPlay() const
{
    return m_statusLine->values().canPlay;
}

bool RunController::finished() const
{
    return m_statusLine->values().finished;
}

QString RunController::activeNode() const
{
    return m_diagram->values().activeNode;
}

// Empty while no node is pinned, which is also what makes following() true.
QString RunController::selectedNode() const
{
    return m_diagram->values().selectedNode;
}

// Worked out by RunState from the whole context, so it is kept apart from the pinned node in
// selectedNode().
QString RunController::detailNode() const
{
    return m_diagram->values().detailNode;
}

// Derived in the diagram's refresh as "the session has no selected node"; pinning a node therefore
// shows here only after that refresh.
bool RunController::following() const
{
    return m_diagram->values().following;
}

bool RunController::scientistLoop() const
{
    return m_statusLine->values().scientistLoop;
}

// Reads the session itself and not an area's copy, so a change of the current session has to emit
// paramsChanged, as switchedTo and deleteSession do.
QVariantMap RunController::params() const
{
    return current().params;
}

QVariantMap RunController::confirmed() const
{
    return m_statusLine->values().confirmed;
}

bool RunController::waitingParams() const
{
    return m_statusLine->values().waitingParams;
}

QString RunController::nextPick() const
{
    return m_statusLine->values().nextPick;
}

// Computed anew on every call from the current session's parameters, as are the matches, the
// weight sum and totSummary(); nothing is cached that could fall behind params().
int RunController::queriesEstimate() const
{
    return Estimates::queries(current().params);
}

int RunController::matchesEstimate() const
{
    return Estimates::matches(current().params);
}

int RunController::weightSum() const
{
    return Estimates::weightSum(current().params);
}

int RunController::cycle() const
{
    return m_statusLine->values().cycle;
}

QVariantList RunController::usageChips() const
{
    return m_statusLine->values().usageChips;
}

// The chat area makes this model once, in its constructor, and later only syncs its rows, so the
// pointer stays the same across refreshes and changes of session.
RowModel* RunController::messages() const
{
    return m_chat->messages();
}

RowModel* RunController::nodes() const
{
    return m_diagram->nodes();
}

// Synced in the same refresh as nodes(), right after them and from the same context.
RowModel* RunController::edges() const
{
    return m_diagram->edges();
}

// A generic list model whose rows carry the roles nodeId, title, icon, phase and last.
VariantListModel* RunController::strip() const
{
    return m_diagram->strip();
}

QVariantMap RunController::detail() const
{
    return m_diagram->values().detail;
}

RowModel* RunController::answers() const
{
    return m_diagram->answers();
}

RowModel* RunController::sessions() const
{
    return m_sessionList->sessions();
}

const Results::Summary& RunController::results() const
{
    return m_results->summary();
}

RowModel* RunController::ranking() const
{
    return m_results->ranking();
}

RowModel* RunController::dropped() const
{
    return m_results->dropped();
}

bool RunController::scripted() const
{
    return m_sessionList->values().scripted;
}

QString RunController::methodName() const
{
    return m_sessionList->values().methodName;
}

QString RunController::sessionModel() const
{
    return m_sessionList->values().sessionModel;
}

QString RunController::scriptText() const
{
    return m_sessionList->values().scriptText;
}

QString RunController::scriptSource() const
{
    return m_sessionList->values().scriptSource;
}

// Set in the same refresh as schemaWidth() and schemaHeight(), so the frames and the size of the
// diagram belong to the same state of the session.
QVariantList RunController::stages() const
{
    return m_diagram->values().stages;
}

double RunController::schemaWidth() const
{
    return m_diagram->values().schemaWidth;
}

double RunController::schemaHeight() const
{
    return m_diagram->values().schemaHeight;
}

QVariantList RunController::paramGroups() const
{
    return m_chat->values().paramGroups;
}

// The chat area's copy of the session's ask, taken at its refresh; a change in the session is not
// visible here until the next one. limit() works the same way.
QVariantMap RunController::ask() const
{
    return m_chat->values().ask;
}

QVariantMap RunController::limit() const
{
    return m_chat->values().limit;
}

QVariantList RunController::documents() const
{
    return m_log->documents();
}

VariantListModel* RunController::logs() const
{
    return m_log->logs();
}

QString RunController::stepLabel() const
{
    return m_statusLine->values().stepLabel;
}

int RunController::progress() const
{
    return m_statusLine->values().progress;
}

QString RunController::runState() const
{
    return m_statusLine->values().runState;
}

QString RunController::runLabel() const
{
    return m_statusLine->values().runLabel;
}

QString RunController::statusText() const
{
    return m_statusLine->values().statusText;
}

QString RunController::usageText() const
{
    return m_statusLine->values().usageText;
}

QString RunController::totSummary() const
{
    return Estimates::totSummary(current().params);
}

// Operations with an argument read the session when called.

QVariantMap RunController::node(const QString& id) const
{
    return RunState::nodeInfo(ctx(), id);
}

QVariantMap RunController::hypothesis(const QString& id) const
{
    // Besides the context it needs the results area's memory and its view, whereas overview()
    // takes the memory alone.
    return Results::hypothesis(ctx(), m_results->memory(), m_results->view(), id);
}

QString RunController::overview() const
{
    return Results::overview(ctx(), m_results->memory());
}

QString RunController::safeLink(const QString& url) const
{
    return DetailItems::safeLink(ctx(), url);
}
