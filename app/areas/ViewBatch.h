#pragma once

#include "app/areas/ViewArea.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <array>
#include <functional>

// Coalesces refreshes of the interface: a change marks the areas it touches,
// and the marked areas are refreshed once, when the event loop is next free
// (no sooner than one frame after the last refresh), each from the same
// snapshot of the current session. Events are still taken in one by one and
// in order; only the rebuilding of views waits. GUI thread only.
class ViewBatch : public QObject
{
    Q_OBJECT

public:
    using Snapshot = std::function<Views::Context()>;
    // The shortest time between two refreshes: one frame.
    static constexpr int frameMs = 16;

    ViewBatch(Snapshot snapshot, QObject* parent = nullptr);

    // Registers the object of one area; each area has exactly one.
    void setArea(ViewArea::Area area, ViewArea* object);

    // Refreshes `areas` at the next free turn of the event loop.
    void mark(ViewArea::Areas areas);
    // Refreshes what is marked, now; a refresh that a change signal causes
    // is taken by the same call.
    void flush();
    ViewArea::Areas pending() const { return m_pending; }
    // Refreshes done so far; tests see the coalescing by it.
    int refreshCount() const { return m_refreshes; }

signals:
    // After the areas were refreshed and their signals emitted.
    void refreshed(ViewArea::Areas areas);

private:
    static int indexOf(ViewArea::Area area);

    Snapshot m_snapshot;
    std::array<ViewArea*, 6> m_areas{};
    ViewArea::Areas m_pending;
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    int m_refreshes = 0;
    bool m_flushing = false;
};
