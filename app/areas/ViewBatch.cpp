#include "app/areas/ViewBatch.h"

#include <algorithm>
#include <bit>

ViewBatch::ViewBatch(Snapshot snapshot, QObject* parent) : QObject(parent), m_snapshot(std::move(snapshot))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ViewBatch::flush);
}

int ViewBatch::indexOf(ViewArea::Area area)
{
    return std::countr_zero(unsigned(area));
}

void ViewBatch::setArea(ViewArea::Area area, ViewArea* object)
{
    m_areas[size_t(indexOf(area))] = object;
}

void ViewBatch::mark(ViewArea::Areas areas)
{
    if (!areas)
        return;
    m_pending |= areas;
    if (m_flushing || m_timer.isActive())
        return;
    // A burst of events is taken in before the views are rebuilt, and the
    // views are rebuilt no more often than the screen is drawn.
    const qint64 since = m_sinceLast.isValid() ? m_sinceLast.elapsed() : frameMs;
    m_timer.start(int(std::max<qint64>(0, frameMs - since)));
}

void ViewBatch::flush()
{
    if (m_flushing)
        return; // the running flush takes what was marked meanwhile
    m_flushing = true;
    m_timer.stop();
    while (m_pending) {
        const ViewArea::Areas areas = m_pending;
        m_pending = {};
        const Views::Context ctx = m_snapshot();
        ViewArea::Areas changed;
        for (size_t i = 0; i < m_areas.size(); ++i) {
            const auto area = ViewArea::Area(1u << i);
            if (areas.testFlag(area) && m_areas[i] && m_areas[i]->refresh(ctx))
                changed |= area;
        }
        ++m_refreshes;
        for (size_t i = 0; i < m_areas.size(); ++i) {
            if (changed.testFlag(ViewArea::Area(1u << i)))
                emit m_areas[i]->changed();
        }
        emit refreshed(areas);
    }
    m_sinceLast.start();
    m_flushing = false;
}
