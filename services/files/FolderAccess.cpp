#include "services/files/FolderAccess.h"

#include "services/files/DataFolder.h"
#include "services/files/FileMessages.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FolderAccess {

namespace {

constexpr mode_t folderBits = S_IRWXU;
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

Opened failed(const QString& error)
{
    return {FileHandle(), error};
}

// Closes an open folder of this user to others; what a link points to was
// not opened, so it is never changed here.
void closeToOthers(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 07777) != folderBits)
        ::fchmod(fd, folderBits);
}

// Every missing folder of the path, from the top, 0700; the system resolves
// the path as it stands.
bool makePlain(const QString& clean)
{
    qsizetype next = clean.indexOf(u'/', 1);
    for (;;) {
        const QByteArray native = QFile::encodeName(next < 0 ? clean : clean.left(next));
        struct stat info;
        if (::stat(native.constData(), &info) != 0 && ::mkdir(native.constData(), folderBits) != 0
            && errno != EEXIST)
            return false;
        if (next < 0)
            return true;
        next = clean.indexOf(u'/', next + 1);
    }
}

Opened openPlain(const QString& clean, bool create)
{
    if (create && !makePlain(clean))
        return failed(FileMessages::systemError(errno));
    const QByteArray native = QFile::encodeName(clean);
    FileHandle folder(::open(native.constData(), folderFlags));
    if (!folder.isOpen())
        return failed(FileMessages::systemError(errno));
    struct stat info;
    if (create && ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        closeToOthers(folder.fd());
    return {std::move(folder), {}};
}

// Below the data folder: one name at a time, never through a link.
Opened openBelow(const QString& data, const QString& clean, bool create)
{
    Opened opened = openPlain(data, create);
    if (!opened.folder.isOpen())
        return opened;
    if (const QString refusal = DataFolder::refusal(); !refusal.isEmpty())
        return failed(refusal);
    const QStringList names = clean.mid(data.size() + 1).split(u'/', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        const QByteArray native = QFile::encodeName(name);
        const int at = opened.folder.fd();
        int fd = ::openat(at, native.constData(), folderFlags | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT && create) {
            if (::mkdirat(at, native.constData(), folderBits) != 0 && errno != EEXIST)
                return failed(FileMessages::systemError(errno));
            fd = ::openat(at, native.constData(), folderFlags | O_NOFOLLOW);
        }
        if (fd < 0) {
            const int error = errno;
            struct stat info;
            if (::fstatat(at, native.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                return failed(FileMessages::linkInDataFolder.arg(name));
            return failed(FileMessages::systemError(error));
        }
        opened.folder.reset(fd);
        if (create)
            closeToOthers(fd);
    }
    return opened;
}

Opened reach(const QString& path, bool create)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QString data = DataFolder::location();
    if (DataFolder::contains(clean))
        return openBelow(data, clean, create);
    return openPlain(clean, create);
}

} // namespace

Opened open(const QString& path)
{
    return reach(path, false);
}

Opened make(const QString& path)
{
    return reach(path, true);
}

bool eachName(int folder, const std::function<void(const char* name)>& visit)
{
    // A handle of its own, so that each listing starts at the beginning: a
    // copy of the handle (dup) would share its place in the folder, and a
    // second listing through it would find nothing.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..")
            visit(entry->d_name);
    }
    ::closedir(dir);
    return true;
}

} // namespace FolderAccess
