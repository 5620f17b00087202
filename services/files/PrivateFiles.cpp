#include "services/files/PrivateFiles.h"

#include "services/files/FileMessages.h"
#include "services/files/FolderAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

constexpr mode_t fileBits = S_IRUSR | S_IWUSR;

// Tightens a file of this user, never through a link: the link's target may
// be anything.
bool closeToOthers(const QString& path, mode_t bits)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return false;
    if (info.st_uid != ::geteuid() || (info.st_mode & 07777) == bits)
        return true;
    return ::chmod(native.constData(), bits) == 0;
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
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Append | extra, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = file.errorString();
        return false;
    }
    return true;
}

bool prepare(const QString& path)
{
    if (!makeFolder(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileBits);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno == EEXIST && closeToOthers(path, fileBits);
}

} // namespace PrivateFiles
