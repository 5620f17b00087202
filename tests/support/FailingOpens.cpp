#include "support/FailingOpens.h"

#include "support/SystemCalls.h"

#include <QMutex>

#include <atomic>

namespace {

std::atomic<bool> active = false;
QMutex mutex;
QList<QByteArray> failing;
int failure = EMFILE;

} // namespace

namespace FailingOpens {

void start(const QList<QByteArray>& endings, int error)
{
    SystemCalls::install();
    const QMutexLocker lock(&mutex);
    failing = endings;
    failure = error;
    active = true;
}

void stop()
{
    active = false;
}

int errorFor(const char* path)
{
    if (!active.load() || !path)
        return 0;
    const QByteArray opened(path);
    const QMutexLocker lock(&mutex);
    for (const QByteArray& ending : failing) {
        if (opened.endsWith(ending))
            return failure;
    }
    return 0;
}

} // namespace FailingOpens
