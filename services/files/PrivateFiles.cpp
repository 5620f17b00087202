/*
 * Makes folders and files that their owner alone can use. The file functions split a path into
 * folder and name, get the folder's descriptor from FolderAccess and open the name relative to it.
 * Existing files are tightened through prepare, which makes the folder first; openAppend sets the
 * mode only when it creates the file.
 */
#include "services/files/PrivateFiles.h"

#include "services/files/AtomicFile.h"
#include "services/files/FileHandle.h"
#include "services/files/FileMessages.h"
#include "services/files/FolderAccess.h"
#include "services/files/WholeRead.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

constexpr mode_t fileBits = S_IRUSR | S_IWUSR;
// Far more than the program's settings ever hold.
constexpr off_t maxSettingsBytes = 1024 * 1024;

// Tightens a file of this user, never through a link: the link's target may
// be anything. A file with another name is not changed under that name
// either: a copy of its own, closed to others, is renamed into its place.
bool closeToOthers(const QString& path, int folder, const QByteArray& name, mode_t bits)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO; the checks then use the descriptor, so
    // they describe the very file that fchmod changes.
    const FileHandle file(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!file.isOpen() || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Another user's file is left as it is and counts as success; 07777 also compares the setuid,
    // setgid and sticky bits.
    if (info.st_uid != ::geteuid() || (info.st_mode & 07777) == bits)
        return true;
    if (info.st_nlink == 1)
        return ::fchmod(file.fd(), bits) == 0;
    // The mode belongs to the inode, so with st_nlink at 2 an fchmod would show under both names;
    // the contents go to a new file instead.
    QByteArray bytes;
    if (info.st_size > maxSettingsBytes || WholeRead::read(file.fd(), qsizetype(info.st_size), &bytes) != 0)
        return false;
    return AtomicFile::replace(path, bytes).isEmpty();
}

} // namespace

bool makeFolder(const QString& path, QString* error)
{
    const FolderAccess::Opened made = FolderAccess::make(path);
    if (error)
        *error = made.error;
    return made.folder.isOpen();
}

bool openAppend(QFile& file, QString* error, QIODevice::OpenMode extra)
{
    const QFileInfo target(file.fileName());
    const FolderAccess::Opened folder = FolderAccess::open(target.absolutePath());
    if (!folder.folder.isOpen()) {
        *error = folder.error;
        return false;
    }
    const QByteArray name = QFile::encodeName(target.fileName());
    const int fd = ::openat(folder.folder.fd(), name.constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, fileBits);
    if (fd < 0) {
        *error = FileMessages::systemError(errno);
        return false;
    }
    // QFile takes over the descriptor only when this open succeeds; on failure it is closed here.
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | extra, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}

bool prepare(const QString& path)
{
    const QFileInfo target(path);
    if (!makeFolder(target.absolutePath()))
        return false;
    const FolderAccess::Opened folder = FolderAccess::open(target.absolutePath());
    if (!folder.folder.isOpen())
        return false;
    const int at = folder.folder.fd();
    const QByteArray name = QFile::encodeName(target.fileName());
    // O_EXCL tests and creates in one step; a name already taken, even by a dangling link, gives
    // EEXIST and goes on to the checks below.
    const int fd =
        ::openat(at, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileBits);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST)
        return false;
    struct stat info;
    if (::fstatat(at, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        return true;
    return closeToOthers(path, at, name, fileBits);
}

} // namespace PrivateFiles
