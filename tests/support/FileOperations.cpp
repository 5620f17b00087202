#include "support/FileOperations.h"

#include "support/SystemCalls.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMutex>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> active = false;
QMutex mutex;
QByteArray prefix;
int killAt = 0;
int counted = 0;

QByteArray pathOf(int at, const char* path)
{
    if (path[0] == '/')
        return path;
    char folder[PATH_MAX];
    ssize_t length = -1;
    if (at == AT_FDCWD) {
        if (::getcwd(folder, sizeof folder))
            length = ssize_t(qstrlen(folder));
    } else {
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(at);
        length = ::readlink(link.constData(), folder, sizeof folder);
    }
    return length > 0 ? QByteArray(folder, length) + '/' + path : QByteArray();
}

void noteAt(const QByteArray& full)
{
    const QMutexLocker lock(&mutex);
    if (!full.startsWith(prefix))
        return;
    if (++counted == killAt)
        ::kill(::getpid(), SIGKILL);
}

} // namespace

namespace FileOperations {

void killBefore(const QString& folder, int n)
{
    SystemCalls::install();
    const QMutexLocker lock(&mutex);
    prefix = QFile::encodeName(QDir(folder).canonicalPath()) + '/';
    killAt = n;
    counted = 0;
    active = true;
}

void stop()
{
    active = false;
}

int count()
{
    const QMutexLocker lock(&mutex);
    return counted;
}

void before(int at, const char* path)
{
    if (!active.load() || !path)
        return;
    const int error = errno;
    noteAt(pathOf(at, path));
    errno = error;
}

void beforeOn(int fd)
{
    if (!active.load() || fd < 0)
        return;
    const int error = errno;
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length > 0)
        noteAt(QByteArray(target, length));
    errno = error;
}

} // namespace FileOperations
