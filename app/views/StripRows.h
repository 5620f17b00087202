#pragma once

#include "app/views/StripRow.h"
#include "app/views/ViewContext.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The agent strip above the chat, and the sections a node shows of the
// session itself (goal, constraints, files).
namespace StripRows {

QList<StripRow> build(const Views::Context& ctx);
QVariantList customSections(const Views::Context& ctx, const QString& node);

} // namespace StripRows
