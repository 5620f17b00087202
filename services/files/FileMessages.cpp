/*
 * Turns an errno value into a short Bulgarian phrase for the user, with the system's own text for
 * codes not listed.
 */
#include "services/files/FileMessages.h"

#include <cerrno>

namespace FileMessages {

QString systemError(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("на диска няма място");
    case EDQUOT:
        return QStringLiteral("квотата на диска е изчерпана");
    case EROFS:
        return QStringLiteral("дискът е само за четене");
    case EACCES:
    case EPERM:
        return QStringLiteral("няма права за запис");
    case EIO:
        return QStringLiteral("дискът не прие данните (входно-изходна грешка)");
    case EFBIG:
        return QStringLiteral("файлът е по-голям, отколкото дискът позволява");
    // An open with O_CREAT makes a missing file itself, so ENOENT from it points at a folder on
    // the way.
    case ENOENT:
        return QStringLiteral("папката липсва");
    // ELOOP is also what O_NOFOLLOW gives when the last name is a symbolic link, hence the
    // wording.
    case ELOOP:
        return QStringLiteral("на мястото на файла има връзка към друго място, а програмата не пише през "
                              "връзки");
    case EMFILE:
        return QStringLiteral("програмата има твърде много отворени файлове");
    case ENFILE:
        return QStringLiteral("системата има твърде много отворени файлове");
    case EISDIR:
        return QStringLiteral("на мястото на файла има папка");
    default:
        return qt_error_string(error);
    }
}

} // namespace FileMessages
