/*
 * Finds and deletes temporary files that interrupted saves left in a folder. The overload for one
 * path calls the one for a folder with an exact name match; that one lists the folder, filters
 * names through isLeftover and checks each remaining entry before unlinking it. isTemplateTail
 * tests length and characters, and isSaveTail adds the required mix.
 */
#include "services/files/SaveFiles.h"

#include "services/files/FolderAccess.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SaveFiles {

namespace {

constexpr qsizetype templateLetters = 6;

bool isLeftover(const QString& name, const std::function<bool(QStringView name)>& isStoreName)
{
    // For "a.json.Ab3xYz", 13 characters, dot is 13 - 6 - 1 = 6, leaving "a.json" and "Ab3xYz".
    // Requiring dot > 0 rejects an empty store name and keeps at() from a negative index.
    const qsizetype dot = name.size() - templateLetters - 1;
    return dot > 0 && name.at(dot) == u'.' && isSaveTail(QStringView(name).sliced(dot + 1))
        && isStoreName(QStringView(name).first(dot));
}

} // namespace

bool isTemplateTail(QStringView tail)
{
    if (tail.size() != templateLetters)
        return false;
    for (QChar c : tail) {
        const char16_t u = c.unicode();
        // Plain ASCII ranges: a Cyrillic letter, which QChar::isLetter would accept, fails here.
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

bool isSaveTail(QStringView tail)
{
    if (!isTemplateTail(tail))
        return false;
    bool digit = false, upper = false, lower = false;
    for (QChar c : tail) {
        const char16_t u = c.unicode();
        digit = digit || (u >= u'0' && u <= u'9');
        upper = upper || (u >= u'A' && u <= u'Z');
        lower = lower || (u >= u'a' && u <= u'z');
    }
    return digit && upper && lower;
}

int removeLeftovers(const QString& path)
{
    const QFileInfo target(path);
    const QString name = target.fileName();
    return removeLeftovers(target.absolutePath(), [&name](QStringView store) { return store == name; });
}

int removeLeftovers(const QString& folder, const std::function<bool(QStringView name)>& isStoreName)
{
    FolderAccess::Opened opened = FolderAccess::open(folder);
    if (!opened.folder.isOpen())
        return 0;
    const int at = opened.folder.fd();
    int removed = 0;
    FolderAccess::eachName(at, [&](const char* name) {
        if (!isLeftover(QFile::decodeName(name), isStoreName))
            return;
        struct stat info;
        if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
            && info.st_uid == ::geteuid() && ::unlinkat(at, name, 0) == 0)
            ++removed;
    });
    return removed;
}

} // namespace SaveFiles
