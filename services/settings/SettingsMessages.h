#pragma once

#include <QString>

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
// Stands in for a key wherever a service's message repeats it.
inline const QString maskedKey = QStringLiteral("•••");

} // namespace SettingsMessages
