#pragma once

#include <QString>
#include <QStringView>

#include <functional>

class QSaveFile;

// Files the program replaces whole through a save file (a temporary file
// beside the target, renamed over it when complete).
namespace SaveFiles {

// Commits the save file, then syncs its folder: the rename itself is on the
// disk, so a power loss after the save cannot bring back the old file. False
// when the commit failed (the old file then stays whole).
bool commit(QSaveFile& file);

// Syncs the folder that holds `filePath`, so that a rename or a new name in
// it lasts. False when it could not.
bool syncFolderOf(const QString& filePath);

// Removes what saves of `path` cut short by a kill left beside it: this
// user's regular files named "<file name>.XXXXXX", six letters or digits,
// the temporary names of a save file. Nothing else is touched, links
// included. Returns how many went.
int removeLeftovers(const QString& path);

// The same for every store file of `folder` whose name `isStoreName` accepts
// (for example "<session id>.json").
int removeLeftovers(const QString& folder, const std::function<bool(QStringView name)>& isStoreName);

} // namespace SaveFiles
