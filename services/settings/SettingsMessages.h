#pragma once

#include "services/files/FileMessages.h"

#include <QString>

#include <cerrno>

// The settings controller's texts for the interface.
namespace SettingsMessages {

// Why a file could not be read, in words.
inline QString readError(int error)
{
    if (error == EACCES || error == EPERM)
        return QStringLiteral("няма права за четене");
    if (error == EIO)
        return QStringLiteral("дискът не върна данните (входно-изходна грешка)");
    return FileMessages::systemError(error);
}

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
// What will help a machine id that cannot be read now (see MachineId), by the
// system's error number: at start, and when a save needs it.
inline QString machineIdHelp(int error, bool atStart)
{
    const QString again =
        atStart ? QStringLiteral("стартирайте програмата отново") : QStringLiteral("запишете отново");
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("върнете правото за четене на този файл (по подразбиране всеки потребител "
                              "може да го чете) и ")
            + again;
    case EMFILE:
        return atStart
            ? again
            : QStringLiteral("опитайте отново след малко, а ако не помогне, стартирайте програмата "
                             "отново");
    case ENFILE:
        return QStringLiteral("затворете някои програми и ") + again;
    default:
        return QStringLiteral("проверете диска и ") + again;
    }
}

// Keys that cannot be read at the moment, at start: the machine id cannot be
// read from `file` now. The key file stays as it is, and the next save reads
// them again first.
inline QString keysUnreadableNoMachineId(const QString& file, int error)
{
    return QStringLiteral(
               "API ключовете не могат да се прочетат сега: идентификаторът на компютъра, с който са "
               "шифровани, не може да се прочете от „%1“ (%2). Файлът с ключовете е оставен "
               "непроменен; %3.")
        .arg(file, readError(error), machineIdHelp(error, true));
}
inline const QString keysUnreadableFile =
    QStringLiteral("API ключовете не могат да се прочетат сега: файлът с тях не може да се отвори (%1). "
                   "Оставен е непроменен; стартирайте програмата отново.");
// Why a save wrote nothing: the machine id cannot be read from `file` now.
inline QString keysNotSavedNoMachineId(const QString& file, int error)
{
    return QStringLiteral(
               "Ключовете не могат да се запишат: идентификаторът на компютъра не може да се прочете "
               "от „%1“ (%2); %3.")
        .arg(file, readError(error), machineIdHelp(error, false));
}
// Why a save wrote nothing; %1 the system's reason.
inline const QString keysNotSavedFileUnreadable =
    QStringLiteral("Ключовете не могат да се запишат: файлът с ключовете не може да се прочете (%1).");
// What a start chose for a save cut short, when it had to keep key files
// aside or guess: first what it loaded, then where the other keys are.
// The save got as far as the provider and models, or did not.
inline const QString cutSaveReached =
    QStringLiteral("Последното записване на настройките е прекъснато, след като е записало доставчика и "
                   "моделите: заредени са API ключовете от него.");
inline const QString cutSaveNotReached =
    QStringLiteral("Последното записване на настройките е прекъснато, преди да запише доставчика и моделите: "
                   "заредени са настройките и API ключовете отпреди него.");
// A save of keys alone, cut short before it wrote them.
inline const QString cutKeySaveNotReached =
    QStringLiteral("Последното записване на API ключовете е прекъснато, преди да ги запише: заредени са "
                   "ключовете отпреди него.");
// Nothing told how far it got (a file of an earlier version with its note
// damaged, or the settings edited by hand); it chose, and says so.
inline const QString cutSaveUndone = QStringLiteral(
    "Последното записване на настройките е прекъснато и не може да се установи докъде е "
    "стигнало. Върнати са API ключовете отпреди него. Проверете доставчика, моделите и ключовете "
    "и запишете настройките отново.");
inline const QString cutSaveGuessed = QStringLiteral(
    "Последното записване на настройките е прекъснато и не може да се установи докъде е "
    "стигнало. Заредени са API ключовете, които то е записало. Проверете доставчика, моделите и "
    "ключовете и запишете настройките отново.");
// The same, where keys.dat is the one copy there is.
inline const QString cutSaveKept =
    QStringLiteral("Последното записване на настройките е прекъснато и не може да се установи докъде е "
                   "стигнало. Заредени са API ключовете, които то е оставило. Проверете доставчика, моделите "
                   "и ключовете и запишете настройките отново.");
// The cut save wrote its keys but not the provider and models, and the keys
// from before it are gone (or are not the program's to put back).
inline const QString cutSaveMixed = QStringLiteral(
    "Последното записване на настройките е прекъснато след записа на API ключовете и преди записа "
    "на доставчика и моделите, а ключовете отпреди него липсват. Заредени са новите ключове с "
    "предишните доставчик и модели. Проверете настройките и ги запишете отново.");
// After one of the above: the key files kept aside, %1 the name of one (or
// the names, each in „…“, of several), %2 the data folder.
inline const QString cutKeysKept = QStringLiteral(
    "Другите API ключове, които то е оставило, са запазени непроменени като „%1“ в папката "
    "„%2“. За да заредите тях вместо сегашните, затворете програмата, преименувайте „keys.dat“ "
    "на друго име и „%1“ на „keys.dat“.");
inline const QString cutKeysKeptSeveral = QStringLiteral(
    "Другите API ключове, които то е оставило, са запазени непроменени като %1 в папката „%2“. "
    "За да заредите едни от тях вместо сегашните, затворете програмата, преименувайте „keys.dat“ "
    "на друго име и файла с тях на „keys.dat“.");
// %1 the folder, %2 the system's reason.
inline const QString folderNotWritten =
    QStringLiteral("Настройките не се записаха: не може да се запише в папката „%1“ (%2).");

// Stands in for a key wherever a service's message repeats it.
inline const QString maskedKey = QStringLiteral("•••");

} // namespace SettingsMessages
