#pragma once

#include "app/views/ViewContext.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

// The sessions panel grouped by day, and the status bar's step label,
// progress and status text of the current session.
namespace SessionList {

QVariantList groups(const QList<Sessions::Session>& sessions, const Sessions::Scenario& scenario,
                    const QDateTime& now);
QString stepLabel(const Views::Context& ctx);
int progress(const Views::Context& ctx); // 0 … 100
QString statusText(const Views::Context& ctx);

} // namespace SessionList
