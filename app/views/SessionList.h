#pragma once

#include "app/views/SessionRow.h"
#include "app/views/ViewContext.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The sessions panel grouped by day, and the status bar's step label,
// progress and status text of the current session.
namespace SessionList {

// Newest first, each group of "Днес", "Вчера", "Тази седмица", "По-рано"
// under its heading row; `current` is the index of the current session,
// `now` the clock of "today".
QList<SessionRow> rows(const QList<Sessions::Session>& sessions, const Sessions::Scenario& scenario,
                       int current, const QDateTime& now);
QString stepLabel(const Views::Context& ctx);
int progress(const Views::Context& ctx); // 0 … 100
QString statusText(const Views::Context& ctx);

} // namespace SessionList
