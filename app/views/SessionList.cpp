#include "app/views/SessionList.h"

namespace SessionList {

// Filled by the session views; empty until then.
QVariantList groups(const QList<Sessions::Session>&, const Sessions::Scenario&, const QDateTime&)
{
    return {};
}

QString stepLabel(const Views::Context&)
{
    return {};
}

int progress(const Views::Context&)
{
    return 0;
}

QString statusText(const Views::Context&)
{
    return {};
}

} // namespace SessionList
