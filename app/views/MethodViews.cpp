#include "app/views/MethodViews.h"

namespace MethodViews {

// Filled with scripted sessions; empty until then.
QString methodName(const Views::Context&)
{
    return {};
}

QString sessionModel(const Views::Context&)
{
    return {};
}

QVariantList stages(const Views::Context&)
{
    return {};
}

double schemaWidth(const Views::Context&)
{
    return 0;
}

double schemaHeight(const Views::Context&)
{
    return 0;
}

QVariantList paramGroups(const Views::Context&)
{
    return {};
}

QVariantList documents(const Views::Context&)
{
    return {};
}

} // namespace MethodViews
