/*
 * Works out the data folder's path, creates it, and tells whether it belongs to this user and
 * whether a path lies in it. Each function asks location anew, so nothing is cached.
 */
#include "services/files/DataFolder.h"

#include "services/files/FileMessages.h"
#include "services/files/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace DataFolder {

namespace {

bool isOthers(const QString& path)
{
    // stat follows links, so the owner of the target counts. A missing folder is not another's,
    // which lets a first start pass.
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid != ::geteuid();
}

} // namespace

QString location()
{
    return QDir::cleanPath(
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).absolutePath());
}

QString make()
{
    const QString folder = location();
    // The parent comes first, as the folder is made inside it.
    PrivateFiles::makeFolder(QFileInfo(folder).absolutePath());
    PrivateFiles::makeFolder(folder);
    return folder;
}

QString refusal()
{
    const QString folder = location();
    if (isOthers(folder) || isOthers(QFileInfo(folder).absolutePath()))
        return FileMessages::foreignDataFolder.arg(QDir::toNativeSeparators(folder));
    return {};
}

bool contains(const QString& path)
{
    const QString folder = location();
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // The slash check keeps siblings out: for /a/data, /a/database shares the prefix but has "b"
    // at index 7.
    return clean == folder || (clean.startsWith(folder) && clean.at(folder.size()) == u'/');
}

} // namespace DataFolder
