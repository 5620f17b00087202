#pragma once

#include <QString>

// Removing the program's own files and folders by name, never through a
// link: a link met anywhere is removed itself and what it points to stays.
// Below the data folder the folder is reached as FolderAccess allows.
namespace RemoveFiles {

// Removes the file or link at `path`. True when nothing is left there.
bool file(const QString& path);

// Removes the folder at `path` with everything in it (or the file or link
// there). True when nothing is left there.
bool tree(const QString& path);

} // namespace RemoveFiles
