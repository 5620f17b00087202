#pragma once

#include "app/views/ViewContext.h"

#include <QList>
#include <QVariantMap>

// The method diagram's node cards and edges with their phases and paths.
namespace DiagramRows {

QList<QVariantMap> nodes(const Views::Context& ctx);
QList<QVariantMap> edges(const Views::Context& ctx);

} // namespace DiagramRows
