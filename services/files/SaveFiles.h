#pragma once

#include <QString>
#include <QStringView>

#include <functional>

// What saves of files replaced whole (AtomicFile, and the settings
// library's save file) leave behind when a kill cuts them short.
namespace SaveFiles {

// Removes what saves of `path` cut short by a kill left beside it: this
// user's regular files named "<file name>.XXXXXX" with the tail of
// isSaveTail, the temporary names of AtomicFile. Nothing else is touched,
// links included (nor "<file name>.backup", a name a person gives), and
// below the data folder nothing through a linked folder. Returns how many
// went.
int removeLeftovers(const QString& path);

// The same for every store file of `folder` whose name `isStoreName` accepts
// (for example "<session id>.json").
int removeLeftovers(const QString& folder, const std::function<bool(QStringView name)>& isStoreName);

// Whether `tail` is six letters or digits, as the temporary names of saves
// and of Qt's temporary files and folders end.
bool isTemplateTail(QStringView tail);

// Whether `tail` is six letters and digits with a digit, a capital and a
// small letter among them, as AtomicFile makes the tails of its temporary
// names: a word a person puts after a name (backup, Backup, old123) never is.
bool isSaveTail(QStringView tail);

} // namespace SaveFiles
