#include "services/llm/RunPause.h"

#include "services/llm/Cancelled.h"

#include <QMutex>
#include <QThread>
#include <QtGlobal>

namespace RunPause {

namespace {

QMutex hookMutex;
Hook currentHook;

} // namespace

void sleep(int ms)
{
    Hook hook;
    {
        QMutexLocker lock(&hookMutex);
        hook = currentHook;
    }
    if (hook)
        hook(ms);
    else
        QThread::msleep(ulong(ms));
}

void wait(int ms, const std::atomic<bool>* cancel)
{
    constexpr int sliceMs = 200;
    for (int left = ms; left > 0; left -= sliceMs) {
        if (cancel && cancel->load())
            throw Cancelled();
        sleep(qMin(left, sliceMs));
    }
    if (cancel && cancel->load())
        throw Cancelled();
}

void setHook(Hook hook)
{
    QMutexLocker lock(&hookMutex);
    currentHook = std::move(hook);
}

} // namespace RunPause
