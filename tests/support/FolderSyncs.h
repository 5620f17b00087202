#pragma once

#include <QStringList>

// Which folders were synced (fsync of an open folder) while a recording ran.
// A test executable that uses this gets the support's fsync in place of the
// C library's (see SystemCalls.cpp): it notes folders, then does the real
// sync.
namespace FolderSyncs {

void start();
// The folders synced since start(), in order, as absolute paths.
QStringList stop();

// For SystemCalls.cpp: notes `fd` when it is a folder and a recording runs.
void note(int fd);

} // namespace FolderSyncs
