#pragma once

#include <QString>

// The update service's and controller's texts for the interface.
namespace UpdateMessages {

inline const QString notPublished = QStringLiteral("Още няма публикувана версия");
inline const QString noConnection = QStringLiteral("Няма връзка със сървъра за обновления");
inline const QString badManifest = QStringLiteral("Неразбираем манифест на сървъра");
inline const QString cannotWrite = QStringLiteral("Файлът не може да се запише: ");
inline const QString downloadFailed =
    QStringLiteral("Изтеглянето не успя. Проверете връзката с интернет и опитайте отново по-късно.");
// %1: the bound in MB.
inline const QString tooLarge = QStringLiteral(
    "Файлът на сървъра е над %1 MB, а инсталатор не може да е толкова голям. Изтеглянето е прекратено.");
inline const QString tooSlow = QStringLiteral(
    "Връзката е твърде бавна: за една минута пристигнаха по-малко от 60 KB. Изтеглянето е прекратено — "
    "опитайте отново по-късно.");
inline const QString corrupt =
    QStringLiteral("Изтегленият файл е повреден и няма да бъде инсталиран. Опитайте отново по-късно.");
inline const QString upToDate = QStringLiteral("Използвате най-новата версия (%1).");
inline const QString connecting = QStringLiteral("Свързване…");
inline const QString downloading = QStringLiteral("Изтегляне…");
inline const QString downloadingOf = QStringLiteral("Изтегляне: %1% (%2 MB от %3 MB)");
inline const QString starting = QStringLiteral("Стартиране на инсталатора…");
inline const QString launchFailed = QStringLiteral("Инсталаторът не се стартира: ");

} // namespace UpdateMessages
