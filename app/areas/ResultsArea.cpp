/*
 * Refreshes the ranking, the dropped rows and the summary from one build of the results, which
 * also works with the memory cache kept here. view() puts the same three back together from what
 * was last stored.
 */
#include "app/areas/ResultsArea.h"

#include "app/models/AreaModels.h"

ResultsArea::ResultsArea(QObject* parent)
    : ViewArea(parent), m_ranking(new ResultRowsModel(this)), m_dropped(new ResultRowsModel(this))
{}

Results::View ResultsArea::view() const
{
    return {m_ranking->rows(), m_dropped->rows(), m_summary};
}

bool ResultsArea::refresh(const Views::Context& ctx)
{
    Results::View next = Results::build(ctx, m_memory);
    // Every model is brought up to date, whatever the others did.
    bool changed = m_ranking->sync(std::move(next.rows));
    // The sync stands left of ||, so an earlier change cannot skip it.
    changed = m_dropped->sync(std::move(next.dropped)) || changed;
    return keep(m_summary, std::move(next.summary)) || changed;
}
