#include "support/FolderSyncs.h"

#include "support/SystemCalls.h"

#include <QByteArray>
#include <QFile>
#include <QMutex>

#include <atomic>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> recording = false;
QMutex mutex;
QStringList synced;

} // namespace

namespace FolderSyncs {

void start()
{
    SystemCalls::install();
    const QMutexLocker lock(&mutex);
    synced.clear();
    recording = true;
}

QStringList stop()
{
    recording = false;
    const QMutexLocker lock(&mutex);
    return std::exchange(synced, {});
}

void note(int fd)
{
    if (!recording.load())
        return;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    char target[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0)
        return;
    const QMutexLocker lock(&mutex);
    synced.append(QFile::decodeName(QByteArray(target, length)));
}

} // namespace FolderSyncs
