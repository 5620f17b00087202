#include "app/engines/WorkPool.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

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

void giveWay()
{
#ifdef Q_OS_LINUX
    // Linux gives each thread its own niceness; Qt's priorities do not reach it there.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

} // namespace WorkPool
