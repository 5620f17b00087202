#pragma once

#include <QString>

// What a refused start tells the scientist.
namespace EngineMessages {

// %1 the provider id, or noProvider.
inline const QString noApiKey =
    QStringLiteral("Няма API ключ за %1. Въведете го в Настройки → Езикови модели и натиснете ▶.");
inline const QString noProvider = QStringLiteral("езиковия модел");

} // namespace EngineMessages
