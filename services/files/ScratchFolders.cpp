#include "services/files/ScratchFolders.h"

#include "services/files/FileHandle.h"
#include "services/files/FolderAccess.h"

#include <QByteArrayList>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ScratchFolders {

namespace {

// Far more than a scratch folder of the program ever holds.
constexpr int maxEntries = 64;

// The names in the folder open as `fd`; false when it cannot be listed.
bool namesIn(int fd, QByteArrayList* names)
{
    return FolderAccess::eachName(fd, [names](const char* name) { names->append(name); });
}

// Whether the folder open as `fd` holds files alone, all this user's
// regular files of scratch names, and not too many; their names go to `files`.
bool scratchFiles(int fd, const std::function<bool(QStringView name)>& isScratchFile, QByteArrayList* files)
{
    if (!namesIn(fd, files) || files->size() > maxEntries)
        return false;
    for (const QByteArray& name : std::as_const(*files)) {
        struct stat info;
        if (!isScratchFile(QFile::decodeName(name))
            || ::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid())
            return false;
    }
    return true;
}

} // namespace

int removeIn(const QString& parent, const std::function<bool(QStringView name)>& isScratch,
             const std::function<bool(QStringView name)>& isScratchFile)
{
    const FileHandle folder(
        ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen())
        return 0;
    QByteArrayList candidates;
    if (!namesIn(folder.fd(), &candidates))
        return 0;
    candidates.removeIf([&isScratch](const QByteArray& name) { return !isScratch(QFile::decodeName(name)); });
    int removed = 0;
    for (const QByteArray& name : candidates) {
        // Opened once, never through a link; what is checked is what goes.
        const FileHandle scratch(
            ::openat(folder.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info;
        if (!scratch.isOpen() || ::fstat(scratch.fd(), &info) != 0 || info.st_uid != ::geteuid())
            continue;
        QByteArrayList files;
        if (!scratchFiles(scratch.fd(), isScratchFile, &files) || files.isEmpty())
            continue;
        for (const QByteArray& file : files)
            ::unlinkat(scratch.fd(), file.constData(), 0);
        // A folder put in its place since it was opened is not this one.
        struct stat named;
        if (::fstatat(folder.fd(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == info.st_dev && named.st_ino == info.st_ino
            && ::unlinkat(folder.fd(), name.constData(), AT_REMOVEDIR) == 0)
            ++removed;
    }
    return removed;
}

} // namespace ScratchFolders
