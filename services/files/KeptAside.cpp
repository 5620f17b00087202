#include "services/files/KeptAside.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KeptAside {

namespace {

constexpr mode_t keptBits = S_IRUSR | S_IWUSR;

QString candidate(const QString& stem, int n)
{
    return n == 1 ? stem : stem + u'-' + QString::number(n);
}

// Writes all of `bytes` to a new file at `to`, which must not exist in any
// form, a dangling link included. 0 or the error number.
int createWith(const QByteArray& to, const QByteArray& bytes)
{
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, keptBits);
    if (fd < 0)
        return errno;
    ::fchmod(fd, keptBits); // whatever the umask took away or left
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written > 0) {
            data += written;
            left -= written;
        } else if (written < 0 && errno != EINTR) {
            error = errno;
        }
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error != 0)
        ::unlink(to.constData());
    return error;
}

// Renames without replacing anything at `to`. 0 or the error number.
int moveTo(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without that rename: a hard link never replaces either,
    // and where there are no hard links, an exclusive copy.
    if (::link(from.constData(), to.constData()) != 0) {
        if (errno == EEXIST)
            return errno;
        QFile original(QFile::decodeName(from));
        if (!original.open(QIODevice::ReadOnly))
            return EACCES;
        if (const int error = createWith(to, original.readAll()))
            return error;
    }
    ::unlink(from.constData());
    return 0;
}

// Only the owner reads what was kept, as for the store itself.
void closeToOthers(const QString& kept)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(kept);
    if (::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        ::chmod(native.constData(), keptBits);
}

// Tries the names of the series in turn with `make`, which gives 0 or an
// error number; a name that is taken moves on to the next.
template <typename Make>
Kept firstFree(const QString& stem, Make make)
{
    int error = EEXIST;
    for (int n = 1; n <= maxNames && error == EEXIST; ++n) {
        const QString path = candidate(stem, n);
        error = make(QFile::encodeName(path));
        if (error == 0)
            return {path, {}};
    }
    return {{}, qt_error_string(error)};
}

} // namespace

QString stem(const QString& path, const QString& mark, const QDateTime& time)
{
    return path + mark + time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

Kept move(const QString& path, const QString& stem)
{
    const QByteArray from = QFile::encodeName(path);
    Kept kept = firstFree(stem, [&from](const QByteArray& to) { return moveTo(from, to); });
    if (!kept.path.isEmpty())
        closeToOthers(kept.path);
    return kept;
}

Kept keep(const QString& path, const QString& stem)
{
    const QByteArray from = QFile::encodeName(path);
    QByteArray bytes;
    bool copying = false;
    Kept kept = firstFree(stem, [&](const QByteArray& to) {
        if (!copying) {
            if (::link(from.constData(), to.constData()) == 0)
                return 0;
            if (errno == EEXIST || errno == ENOENT)
                return errno;
            QFile original(path);
            if (!original.open(QIODevice::ReadOnly))
                return EACCES;
            bytes = original.readAll();
            if (original.error() != QFileDevice::NoError)
                return EIO;
            copying = true;
        }
        return createWith(to, bytes);
    });
    if (!kept.path.isEmpty())
        closeToOthers(kept.path);
    return kept;
}

Kept copy(const QByteArray& bytes, const QString& stem)
{
    return firstFree(stem, [&bytes](const QByteArray& to) { return createWith(to, bytes); });
}

Kept copyFile(const QString& path, const QString& stem)
{
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly))
        return {{}, original.errorString()};
    const QByteArray bytes = original.readAll();
    if (original.error() != QFileDevice::NoError)
        return {{}, original.errorString()};
    return copy(bytes, stem);
}

} // namespace KeptAside
