#pragma once

#include <QFileDevice>
#include <QString>

class QFile;
class QSaveFile;

// The program's own files hold goals, chats, hypotheses, attached texts and
// keys: its folders are 0700 and its files 0600 whatever the umask. Files
// the scientist chose (attachments, exports) never pass through here.
namespace PrivateFiles {

inline constexpr QFileDevice::Permissions fileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Creates the folder with every missing parent, each 0700. The folder itself,
// when it is there already, is a real folder of this user and lets others in,
// is closed to them: a folder made by hand or by another program follows the
// user's umask.
bool makeFolder(const QString& path);

// Opens a save file for writing; what it commits is 0600.
bool open(QSaveFile& file);

// Opens the file named by `file` for appending (WriteOnly | Append, plus
// `extra`), creating it 0600; never through a link at its name. On failure
// `error` says why.
bool openAppend(QFile& file, QString* error, QIODevice::OpenMode extra = {});

// A file of the program that another library writes (the settings): created
// empty and 0600 when missing, else made 0600 when it is this user's regular
// file. The library then keeps that mode on every save.
bool prepare(const QString& path);

} // namespace PrivateFiles
