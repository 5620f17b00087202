#pragma once

#include <QString>

// What a refused start tells the scientist.
namespace EngineMessages {

// %1 the provider id, or noProvider.
inline const QString noApiKey =
    QStringLiteral("Няма API ключ за %1. Въведете го в Настройки → Езикови модели и натиснете ▶.");
inline const QString noProvider = QStringLiteral("езиковия модел");
inline const QString scriptsCannotRun =
    QStringLiteral("Методите-скриптове още не могат да се изпълняват в тази версия. Сесията е запазена и ще "
                   "може да се пусне, когато изпълнението им бъде добавено.");

} // namespace EngineMessages
