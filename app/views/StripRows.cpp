#include "app/views/StripRows.h"

namespace StripRows {

// Filled by the session views; nothing until then.
QList<QVariantMap> build(const Views::Context&)
{
    return {};
}

QVariantList customSections(const Views::Context&, const QString&)
{
    return {};
}

} // namespace StripRows
