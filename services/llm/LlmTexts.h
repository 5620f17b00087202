#pragma once

// The model client's messages for the user, in one place.
namespace LlmTexts {

inline constexpr char noKey[] =
    "Няма API ключ за %1. Въведете го в Настройки → Езикови модели.";
inline constexpr char invalidJson[] = "Моделът не върна валиден JSON.";

// Failed replies by status.
inline constexpr char keyRejected[] = "Ключът е отхвърлен: %1";      // 401, 403
inline constexpr char noFunds[] = "Няма средства по сметката: %1";    // 402
inline constexpr char modelNotFound[] = "Моделът не е намерен: %1";   // 404
inline constexpr char otherStatus[] = "Грешка %1: %2";                // anything else

// Anthropic Messages.
inline constexpr char claudeTruncated[] = "Отговорът беше прекъснат (max_tokens).";
inline constexpr char claudeRefused[] = "Моделът отказа да отговори на тази заявка.";

// Chat completions.
inline constexpr char chatRefused[] = "Моделът отказа: %1";
inline constexpr char chatTruncated[] = "Отговорът беше прекъснат (дължина).";

// Appended to the system text of providers that take the schema in prose.
inline constexpr char schemaInSystem[] = "\n\nОтговори само с JSON обект по тази JSON Schema:\n";

// Stand-in for an API key wherever a provider's text would echo it.
inline constexpr char hiddenKey[] = "***";

} // namespace LlmTexts
