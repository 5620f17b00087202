#include "app/engines/WorkPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace WorkPool {

QThreadPool* instance()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // outlives every user; quitting never joins it
        // Most of its work waits on the network, not the processor.
        made->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return made;
    }();
    return pool;
}

} // namespace WorkPool
