#pragma once

#include <QString>

// Where sessions keep their files: the data folder with sessions.json, and
// per session its research memory, run journal and output folder. Paths are
// made only from ids that are one safe name (Sessions::isValidId); any other
// id gives an empty path, so nothing read from outside leaves its folder.
namespace SessionFiles {

// The writable application data folder, created (0700, as every folder
// below it).
QString dataDir();
QString sessionsPath();

// Each creates its parent folder; empty for an id that is not a safe name.
QString memoryPath(const QString& id);
QString journalPath(const QString& id);
QString outputDir(const QString& id); // not created

// At every start: the sessions' folders closed to others (0700), and what
// saves cut short by a kill left beside the sessions' memory files,
// journals and documents removed (sessions.json's own are its store's).
void tidy();

// Deletes the journal, the memory file and the output folder of a session,
// never through a link: a link there is removed, not what it points to.
// Missing files are not an error; an invalid id deletes nothing.
void remove(const QString& id);

} // namespace SessionFiles
