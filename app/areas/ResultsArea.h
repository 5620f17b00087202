#pragma once

#include "app/areas/ViewArea.h"
#include "app/views/Results.h"

#include <QVariantMap>

// The results map and the reader's memory cache. Its signal fires only when
// the rebuilt map differs from the one kept.
class ResultsArea : public ViewArea
{
    Q_OBJECT

public:
    using ViewArea::ViewArea;
    const QVariantMap& results() const { return m_results; }
    Results::MemoryCache& memory() { return m_memory; }
    bool refresh(const Views::Context& ctx) override;

private:
    QVariantMap m_results;
    Results::MemoryCache m_memory;
};
