/*
 * Builds the paths of the sessions' files under one data folder, and tidies or deletes what lies
 * there. The path functions check the id before using it, and remove goes through them, so
 * deletion reaches the same places as writing.
 */
#include "app/sessions/SessionFiles.h"

#include "app/sessions/Session.h"
#include "services/files/DataFolder.h"
#include "services/files/PrivateFiles.h"
#include "services/files/RemoveFiles.h"
#include "services/files/SaveFiles.h"

#include <QDir>

namespace SessionFiles {

namespace {

QString inFolder(const QString& folder, const QString& id, const QString& suffix)
{
    // Checked before the folder is made, so a refused id leaves nothing on disk.
    if (!Sessions::isValidId(id))
        return {};
    const QString dir = dataDir() + u'/' + folder;
    PrivateFiles::makeFolder(dir);
    return dir + u'/' + id + suffix;
}

// "<id><suffix>" for an id the program makes.
bool isSessionFile(QStringView name, QLatin1StringView suffix)
{
    // The suffix test must come first, because chopped needs a name at least as long as the
    // suffix; "demo.json" leaves "demo".
    return name.endsWith(suffix) && Sessions::isValidId(name.chopped(suffix.size()).toString());
}

} // namespace

QString dataDir()
{
    return DataFolder::make();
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

void tidy()
{
    const QString data = dataDir();
    const QString memory = data + QStringLiteral("/memory");
    const QString journal = data + QStringLiteral("/journal");
    const QString output = data + QStringLiteral("/output");
    for (const QString& folder : {memory, journal, output}) {
        // makeFolder would create a missing folder, so only those already there are closed.
        if (QFileInfo(folder).isDir())
            PrivateFiles::makeFolder(folder);
    }
    SaveFiles::removeLeftovers(
        memory, [](QStringView name) { return isSessionFile(name, QLatin1StringView(".json")); });
    SaveFiles::removeLeftovers(
        journal, [](QStringView name) { return isSessionFile(name, QLatin1StringView(".jsonl")); });
    // Linked folders are left out, so the loop neither changes permissions nor removes files
    // through a link.
    const QStringList ids = QDir(output).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString& id : ids) {
        if (!Sessions::isValidId(id))
            continue;
        const QString folder = output + u'/' + id;
        PrivateFiles::makeFolder(folder);
        SaveFiles::removeLeftovers(folder, [](QStringView name) { return name.endsWith(u".md"); });
    }
}

void remove(const QString& id)
{
    // For a refused id the paths below would be empty, and no empty path may reach the delete
    // calls.
    if (!Sessions::isValidId(id))
        return;
    // Asking for this path creates the journal folder if it is missing, even when there is nothing
    // to delete.
    RemoveFiles::file(journalPath(id));
    RemoveFiles::file(memoryPath(id));
    RemoveFiles::tree(outputDir(id));
}

} // namespace SessionFiles
