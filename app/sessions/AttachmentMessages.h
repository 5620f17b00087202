#pragma once

#include <QString>

// Why a chosen file is not attached, as the scientist reads it.
namespace AttachmentMessages {

inline const QString missing = QStringLiteral("няма такъв файл");
inline const QString folder = QStringLiteral("това е папка");
inline const QString special = QStringLiteral("това не е обикновен файл, а канал или устройство");
inline const QString nameUnreadable = QStringLiteral("името му не е в UTF-8 – преименувайте го");
inline const QString notLocal = QStringLiteral("не е файл на този компютър");

// One refused file: %1 its name, %2 the reason.
inline const QString refusedFile = QStringLiteral("„%1“ - %2");
// %1 the refused files, joined by "; ".
inline const QString notAttached =
    QStringLiteral("Някои файлове не могат да се приложат – махнете ги и опитайте пак: %1.");

// A size below a kilobyte, in the count forms of the word.
inline const QString oneByte = QStringLiteral("1 байт");
inline const QString bytes = QStringLiteral("%1 байта");

} // namespace AttachmentMessages
