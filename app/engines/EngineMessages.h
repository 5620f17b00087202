#pragma once

#include <QString>

// What a refused start, or a run that recovered, tells the scientist.
namespace EngineMessages {

// %1 the provider id, or noProvider.
inline const QString noApiKey =
    QStringLiteral("Няма API ключ за %1. Въведете го в Настройки → Езикови модели и натиснете ▶.");
inline const QString noProvider = QStringLiteral("езиковия модел");
// %1 the system's reason; a run then stops or is refused (Engine::unsavedStop).
inline const QString sessionsNotSaved = QStringLiteral("Сесиите не могат да се запишат (%1)");

// The window's notice of a run that started afresh; %1 the session's title,
// %2 the name its memory was kept under (the chat says why).
inline const QString memoryKeptAside = QStringLiteral(
    "Записаната памет на „%1“ не може да се продължи и е запазена непроменена като „%2“; изследването "
    "започна отначало.");

} // namespace EngineMessages
