/*
 * Counts the successful name changes below one armed folder and sends this process SIGKILL at the
 * chosen one. Arming stores the folder's canonical path as a prefix under the mutex and raises
 * `active` last. note() then makes each reported path absolute and compares it with that prefix as
 * bytes.
 */
#include "support/NameChanges.h"

#include "support/SystemCalls.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <atomic>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> active = false;
QMutex mutex;
QByteArray prefix;
QByteArray killedBy; // the one path whose change kills, when set
int killAt = 0;
int counted = 0;

QByteArray folderOf(int at)
{
    char target[PATH_MAX];
    ssize_t length = -1;
    if (at == AT_FDCWD) {
        if (::getcwd(target, sizeof target))
            length = ssize_t(qstrlen(target));
    } else {
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(at);
        length = ::readlink(link.constData(), target, sizeof target);
    }
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

} // namespace

namespace NameChanges {

void killAfter(const QString& folder, int n)
{
    SystemCalls::install();
    const QMutexLocker lock(&mutex);
    // The closing slash keeps siblings out: with /tmp/a armed, /tmp/ab/x does not start with
    // "/tmp/a/".
    prefix = QFile::encodeName(QDir(folder).canonicalPath()) + '/';
    killedBy.clear();
    killAt = n;
    counted = 0;
    active = true;
}

void killAfterChangeOf(const QString& path)
{
    SystemCalls::install();
    const QFileInfo file(path);
    const QMutexLocker lock(&mutex);
    prefix = QFile::encodeName(QDir(file.absolutePath()).canonicalPath()) + '/';
    killedBy = prefix + QFile::encodeName(file.fileName());
    killAt = 0;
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

void note(int at, const char* path)
{
    if (!active.load() || !path)
        return;
    const QByteArray full = path[0] == '/' ? QByteArray(path) : folderOf(at) + '/' + path;
    const QMutexLocker lock(&mutex);
    if (!full.startsWith(prefix))
        return;
    // The count is already 1 at the first change, so a `killAt` of 0 never matches, while 3 kills
    // at the third. An empty `killedBy` never matches either, as `full` holds at least the prefix.
    if (++counted == killAt || full == killedBy)
        ::kill(::getpid(), SIGKILL);
}

} // namespace NameChanges
