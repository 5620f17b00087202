#pragma once

#include <QString>

// The model client's messages for the user, in one place.
namespace LlmMessages {

// %1 the provider's name as the settings show it.
inline const QString noKey = QStringLiteral("Няма API ключ за %1. Въведете го в Настройки → Езикови модели.");
inline const QString invalidJson = QStringLiteral("Моделът не върна валиден JSON.");

// Failed replies by status.
inline const QString keyRejected = QStringLiteral("Ключът е отхвърлен: %1");     // 401, 403
inline const QString noFunds = QStringLiteral("Няма средства по сметката: %1");  // 402
inline const QString modelNotFound = QStringLiteral("Моделът не е намерен: %1"); // 404
inline const QString otherStatus = QStringLiteral("Грешка %1: %2");              // anything else
// No status came: the connection failed, broke, or its reply was refused; %1 says how.
inline const QString noReply = QStringLiteral("Не се получи годен отговор от доставчика на модела: %1");
// A reply too large or too slow; %1 is the HTTP layer's refusal.
inline const QString replyRefused = QStringLiteral("Доставчикът на модела върна неприемлив отговор. %1");

// Anthropic Messages.
inline const QString claudeTruncated = QStringLiteral("Отговорът беше прекъснат (max_tokens).");
inline const QString claudeRefused = QStringLiteral("Моделът отказа да отговори на тази заявка.");

// Chat completions.
inline const QString chatRefused = QStringLiteral("Моделът отказа: %1");
inline const QString chatTruncated = QStringLiteral("Отговорът беше прекъснат (дължина).");

// Appended to the system text of providers that take the schema in prose.
inline const QString schemaInSystem = QStringLiteral("\n\nОтговори само с JSON обект по тази JSON Schema:\n");

// Stand-in for an API key wherever a provider's text would echo it.
inline const QString hiddenKey = QStringLiteral("***");

} // namespace LlmMessages
