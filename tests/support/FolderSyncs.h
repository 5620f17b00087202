#pragma once

#include <QStringList>

// Which folders were synced (fsync of an open folder) while a recording ran.
// A test executable that uses this gets this file's fsync in place of the C
// library's: it notes folders, then does the real sync.
namespace FolderSyncs {

void start();
// The folders synced since start(), in order, as absolute paths.
QStringList stop();

} // namespace FolderSyncs
