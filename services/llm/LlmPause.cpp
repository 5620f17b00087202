#include "services/llm/LlmPause.h"

#include <QMutex>
#include <QThread>

namespace LlmPause {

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

void setHook(Hook hook)
{
    QMutexLocker lock(&hookMutex);
    currentHook = std::move(hook);
}

} // namespace LlmPause
