#pragma once

#include "app/views/LogRow.h"
#include "app/views/ViewContext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// What the interface shows of a session's method: its name and model, the
// diagram's stage frames and size, a script's parameter cards, and the log
// and the names of the documents a scripted run wrote.
namespace MethodViews {

QString methodName(const Views::Context& ctx);
QString sessionModel(const Views::Context& ctx);
QVariantList stages(const Views::Context& ctx);
double schemaWidth(const Views::Context& ctx);
double schemaHeight(const Views::Context& ctx);
QVariantList paramGroups(const Views::Context& ctx);
QStringList documents(const Views::Context& ctx);
QList<LogRow> logRows(const Views::Context& ctx);

} // namespace MethodViews
