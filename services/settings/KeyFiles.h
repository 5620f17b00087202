#pragma once

#include "services/files/FileHandle.h"

#include <QByteArray>

#include <sys/stat.h>

// keys.dat and the files the key store and the settings save keep beside it
// in the data folder. Each is read or renamed only while it is the
// program's own: this user's regular file. A link planted at one of these
// names may point anywhere, so it is never read, renamed over keys.dat,
// copied or changed; a name is at most removed. A file may have other names
// (a backup the user made with a hard link): it is read, but never changed
// in place, since that would change it under every name; a new file is
// renamed over its name.
namespace KeyFiles {

inline const QByteArray keysName = QByteArrayLiteral("keys.dat");
// Neither is a name of the six letters or digits that saves cut short leave
// behind (SaveFiles), so neither goes with those.
inline const QByteArray previousName = keysName + QByteArrayLiteral(".previous");
inline const QByteArray pendingName = keysName + QByteArrayLiteral(".pending");
// Followed by the time a damaged keys.dat was kept aside (KeptAside).
inline const QByteArray damagedMark = QByteArrayLiteral(".damaged-");
// Followed by the time a start kept aside the keys.dat of a save cut short
// that it could not tell went with the settings.
inline const QByteArray cutMark = QByteArrayLiteral(".cut-");

enum class Kind {
    Missing,    // nothing at the name
    Own,        // the program's own file
    Foreign,    // a link, another kind of file, or another user's
    Unreadable, // there, but it cannot be looked at now (error says why)
};

struct Opened {
    Kind kind = Kind::Missing;
    FileHandle file; // open for reading when own
    struct stat info {
    };
    int error = 0; // for Unreadable
};

// Opens the file at `name` for reading when it is own; any other file is
// left unopened (a device or a pipe there is never opened).
Opened open(int at, const QByteArray& name);

// Opens the file at `name` as open does and reads the whole of an own one
// into `bytes`; one that cannot be read to its end is Unreadable.
Opened read(int at, const QByteArray& name, QByteArray* bytes);

} // namespace KeyFiles
