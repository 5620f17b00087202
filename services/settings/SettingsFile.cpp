#include "services/settings/SettingsFile.h"

#include "services/files/AtomicFile.h"
#include "services/files/FileHandle.h"
#include "services/files/FileMessages.h"
#include "services/files/PrivateFiles.h"
#include "services/files/WholeRead.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantMap>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFile {

namespace {

// Far more than the program's settings ever hold.
constexpr off_t maxBytes = 1024 * 1024;

// The file as QSettings reads it, through a link too; nothing when it is
// missing, or is no regular file (a device or a pipe there holds no settings).
QString readCurrent(const QString& path, QByteArray* bytes)
{
    bytes->clear();
    const FileHandle file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen())
        return errno == ENOENT ? QString() : FileMessages::systemError(errno);
    struct stat info;
    if (::fstat(file.fd(), &info) != 0)
        return FileMessages::systemError(errno);
    if (!S_ISREG(info.st_mode))
        return {};
    if (info.st_size > maxBytes)
        return FileMessages::systemError(EFBIG);
    if (const int failed = WholeRead::read(file.fd(), qsizetype(info.st_size), bytes))
        return FileMessages::systemError(failed);
    return {};
}

QString writeScratch(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        return file.errorString();
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
}

QVariantMap everything(const QSettings& settings)
{
    QVariantMap all;
    for (const QString& key : settings.allKeys())
        all.insert(key, settings.value(key));
    return all;
}

// The new file's text, made by QSettings from the current one in a private
// scratch folder, and taken only once a second reading finds in it exactly
// what was meant: QSettings' save file can lose what it writes.
QString compose(const QByteArray& current, const Values& values, QByteArray* bytes)
{
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return scratch.errorString();
    const QString made = scratch.filePath(QStringLiteral("settings.ini"));
    if (const QString error = writeScratch(made, current); !error.isEmpty())
        return error;
    QVariantMap meant;
    {
        QSettings settings(made, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return FileMessages::systemError(EIO);
        meant = everything(settings);
    }
    QFile file(made);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    *bytes = file.readAll();
    const QString check = scratch.filePath(QStringLiteral("check.ini"));
    if (const QString error = writeScratch(check, *bytes); !error.isEmpty())
        return error;
    if (everything(QSettings(check, QSettings::IniFormat)) != meant)
        return FileMessages::systemError(EIO);
    return {};
}

qint64 msecsOf(const timespec& time)
{
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// QSettings reads a file again only when its size or its time, to the
// millisecond, changed: a new file of the old one's size made within the
// same millisecond would go unseen by this process.
void markNew(int fd, const struct stat& old)
{
    struct stat now;
    if (::fstat(fd, &now) != 0 || now.st_size != old.st_size || msecsOf(now.st_mtim) != msecsOf(old.st_mtim))
        return;
    timespec later = old.st_mtim;
    later.tv_nsec += 1000000;
    if (later.tv_nsec >= 1000000000) {
        later.tv_nsec -= 1000000000;
        ++later.tv_sec;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, later};
    ::futimens(fd, times);
}

} // namespace

Values changed(const Values& values)
{
    const QSettings settings;
    Values differ;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!settings.contains(it.key()) || settings.value(it.key()).toString() != it.value())
            differ.insert(it.key(), it.value());
    }
    return differ;
}

bool holds(const Values& values)
{
    return changed(values).isEmpty();
}

QString write(const Values& values)
{
    const QString path = QSettings().fileName();
    QString error;
    if (!PrivateFiles::makeFolder(QFileInfo(path).absolutePath(), &error))
        return error;
    struct stat old;
    const bool existed = ::stat(QFile::encodeName(path).constData(), &old) == 0;
    QByteArray bytes;
    if (error = readCurrent(path, &bytes); !error.isEmpty())
        return error;
    if (error = compose(bytes, values, &bytes); !error.isEmpty())
        return error;
    AtomicFile file(path);
    if (!file.open())
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    if (existed)
        markNew(file.takeCommitted().fd(), old);
    return {};
}

} // namespace SettingsFile
