#pragma once

#include "app/sessions/Session.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// What the parameter cards and the budget card show beside the values: the
// expected cost of a cycle, the criteria weights' sum, and what a run used.
namespace Estimates {

// Model requests per cycle of the built-in method.
int queries(const QVariantMap& params);
// Matches of the first tournament round.
int matches(const QVariantMap& params);
// "wNov" + "wTest" + "wApp" + "wCost"; the criteria card needs 100.
int weightSum(const QVariantMap& params);
// "k=3 b=2 d=3".
QString totSummary(const QVariantMap& params);

// The current cycle (or round), at least 1: while a built-in run goes, the
// cycle its steps report; after it, the finished run's.
int cycle(const Sessions::Session& session);
// The budget card's chips, each [label, value].
QVariantList usageChips(const Sessions::Session& session);
// The status bar's usage sentence.
QString usageText(const Sessions::Session& session);

} // namespace Estimates
