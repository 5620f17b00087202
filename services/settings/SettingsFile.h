#pragma once

#include <QMap>
#include <QString>

// The settings file of the default QSettings (INI, the native form here),
// written whole as AtomicFile writes: QSettings' own save file reports
// success when the disk has room for its lock but not for the file, and
// leaves the file empty, and it never learns of a sync that failed. The
// text is QSettings' own, made from the file as it is with the new values
// in a scratch folder beside the file (".<file name>.scratch-XXXXXX") and
// read back before it goes in place. Reading stays with QSettings.
namespace SettingsFile {

// Settings key to its text.
using Values = QMap<QString, QString>;

// The values the file does not hold yet.
Values changed(const Values& values);

// Whether the file holds every one of the values.
bool holds(const Values& values);

// Replaces the file with one that holds the values besides everything else
// it held; empty on success, else why not, and the file is as it was. A
// link at the file's name stays: the file it leads to is replaced.
QString write(const Values& values);

// Removes what writes cut short by a kill left beside the file: its save
// files and scratch folders, never through a link. The scratch folders
// earlier versions made in the system's temporary folder ("Velmora-XXXXXX")
// stay: nothing tells them from a folder of the user's of such a name.
void removeLeftovers();

} // namespace SettingsFile
