#include "services/files/KeptAside.h"

#include "services/files/FileCopy.h"
#include "services/files/FileHandle.h"
#include "services/files/FileMessages.h"
#include "services/files/FolderAccess.h"

#include <QFile>
#include <QFileInfo>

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

// The folder of a store file, reached as FolderAccess allows: below the data
// folder never through a link, so nothing outside it is renamed or changed.
struct Place {
    FileHandle folder;
    QByteArray name; // of the file, in the folder
    QString error;
};

Place placeOf(const QString& path)
{
    const QFileInfo info(path);
    FolderAccess::Opened opened = FolderAccess::open(info.absolutePath());
    return {std::move(opened.folder), QFile::encodeName(info.fileName()), opened.error};
}

// Writes all of `bytes` to a new file `to` in the folder, which must not
// exist in any form, a dangling link included. 0 or the error number.
int createWith(int at, const QByteArray& to, const QByteArray& bytes)
{
    const int fd =
        ::openat(at, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, keptBits);
    if (fd < 0)
        return errno;
    ::fchmod(fd, keptBits); // whatever the umask took away or left
    int error = FileCopy::writeAll(fd, bytes.constData(), bytes.size());
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error != 0)
        ::unlinkat(at, to.constData(), 0);
    return error;
}

// The bytes of the file `name` in the folder, never through a link there.
bool readAt(int at, const QByteArray& name, QByteArray* bytes, QString* error)
{
    const int fd = ::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = FileMessages::systemError(errno);
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// Renames within the folder without replacing anything at `to`. 0 or the
// error number.
int moveTo(int at, const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(at, from.constData(), at, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without that rename: a hard link never replaces either,
    // and where there are no hard links, an exclusive copy.
    if (::linkat(at, from.constData(), at, to.constData(), 0) != 0) {
        if (errno == EEXIST)
            return errno;
        QByteArray bytes;
        QString unused;
        if (!readAt(at, from, &bytes, &unused))
            return EACCES;
        if (const int error = createWith(at, to, bytes))
            return error;
    }
    ::unlinkat(at, from.constData(), 0);
    return 0;
}

// Only the owner reads what was kept, as for the store itself.
void closeToOthers(int at, const QString& kept)
{
    const QByteArray name = QFile::encodeName(QFileInfo(kept).fileName());
    const FileHandle file(::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (file.isOpen() && ::fstat(file.fd(), &info) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::geteuid())
        ::fchmod(file.fd(), keptBits);
}

// Tries the names of the series in turn with `make`, which gives 0 or an
// error number; a name that is taken moves on to the next.
template <typename Make>
Kept firstFree(const QString& stem, Make make)
{
    int error = EEXIST;
    for (int n = 1; n <= maxNames && error == EEXIST; ++n) {
        const QString path = candidate(stem, n);
        error = make(QFile::encodeName(QFileInfo(path).fileName()));
        if (error == 0)
            return {path, {}};
    }
    return {{}, qt_error_string(error)};
}

// Keeps the file at `path` under the first free name of the series by
// `make` (the folder, the file's name there, the new name), within the file's
// folder; what was kept is then the owner's alone.
template <typename Make>
Kept keptFrom(const QString& path, const QString& stem, Make make)
{
    const Place place = placeOf(path);
    if (!place.folder.isOpen())
        return {{}, place.error};
    const int at = place.folder.fd();
    Kept kept = firstFree(stem, [&](const QByteArray& to) { return make(at, place.name, to); });
    if (!kept.path.isEmpty())
        closeToOthers(at, kept.path);
    return kept;
}

} // namespace

QString stem(const QString& path, const QString& mark, const QDateTime& time)
{
    return path + mark + time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

Kept move(const QString& path, const QString& stem)
{
    return keptFrom(path, stem, moveTo);
}

Kept keep(const QString& path, const QString& stem)
{
    QByteArray bytes;
    bool copying = false;
    return keptFrom(path, stem, [&](int at, const QByteArray& name, const QByteArray& to) {
        if (!copying) {
            if (::linkat(at, name.constData(), at, to.constData(), 0) == 0)
                return 0;
            if (errno == EEXIST || errno == ENOENT)
                return errno;
            QString unused;
            if (!readAt(at, name, &bytes, &unused))
                return EACCES;
            copying = true;
        }
        return createWith(at, to, bytes);
    });
}

Kept copy(const QByteArray& bytes, const QString& stem)
{
    const Place place = placeOf(stem);
    if (!place.folder.isOpen())
        return {{}, place.error};
    const int at = place.folder.fd();
    return firstFree(stem, [at, &bytes](const QByteArray& to) { return createWith(at, to, bytes); });
}

Kept copyFile(const QString& path, const QString& stem)
{
    const Place place = placeOf(path);
    if (!place.folder.isOpen())
        return {{}, place.error};
    QByteArray bytes;
    QString error;
    if (!readAt(place.folder.fd(), place.name, &bytes, &error))
        return {{}, error};
    return copy(bytes, stem);
}

} // namespace KeptAside
