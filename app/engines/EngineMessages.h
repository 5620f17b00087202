#pragma once

#include "services/providers/ProviderTable.h"

#include <QString>

// What a refused start, or a run that recovered, tells the scientist.
namespace EngineMessages {

// %1 the provider's name, or noProvider.
inline const QString noApiKey =
    QStringLiteral("Няма API ключ за %1. Въведете го в Настройки → Езикови модели и натиснете ▶.");
inline const QString noProvider = QStringLiteral("езиковия модел");

// The refusal of a start without a key, naming the provider as the settings
// do; the model in general when the session names none.
inline QString noApiKeyFor(const QString& provider)
{
    return noApiKey.arg(provider.isEmpty() ? noProvider : ProviderTable::name(provider));
}
// %1 the system's reason; a run then stops or is refused (Engine::unsavedStop).
inline const QString sessionsNotSaved = QStringLiteral("Сесиите не могат да се запишат (%1)");

// The window's notice of a run that started afresh; %1 the session's title,
// %2 the name its memory was kept under (the chat says why).
inline const QString memoryKeptAside = QStringLiteral(
    "Записаната памет на „%1“ не може да се продължи и е запазена непроменена като „%2“; изследването "
    "започна отначало.");

} // namespace EngineMessages
