#pragma once

#include <QString>

// Why a file of the program could not be written or removed, in the words
// the stores put after their own "… не може да се запише: ".
namespace FileMessages {

// %1 the name of the link, without its folder.
inline const QString linkInDataFolder =
    QStringLiteral("„%1“ в папката с данни е връзка към друго място, а програмата не пише и не трие през "
                   "връзки");
// %1 the folder.
inline const QString foreignDataFolder =
    QStringLiteral("папката с данни „%1“ е на друг потребител, затова програмата не чете и не пише в нея");

// The system's error number in words; the system's own text for the rare ones.
QString systemError(int error);

} // namespace FileMessages
