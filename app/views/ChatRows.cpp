#include "app/views/ChatRows.h"

namespace ChatRows {

// Filled by the session views; no rows until then.
QList<QVariantMap> build(const Views::Context&)
{
    return {};
}

} // namespace ChatRows
