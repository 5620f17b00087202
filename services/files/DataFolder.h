#pragma once

#include <QString>

// The folder the program keeps its files in: the platform's application
// data location (the test folders in test mode), inside the organisation's
// folder.
namespace DataFolder {

// Where it is; nothing is made.
QString location();

// Makes it when missing and closes it and the organisation's folder to
// others (0700), whatever the umask or an older version left. Returns
// location().
QString make();

// Empty while the folder and the organisation's folder are this user's;
// else why the program neither reads nor writes there.
QString refusal();

// Whether `path` is the folder or lies in it.
bool contains(const QString& path);

} // namespace DataFolder
