#include "app/views/DetailPanel.h"

namespace DetailPanel {

// Filled by the session views; empty until then.
QVariantMap detail(const Views::Context&)
{
    return {};
}

QVariantList answers(const Views::Context&)
{
    return {};
}

} // namespace DetailPanel
