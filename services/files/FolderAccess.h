#pragma once

#include "services/files/FileHandle.h"

#include <QString>

#include <functional>

// Folders that the program makes, replaces and removes files in by name.
// Below the data folder nothing is reached through a link, since a link
// planted there may point anywhere, and nothing is touched while the data
// folder belongs to another user. Elsewhere (a temporary folder, a folder
// the scientist chose) the path is taken as the system resolves it.
namespace FolderAccess {

struct Opened {
    FileHandle folder; // open for the *at() calls
    QString error;     // why not, when the handle is not open
};

// Opens an existing folder.
Opened open(const QString& path);

// Opens the folder after making every missing folder of the path 0700. The
// folders below the data folder, and the folder itself, when they are this
// user's and let others in, are closed to them; a link's target is never
// changed.
Opened make(const QString& path);

// Calls `visit` with each name in the folder open as `folder`, but "." and
// ".."; false when it cannot be listed.
bool eachName(int folder, const std::function<void(const char* name)>& visit);

} // namespace FolderAccess
