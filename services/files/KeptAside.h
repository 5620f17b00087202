#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A damaged store file kept out of harm's way beside it, under the first free
// name of "<stem>", "<stem>-2", "<stem>-3", ... (the stem is the file's path
// with a mark and the time, e.g. "sessions.json.bad-20250301-091530"). The
// names are predictable, so a name is never tested and then used: the kept
// file is created exclusively, a move never replaces what is there, and
// neither goes through a link planted at the name; below the data folder the
// folder is reached as FolderAccess allows, so a linked folder is refused and
// nothing outside is renamed or changed. Kept files are 0600.
namespace KeptAside {

inline constexpr int maxNames = 10000;

// "<path><mark><yyyyMMdd-HHmmss>", the time as given (local or UTC).
QString stem(const QString& path, const QString& mark, const QDateTime& time);

struct Kept {
    QString path;  // the kept file; empty when none could be made
    QString error; // why not, from the system
};

// Moves the file at `path` to a free name of the series.
Kept move(const QString& path, const QString& stem);

// Keeps the file at `path` as it is now under a free name of the series and
// leaves it in place, so that it is never missing from its own name: a
// second name of the same file, which takes no room on a full disk, or where
// the file system has no such names, a copy. Replace the file only by
// renaming over it from then on.
Kept keep(const QString& path, const QString& stem);

// Writes `bytes` to a free name of the series.
Kept copy(const QByteArray& bytes, const QString& stem);

// Copies the file at `path` as it is now to a free name of the series.
Kept copyFile(const QString& path, const QString& stem);

} // namespace KeptAside
