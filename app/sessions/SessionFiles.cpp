#include "app/sessions/SessionFiles.h"

#include "app/sessions/Session.h"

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
    QDir().mkpath(dir);
    return dir + u'/' + id + suffix;
}

} // namespace

QString dataDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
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

void remove(const QString& id)
{
    if (!Sessions::isValidId(id))
        return;
    QFile::remove(journalPath(id));
    QFile::remove(memoryPath(id));
    QDir(outputDir(id)).removeRecursively();
}

} // namespace SessionFiles
