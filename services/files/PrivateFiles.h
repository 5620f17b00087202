#pragma once

#include <QFileDevice>
#include <QString>

class QFile;

// The program's own files hold goals, chats, hypotheses, attached texts and
// keys: its folders are 0700 and its files 0600 whatever the umask. Files
// the scientist chose (attachments) never pass through here.
namespace PrivateFiles {

inline constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the folder with every missing parent, each 0700 (see
// FolderAccess::make). A folder of this user that lets others in is closed
// to them: its files are the program's. False when the folder cannot be
// made or reached, with `error` (when given) saying why.
bool makeFolder(const QString& path, QString* error = nullptr);

// Opens the file named by `file` for appending (WriteOnly | Append, plus
// `extra`), creating it 0600; never through a link at its name, nor below
// the data folder through a linked folder. On failure `error` says why.
bool openAppend(QFile& file, QString* error, QIODevice::OpenMode extra = {});

// A file of the program that another library reads (the settings): created
// empty and 0600 when missing, else made 0600 when it is this user's regular
// file; one with another name too is replaced by a 0600 copy, so that the
// other name keeps its mode. A link in its place is the user's (a dotfiles
// setup) and stays, and so does what it leads to.
bool prepare(const QString& path);

} // namespace PrivateFiles
