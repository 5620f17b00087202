#pragma once

#include <QString>

// The update service's and controller's texts for the interface.
namespace UpdateTexts {

inline QString notPublished() { return QStringLiteral("Още няма публикувана версия"); }
inline QString noConnection() { return QStringLiteral("Няма връзка със сървъра за обновления"); }
inline QString badManifest() { return QStringLiteral("Неразбираем манифест на сървъра"); }
inline QString cannotWrite() { return QStringLiteral("Файлът не може да се запише: "); }
inline QString downloadFailed()
{
    return QStringLiteral("Изтеглянето не успя. Проверете връзката с интернет и опитайте отново по-късно.");
}
inline QString corrupt()
{
    return QStringLiteral("Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте отново по-късно.");
}
inline QString upToDate() { return QStringLiteral("Използвате най-новата версия (%1)."); }
inline QString connecting() { return QStringLiteral("Свързване…"); }
inline QString downloading() { return QStringLiteral("Изтегляне…"); }
inline QString downloadingOf() { return QStringLiteral("Изтегляне: %1% (%2 MB от %3 MB)"); }
inline QString starting() { return QStringLiteral("Стартиране на инсталатора…"); }
inline QString launchFailed() { return QStringLiteral("Инсталаторът не се стартира: "); }

} // namespace UpdateTexts
