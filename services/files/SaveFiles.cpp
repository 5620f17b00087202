#include "services/files/SaveFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SaveFiles {

namespace {

constexpr qsizetype templateLetters = 6;

bool isTemplateTail(QStringView tail)
{
    if (tail.size() != templateLetters)
        return false;
    for (QChar c : tail) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

bool removeIfOwnFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return ::unlink(native.constData()) == 0;
}

} // namespace

bool commit(QSaveFile& file)
{
    if (!file.commit())
        return false;
    // The new file is whole and in place; a folder that cannot be synced
    // only leaves the rename to the system's own time.
    syncFolderOf(QFileInfo(file.fileName()).canonicalFilePath());
    return true;
}

bool syncFolderOf(const QString& filePath)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

int removeLeftovers(const QString& path)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    return removeLeftovers(target.absolutePath(), [&name](QStringView store) { return store == name; });
}

int removeLeftovers(const QString& folder, const std::function<bool(QStringView name)>& isStoreName)
{
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("*.??????")},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    int removed = 0;
    for (const QString& name : names) {
        const QStringView view(name);
        const qsizetype dot = name.size() - templateLetters - 1;
        if (dot <= 0 || name.at(dot) != u'.' || !isTemplateTail(view.sliced(dot + 1))
            || !isStoreName(view.first(dot)))
            continue;
        if (removeIfOwnFile(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace SaveFiles
