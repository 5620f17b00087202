#include "support/FailingWrites.h"

#include "support/SystemCalls.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMutex>

#include <atomic>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> active = false;
QMutex mutex;
QByteArray prefix;
FailingWrites::Step failing = FailingWrites::Step::Write;
int failure = ENOSPC;

} // namespace

namespace FailingWrites {

void start(const QString& folder, Step step, int error)
{
    SystemCalls::install();
    const QMutexLocker lock(&mutex);
    prefix = QFile::encodeName(QDir(folder).canonicalPath()) + '/';
    failing = step;
    failure = error;
    active = true;
}

void stop()
{
    active = false;
}

int errorFor(int fd, Step step)
{
    if (!active.load())
        return 0;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0)
        return 0;
    const QMutexLocker lock(&mutex);
    return step == failing && QByteArray(target, length).startsWith(prefix) ? failure : 0;
}

} // namespace FailingWrites
