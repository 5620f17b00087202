#pragma once

#include <QString>

// The HTTP layer's own error texts, shown wherever a request's error is.
namespace HttpMessages {

// %1: the scheme, host and port the server sent the request on to.
inline const QString redirectRefused = QStringLiteral(
    "Сървърът пренасочи заявката към друг адрес (%1). Пренасочването е отказано, за да не стигне "
    "ключът до чужд сървър.");
// %1: the bound in MB.
inline const QString replyTooLarge = QStringLiteral("Отговорът на сървъра е над %1 MB и е отказан.");
inline const QString droppedBeforeReply = QStringLiteral("Връзката прекъсна, преди да дойде отговор.");

} // namespace HttpMessages
