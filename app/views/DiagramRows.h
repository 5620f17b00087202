#pragma once

#include "app/views/DiagramRow.h"
#include "app/views/ViewContext.h"

#include <QList>

// The method diagram's node cards and edges with their phases and paths.
namespace DiagramRows {

QList<NodeRow> nodes(const Views::Context& ctx);
QList<EdgeRow> edges(const Views::Context& ctx);

} // namespace DiagramRows
