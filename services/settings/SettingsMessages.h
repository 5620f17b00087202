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
inline const QString someKeysUnreadable =
    QStringLiteral("Някои API ключове не могат да се прочетат (повреден запис или файл от друг компютър) "
                   "и се показват като липсващи. Копие на файла е запазено като „%1“.");
inline const QString keyFileNotKept =
    QStringLiteral("Файлът с API ключовете е повреден и не може да се запази настрана. Оставен е "
                   "непроменен и ключовете няма да се записват, докато това не се оправи.");
// Stands in for a key wherever a service's message repeats it.
inline const QString maskedKey = QStringLiteral("•••");

} // namespace SettingsMessages
