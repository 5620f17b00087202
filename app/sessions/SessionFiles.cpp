#include "app/sessions/SessionFiles.h"

#include "app/sessions/Session.h"
#include "services/files/PrivateFiles.h"
#include "services/files/SaveFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace SessionFiles {

namespace {

QString inFolder(const QString& folder, const QString& id, const QString& suffix)
{
    if (!Sessions::isValidId(id))
        return {};
    const QString dir = dataDir() + u'/' + folder;
    PrivateFiles::makeFolder(dir);
    return dir + u'/' + id + suffix;
}

// "<id><suffix>" for an id the program makes.
bool isSessionFile(QStringView name, QLatin1StringView suffix)
{
    return name.endsWith(suffix) && Sessions::isValidId(name.chopped(suffix.size()).toString());
}

} // namespace

QString dataDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    PrivateFiles::makeFolder(dir);
    return dir;
}

QString sessionsPath()
{
    return dataDir() + QStringLiteral("/sessions.json");
}

QString memoryPath(const QString& id)
{
    return inFolder(QStringLiteral("memory"), id, QStringLiteral(".json"));
}

QString journalPath(const QString& id)
{
    return inFolder(QStringLiteral("journal"), id, QStringLiteral(".jsonl"));
}

QString outputDir(const QString& id)
{
    if (!Sessions::isValidId(id))
        return {};
    return dataDir() + QStringLiteral("/output/") + id;
}

void removeLeftovers()
{
    const QString data = dataDir();
    SaveFiles::removeLeftovers(data + QStringLiteral("/memory"), [](QStringView name) {
        return isSessionFile(name, QLatin1StringView(".json"));
    });
    SaveFiles::removeLeftovers(data + QStringLiteral("/journal"), [](QStringView name) {
        return isSessionFile(name, QLatin1StringView(".jsonl"));
    });
    const QDir output(data + QStringLiteral("/output"));
    const QStringList ids = output.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& id : ids) {
        if (Sessions::isValidId(id))
            SaveFiles::removeLeftovers(output.filePath(id),
                                       [](QStringView name) { return name.endsWith(u".md"); });
    }
}

void remove(const QString& id)
{
    if (!Sessions::isValidId(id))
        return;
    QFile::remove(journalPath(id));
    QFile::remove(memoryPath(id));
    QDir(outputDir(id)).removeRecursively();
}

} // namespace SessionFiles
