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
// %1: the deadline, as duration() words it.
inline const QString replyTooSlow =
    QStringLiteral("Сървърът не върна целия отговор за %1 и заявката е прекратена.");
// %1: the head's deadline, as duration() words it.
inline const QString headTooSlow =
    QStringLiteral("Сървърът не започна отговора си за %1 и заявката е прекратена.");
// %1: the head's bound in KB.
inline const QString headTooLarge =
    QStringLiteral("Заглавките на отговора са над %1 KB и заявката е прекратена.");
// %1: the bound in MB.
inline const QString noData = QStringLiteral(
    "Сървърът изпрати над %1 MB служебни данни без нито един байт от отговора и заявката е прекратена.");
// A deadline in words: whole minutes from two minutes on, else seconds.
inline QString duration(int ms)
{
    const int seconds = (ms + 999) / 1000;
    return seconds >= 120 ? QStringLiteral("%1 мин.").arg((seconds + 30) / 60)
                          : QStringLiteral("%1 сек.").arg(seconds);
}
inline const QString droppedBeforeReply = QStringLiteral("Връзката прекъсна, преди да дойде отговор.");

} // namespace HttpMessages
