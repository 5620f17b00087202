#pragma once

#include <QString>

// The HTTP layer's own error texts, shown wherever a request's error is.
namespace HttpMessages {

// %1: the scheme, host and port the server sent the request on to.
inline const QString redirectRefused = QStringLiteral(
    "Сървърът пренасочи заявката към друг адрес (%1). Пренасочването е отказано, за да не стигне "
    "ключът до чужд сървър.");
// %1: the scheme, host and port, of a request that came over TLS.
inline const QString insecureRedirect =
    QStringLiteral("Сървърът пренасочи заявката към адрес без шифроване (%1). Пренасочването е отказано.");
// %1: how many redirects a request follows.
inline const QString tooManyRedirects =
    QStringLiteral("Сървърът пренасочи заявката повече от %1 пъти и тя е прекратена.");
// %1: the address.
inline const QString notHttp = QStringLiteral("Адресът „%1“ не е HTTP или HTTPS.");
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
// %1: how many header fields a head may have.
inline const QString tooManyFields =
    QStringLiteral("Отговорът има над %1 заглавки и заявката е прекратена.");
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
// %1: the silence, as duration() words it.
inline const QString bodySilent =
    QStringLiteral("Сървърът замлъкна за %1 по средата на отговора и заявката е прекратена.");
inline const QString malformed =
    QStringLiteral("Сървърът върна неразбираем отговор и заявката е прекратена.");
inline const QString droppedBeforeReply = QStringLiteral("Връзката прекъсна, преди да дойде отговор.");
inline const QString droppedDuringReply = QStringLiteral("Връзката прекъсна по средата на отговора.");
// %1: the host and port.
inline const QString connectionRefused = QStringLiteral("Сървърът %1 отказа връзката.");
// %1: the host.
inline const QString hostNotFound = QStringLiteral("Сървърът „%1“ не е намерен.");
// %1: the host and port, %2: the system's reason.
inline const QString noConnection = QStringLiteral("Няма връзка със сървъра %1 (%2).");
// %1: the host and port, %2: the reason, as the TLS layer words it.
inline const QString tlsFailed =
    QStringLiteral("Защитената връзка със сървъра %1 не може да се установи (%2).");
inline const QString cancelled = QStringLiteral("Заявката е прекратена.");

} // namespace HttpMessages
