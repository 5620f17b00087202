#include "services/settings/SettingsFile.h"

#include "services/files/AtomicFile.h"
#include "services/files/FileCopy.h"
#include "services/files/FileHandle.h"
#include "services/files/FileMessages.h"
#include "services/files/PrivateFiles.h"
#include "services/files/RemoveFiles.h"
#include "services/files/SaveFiles.h"
#include "services/files/WholeRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFile {

namespace {

// Far more than the program's settings ever hold.
constexpr off_t maxBytes = 1024 * 1024;

// QSettings says only that it could not write; the disk's own error stays with it.
const QString notTaken = QStringLiteral("дискът не прие данните");
// Room for QSettings' lock file beside what it writes.
constexpr qsizetype lockRoom = 4096;
// As many links in turn as the system follows.
constexpr int maxLinks = 40;

const QString linksInACircle = QStringLiteral("връзката на мястото на файла води в кръг");
const QString linkToNoFile = QStringLiteral("връзката на мястото на файла води до нещо, което не е файл");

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

// Where the settings file is written: at its name, or, when a link stands
// there (the settings kept with the user's other dotfiles), at the file the
// links lead to, which is replaced whole so the links stay as they are.
// Empty, with why in `error`, when they lead nowhere a file can be written.
QString writtenPath(const QString& path, QString* error)
{
    QString at = path;
    for (int hop = 0; hop <= maxLinks; ++hop) {
        const QByteArray native = QFile::encodeName(at);
        struct stat info;
        if (::lstat(native.constData(), &info) != 0) {
            if (errno == ENOENT)
                return at; // written anew there
            *error = FileMessages::systemError(errno);
            return {};
        }
        if (S_ISREG(info.st_mode))
            return at;
        if (!S_ISLNK(info.st_mode)) {
            *error = S_ISDIR(info.st_mode) ? FileMessages::systemError(EISDIR) : linkToNoFile;
            return {};
        }
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(native.constData(), target.data(), size_t(target.size()));
        if (length < 0) {
            *error = FileMessages::systemError(errno);
            return {};
        }
        target.truncate(length);
        const QString next = QFile::decodeName(target);
        at = QDir::cleanPath(QDir::isAbsolutePath(next) ? next : QFileInfo(at).absolutePath() + u'/' + next);
    }
    *error = linksInACircle;
    return {};
}

// The start of a scratch folder's name beside the settings file; six
// letters or digits follow.
QString scratchPrefix(const QString& path)
{
    return u'.' + QFileInfo(path).fileName() + QStringLiteral(".scratch-");
}

bool isScratchName(QStringView name, QStringView prefix)
{
    return name.startsWith(prefix) && SaveFiles::isTemplateTail(name.sliced(prefix.size()));
}

// A folder of its own beside the settings file for QSettings to write in,
// gone with it: the settings save needs room nowhere else, and what a kill
// leaves of it is found again (removeLeftovers).
class Scratch
{
public:
    explicit Scratch(const QString& settingsPath)
    {
        QByteArray name = QFile::encodeName(QFileInfo(settingsPath).absolutePath() + u'/'
                                            + scratchPrefix(settingsPath) + QStringLiteral("XXXXXX"));
        if (::mkdtemp(name.data()))
            m_path = QFile::decodeName(name);
        else
            m_error = FileMessages::systemError(errno);
    }
    ~Scratch()
    {
        if (!m_path.isEmpty())
            RemoveFiles::tree(m_path);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    const QString& errorString() const { return m_error; }
    QString filePath(const QString& name) const { return m_path + u'/' + name; }

private:
    QString m_path;
    QString m_error;
};

QString writeScratch(const QString& path, const QByteArray& bytes)
{
    const FileHandle file(::open(QFile::encodeName(path).constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!file.isOpen())
        return FileMessages::systemError(errno);
    const int error = FileCopy::writeAll(file.fd(), bytes.constData(), bytes.size());
    return error ? FileMessages::systemError(error) : QString();
}

// Why QSettings could not write in the scratch folder, as the disk tells a
// file of the size it wrote (a full disk, a quota, a failing disk); its own
// words when the disk takes that file.
QString whyNotTaken(const QString& probe, qsizetype size)
{
    const FileHandle file(::open(QFile::encodeName(probe).constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (!file.isOpen())
        return FileMessages::systemError(errno);
    const QByteArray filler(size, '\n');
    int error = FileCopy::writeAll(file.fd(), filler.constData(), filler.size());
    if (error == 0 && ::fsync(file.fd()) != 0)
        error = errno;
    return error ? FileMessages::systemError(error) : notTaken;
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
QString compose(const QString& path, const QByteArray& current, const Values& values, QByteArray* bytes)
{
    const Scratch scratch(path);
    if (!scratch.isValid())
        return scratch.errorString();
    const QString made = scratch.filePath(QStringLiteral("settings.ini"));
    if (const QString error = writeScratch(made, current); !error.isEmpty())
        return error;
    qsizetype size = current.size() + lockRoom;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        size += it.key().size() + it.value().toUtf8().size() + 2;
    const auto refused = [&] { return whyNotTaken(scratch.filePath(QStringLiteral("room")), size); };
    QVariantMap meant;
    {
        QSettings settings(made, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return refused();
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
        return refused();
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

void removeLeftovers()
{
    const QString path = QSettings().fileName();
    // Beside the file a link leads to (the user's own folder) nothing is
    // removed by its name: a cut save's temporary file there stays.
    SaveFiles::removeLeftovers(path);
    const QFileInfo file(path);
    const QString prefix = scratchPrefix(path);
    const QByteArray folder = QFile::encodeName(file.absolutePath());
    const QStringList names = file.dir().entryList(
        {prefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        // Only this user's folders of the name's pattern; a link there stays.
        struct stat info;
        const QByteArray native = folder + '/' + QFile::encodeName(name);
        if (isScratchName(name, prefix) && ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode)
            && info.st_uid == ::geteuid())
            RemoveFiles::tree(file.dir().filePath(name));
    }
}

QString write(const Values& values)
{
    const QString path = QSettings().fileName();
    QString error;
    if (!PrivateFiles::makeFolder(QFileInfo(path).absolutePath(), &error))
        return error;
    const QString written = writtenPath(path, &error);
    if (written.isEmpty())
        return error;
    struct stat old;
    const bool existed = ::stat(QFile::encodeName(path).constData(), &old) == 0;
    QByteArray bytes;
    if (error = readCurrent(path, &bytes); !error.isEmpty())
        return error;
    if (error = compose(path, bytes, values, &bytes); !error.isEmpty())
        return error;
    AtomicFile file(written);
    if (!file.open())
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString();
    if (existed)
        markNew(file.takeCommitted().fd(), old);
    return {};
}

} // namespace SettingsFile
