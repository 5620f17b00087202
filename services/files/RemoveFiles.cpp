/*
 * Removes one file or a whole tree by name, relative to an open parent folder. Both public
 * functions go through remove, which opens the parent and either unlinks the name or hands it to
 * the recursive removeAt. A name already gone counts as removed, so a second call succeeds too.
 */
#include "services/files/RemoveFiles.h"

#include "services/files/FolderAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RemoveFiles {

namespace {

// Deeper than any folder the program makes; a deeper tree stays.
constexpr int maxDepth = 32;

bool removeAt(int at, const char* name, int depth)
{
    struct stat info;
    if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(at, name, 0) == 0 || errno == ENOENT;
    if (depth >= maxDepth)
        return false;
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // fdopendir takes over the descriptor only on success; after that closedir closes it.
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool emptied = true;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView entryName(entry->d_name);
        if (entryName == "." || entryName == "..")
            continue;
        // The recursive call stands before `&& emptied`, so one failure does not stop the rest
        // from being removed.
        emptied = removeAt(::dirfd(dir), entry->d_name, depth + 1) && emptied;
    }
    ::closedir(dir);
    return emptied && (::unlinkat(at, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

bool remove(const QString& path, bool wholeTree)
{
    const QFileInfo target(path);
    const QByteArray name = QFile::encodeName(target.fileName());
    // A path ending in a slash, such as "a/b/", has an empty file name and is refused.
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    const FolderAccess::Opened folder = FolderAccess::open(target.absolutePath());
    if (!folder.folder.isOpen()) {
        const QFileInfo parent(target.absolutePath()); // a missing folder holds nothing
        return !parent.exists() && !parent.isSymLink();
    }
    if (wholeTree)
        return removeAt(folder.folder.fd(), name.constData(), 0);
    return ::unlinkat(folder.folder.fd(), name.constData(), 0) == 0 || errno == ENOENT;
}

} // namespace

bool file(const QString& path)
{
    return remove(path, false);
}

bool tree(const QString& path)
{
    return remove(path, true);
}

} // namespace RemoveFiles
