#include "app/RunController.h"

#include "app/views/DetailItems.h"
#include "app/views/DetailPanel.h"
#include "app/views/Estimates.h"
#include "app/views/MethodViews.h"
#include "app/views/Results.h"
#include "app/views/RunState.h"
#include "app/views/SessionList.h"

#include <QDateTime>

// The computed properties: each asks the view that owns it.

int RunController::step() const
{
    return RunState::step(ctx());
}

int RunController::stepCount() const
{
    return RunState::stepCount(ctx());
}

bool RunController::playing() const
{
    return RunState::playing(ctx());
}

bool RunController::canPlay() const
{
    return RunState::canPlay(ctx());
}

bool RunController::finished() const
{
    return RunState::isFinished(ctx());
}

QString RunController::activeNode() const
{
    return RunState::activeNode(ctx());
}

QString RunController::detailNode() const
{
    return RunState::detailNode(ctx());
}

bool RunController::waitingParams() const
{
    return RunState::isWaiting(ctx());
}

QString RunController::runState() const
{
    return RunState::runState(ctx());
}

QString RunController::runLabel() const
{
    return RunState::runLabel(ctx());
}

QVariantMap RunController::node(const QString& id) const
{
    return RunState::nodeInfo(ctx(), id);
}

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

QString RunController::totSummary() const
{
    return Estimates::totSummary(current().params);
}

int RunController::cycle() const
{
    return Estimates::cycle(current());
}

QVariantList RunController::usageChips() const
{
    return Estimates::usageChips(current());
}

QString RunController::usageText() const
{
    return Estimates::usageText(current());
}

QVariantMap RunController::detail() const
{
    return DetailPanel::detail(ctx());
}

QVariantList RunController::answers() const
{
    return DetailPanel::answers(ctx());
}

QVariantList RunController::sessions() const
{
    return SessionList::groups(m_store.sessions(), m_scenario, m_store.currentIndex(),
                               QDateTime::currentDateTime());
}

QString RunController::stepLabel() const
{
    return SessionList::stepLabel(ctx());
}

int RunController::progress() const
{
    return SessionList::progress(ctx());
}

QString RunController::statusText() const
{
    return SessionList::statusText(ctx());
}

QString RunController::methodName() const
{
    return MethodViews::methodName(ctx());
}

QString RunController::sessionModel() const
{
    return MethodViews::sessionModel(ctx());
}

QVariantList RunController::stages() const
{
    return MethodViews::stages(ctx());
}

double RunController::schemaWidth() const
{
    return MethodViews::schemaWidth(ctx());
}

double RunController::schemaHeight() const
{
    return MethodViews::schemaHeight(ctx());
}

QVariantList RunController::paramGroups() const
{
    return MethodViews::paramGroups(ctx());
}

QVariantList RunController::documents() const
{
    return MethodViews::documents(ctx());
}

QVariantMap RunController::hypothesis(const QString& id) const
{
    return Results::hypothesis(ctx(), m_results->memory(), m_results->results(), id);
}

QString RunController::overview() const
{
    return Results::overview(ctx(), m_results->memory());
}

QString RunController::safeLink(const QString& url) const
{
    return DetailItems::safeLink(ctx(), url);
}
