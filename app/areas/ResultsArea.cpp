#include "app/areas/ResultsArea.h"

bool ResultsArea::refresh(const Views::Context& ctx)
{
    QVariantMap next = Results::build(ctx, m_memory);
    if (next == m_results)
        return false;
    m_results = std::move(next);
    return true;
}
