#include "app/views/Results.h"

namespace Results {

// Filled by the session views; empty until then.
QVariantMap build(const Views::Context&, MemoryCache&)
{
    return {};
}

QVariantMap hypothesis(const Views::Context&, const MemoryCache&, const QVariantMap&, const QString&)
{
    return {};
}

QString overview(const Views::Context&, const MemoryCache&)
{
    return {};
}

} // namespace Results
