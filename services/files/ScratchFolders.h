#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// Scratch folders a kill left behind, in a folder others may write in too
// (the system's temporary folder). Only what is plainly the program's own
// goes: a folder of this user, never reached through a link, that holds
// this user's regular files of the names its writer made, and nothing
// else. An empty one may be another's that has just been made, and stays.
namespace ScratchFolders {

// Removes each folder in `parent` whose name `isScratch` accepts and that
// holds files, all of names `isScratchFile` accepts; any other folder stays
// whole. Returns how many went.
int removeIn(const QString& parent, const std::function<bool(QStringView name)>& isScratch,
             const std::function<bool(QStringView name)>& isScratchFile);

} // namespace ScratchFolders
