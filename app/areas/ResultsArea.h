#pragma once

#include "app/areas/ViewArea.h"
#include "app/models/AreaModels.h"
#include "app/views/Results.h"

// The ranking and the rows that dropped out, kept equal to the session's
// results, their summary, and the reader's memory cache. Its signal fires
// only when a row or the summary reads differently.
class ResultsArea : public ViewArea
{
    Q_OBJECT

public:
    explicit ResultsArea(QObject* parent = nullptr);
    ResultRowsModel* ranking() const { return m_ranking; }
    ResultRowsModel* dropped() const { return m_dropped; }
    const Results::Summary& summary() const { return m_summary; }
    // The results as last refreshed.
    Results::View view() const;
    Results::MemoryCache& memory() { return m_memory; }
    bool refresh(const Views::Context& ctx) override;

private:
    ResultRowsModel* m_ranking;
    ResultRowsModel* m_dropped;
    Results::Summary m_summary;
    Results::MemoryCache m_memory;
};
