#include "services/files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

namespace {

constexpr mode_t folderBits = S_IRWXU;
constexpr mode_t fileBits = S_IRUSR | S_IWUSR;

// Tightens a folder or file of this user, never through a link: the link's
// target may be anything.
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

bool makeFolder(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // Every missing component, from the top, 0700.
    qsizetype next = clean.indexOf(u'/', 1);
    for (;;) {
        const QByteArray native = QFile::encodeName(next < 0 ? clean : clean.left(next));
        struct stat info;
        if (::stat(native.constData(), &info) != 0 && ::mkdir(native.constData(), folderBits) != 0
            && errno != EEXIST)
            return false;
        if (next < 0)
            break;
        next = clean.indexOf(u'/', next + 1);
    }
    if (!QFileInfo(clean).isDir())
        return false;
    closeToOthers(clean, folderBits);
    return true;
}

bool open(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // On the temporary file until the commit: never readable by others, not
    // even for a moment, and not made wider by the file it replaces.
    if (!file.setPermissions(fileMode)) {
        file.cancelWriting();
        return false;
    }
    return true;
}

bool openAppend(QFile& file, QString* error, QIODevice::OpenMode extra)
{
    // Never through a link at the name: the file is made where it is named.
    const QByteArray native = QFile::encodeName(file.fileName());
    const int fd =
        ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, fileBits);
    if (fd < 0) {
        *error = qt_error_string(errno);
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
