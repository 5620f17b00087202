#pragma once

#include "app/views/ViewContext.h"

#include <QList>
#include <QVariantMap>

// The chat's rows: the goal, the parameter cards, the run's steps with the
// scientist's messages woven in, and the closing rows.
namespace ChatRows {

QList<QVariantMap> build(const Views::Context& ctx);

} // namespace ChatRows
