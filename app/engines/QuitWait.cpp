#include "app/engines/QuitWait.h"

#include "app/editor/LiveCheck.h"
#include "app/engines/WorkPool.h"
#include "services/update/SystemRoots.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace QuitWait {

namespace {

std::atomic<bool> s_quitting{false};
std::atomic<int> s_left{0};

} // namespace

void begin()
{
    s_quitting = true;
}

bool quitting()
{
    return s_quitting;
}

QDeadlineTimer deadline()
{
    return quitting() ? QDeadlineTimer(engineWaitMs) : QDeadlineTimer(QDeadlineTimer::Forever);
}

void leaveRunning(QThread* thread)
{
    thread->disconnect();
    thread->setParent(nullptr);
    ++s_left;
}

int leftRunning()
{
    return s_left;
}

int end(int code)
{
    // A research conversation or a check may still be at work; nothing
    // else would bound the wait for it. The editor's checks run on threads
    // of their own and share the same short while.
    const QDeadlineTimer poolWait(poolWaitMs);
    const bool poolIdle = WorkPool::instance()->waitForDone(int(poolWait.remainingTime()))
        && LiveCheck::pool().waitForDone(int(poolWait.remainingTime()));
    // Nothing waits on the system's roots: the update check they were for
    // is over.
    if (leftRunning() == 0 && poolIdle && !SystemRoots::reading())
        return code;
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace QuitWait
