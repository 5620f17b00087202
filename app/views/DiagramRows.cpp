#include "app/views/DiagramRows.h"

namespace DiagramRows {

// Filled by the session views; no rows until then.
QList<QVariantMap> nodes(const Views::Context&)
{
    return {};
}

QList<QVariantMap> edges(const Views::Context&)
{
    return {};
}

} // namespace DiagramRows
