#pragma once

#include "services/files/FileMessages.h"

#include <QString>

#include <cerrno>

// The settings controller's texts for the interface.
namespace SettingsMessages {

inline const QString noKeyForListing = QStringLiteral("няма ключ");
inline const QString noKeyEntered = QStringLiteral("Няма въведен ключ.");
inline const QString httpStatus = QStringLiteral("HTTP %1");
inline const QString summary = QStringLiteral("%1 от %2 ключа валидни");
// A damaged key file; %1 is the name of the copy kept aside beside it.
inline const QString keyFileUnreadable =
    QStringLiteral("Файлът с API ключовете не може да се прочете и ключовете от него не са заредени. "
                   "Запазен е непроменен като „%1“. Въведете ключовете отново.");
// Records of a damaged key file that do not read; %1 the provider, or the
// providers joined by commas. The other keys were read and stay.
inline const QString keyLost =
    QStringLiteral("Ключът за %1 не може да се прочете (повреден запис или файл от друг компютър) и се "
                   "показва като липсващ: въведете го отново.");
inline const QString keysLost =
    QStringLiteral("Ключовете за %1 не могат да се прочетат (повреден запис или файл от друг компютър) и се "
                   "показват като липсващи: въведете ги отново.");
// A record whose name was damaged away, after one of the above or alone.
inline const QString keyNameLost = QStringLiteral(
    "Повреден е и запис, чийто доставчик не може да се разпознае: проверете и останалите ключове.");
inline const QString onlyKeyNameLost =
    QStringLiteral("Във файла с API ключовете има повреден запис, чийто доставчик не може да се разпознае: "
                   "проверете ключовете и въведете липсващия отново.");
// After either of the above; %1 is the name of the copy kept aside.
inline const QString keyFileCopyKept = QStringLiteral("Копие на файла е запазено непроменено като „%1“.");
inline const QString keyFileNotKept =
    QStringLiteral("Файлът с API ключовете е повреден и не може да се запази настрана. Оставен е "
                   "непроменен и ключовете няма да се записват, докато това не се оправи.");
// keys.dat is a link, a folder, or a file not the program's alone.
inline const QString keyFileForeign = QStringLiteral(
    "На мястото на файла с API ключовете „keys.dat“ има връзка, папка или файл, който не е само "
    "на програмата. Той не е прочетен, нито променен, и ключовете от него не са заредени: "
    "въведете ги отново. При запис на негово място ще застане нов файл.");
// Keys that cannot be read at the moment, at start; %1 the system's reason.
// The file stays as it is, and the next save reads them again first.
inline const QString keysUnreadableNoMachineId =
    QStringLiteral("API ключовете не могат да се прочетат сега: идентификаторът на компютъра, с който са "
                   "шифровани, не може да се прочете (%1). Файлът с ключовете е оставен непроменен; "
                   "стартирайте програмата отново.");
inline const QString keysUnreadableFile =
    QStringLiteral("API ключовете не могат да се прочетат сега: файлът с тях не може да се отвори (%1). "
                   "Оставен е непроменен; стартирайте програмата отново.");
// Why a save wrote nothing; %1 the system's reason.
inline const QString keysNotSavedNoMachineId = QStringLiteral(
    "Ключовете не могат да се запишат: идентификаторът на компютъра не може да се прочете (%1).");
inline const QString keysNotSavedFileUnreadable =
    QStringLiteral("Ключовете не могат да се запишат: файлът с ключовете не може да се прочете (%1).");
// %1 the folder, %2 the system's reason.
inline const QString folderNotWritten =
    QStringLiteral("Настройките не се записаха: не може да се запише в папката „%1“ (%2).");

// Why a file could not be read, in words.
inline QString readError(int error)
{
    return error == EACCES || error == EPERM ? QStringLiteral("няма права за четене")
                                             : FileMessages::systemError(error);
}

// Stands in for a key wherever a service's message repeats it.
inline const QString maskedKey = QStringLiteral("•••");

} // namespace SettingsMessages
