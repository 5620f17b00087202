#pragma once

#include <QSslError>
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
// What is wrong with an address (a clause, completed by notSent or
// redirectUnusable). %1: the address without its user, path and query.
inline const QString notHttp = QStringLiteral("адресът „%1“ не е HTTP или HTTPS");
// %2: the port as written.
inline const QString badPort = QStringLiteral("портът „%2“ в адреса „%1“ не е число от 1 до 65535");
inline const QString badAddress = QStringLiteral("адресът „%1“ не е валиден");
inline const QString noHost = QStringLiteral("в адреса „%1“ няма име на сървър");
// %1: one of the clauses above.
inline const QString notSent = QStringLiteral("Заявката не е изпратена: %1.");
inline const QString redirectUnusable =
    QStringLiteral("Сървърът пренасочи заявката, но %1. Пренасочването е отказано.");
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
// %1: the host and port, %2: what is wrong with the certificate (certificateFault).
inline const QString certificateRefused =
    QStringLiteral("Сертификатът на сървъра %1 не е приет: %2. Заявката е прекратена.");
// Why a certificate was not accepted, in words for the user.
inline QString certificateFault(const QSslError& error)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
        return QStringLiteral("той е самоподписан и никой доверен издател не го потвърждава");
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
        return QStringLiteral("издателят му не е сред доверените");
    case QSslError::CertificateExpired:
        return QStringLiteral("валидността му е изтекла");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("той още не е влязъл в сила");
    case QSslError::HostNameMismatch:
        return QStringLiteral("той е издаден за друг сървър");
    case QSslError::CertificateRevoked:
        return QStringLiteral("той е отменен от издателя си");
    default:
        return QStringLiteral("той не може да бъде потвърден (%1)").arg(error.errorString());
    }
}
// %1: the content coding the server named.
inline const QString unknownCoding = QStringLiteral(
    "Сървърът изпрати отговора си компресиран („%1“), макар да е поискан некомпресиран, и той не може да се "
    "разчете. Заявката е прекратена.");

// Proxies. %1: the proxy's host and port, or its address as written.
// %2: the environment variable that names it.
inline const QString proxyNotHttp = QStringLiteral(
    "Сървърът-посредник „%1“ от „%2“ не е HTTP, единственият вид, който програмата поддържа. Заявката не е "
    "изпратена.");
inline const QString proxyInvalid =
    QStringLiteral("Сървърът-посредник „%1“ от „%2“ няма валиден адрес. Заявката не е изпратена.");
inline const QString proxyConnectionRefused = QStringLiteral("Сървърът-посредник %1 отказа връзката.");
inline const QString proxyNotFound = QStringLiteral("Сървърът-посредник „%1“ не е намерен.");
// %2: the system's reason.
inline const QString proxyNoConnection = QStringLiteral("Няма връзка със сървъра-посредник %1 (%2).");
// %2: the deadline, as duration() words it.
inline const QString proxySilent =
    QStringLiteral("Сървърът-посредник %1 не отговори за %2 и заявката е прекратена.");
inline const QString proxyMalformed =
    QStringLiteral("Сървърът-посредник %1 върна неразбираем отговор и заявката е прекратена.");
inline const QString proxyDropped =
    QStringLiteral("Сървърът-посредник %1 прекъсна връзката, преди да отговори.");
inline const QString proxyWantsLogin =
    QStringLiteral("Сървърът-посредник %1 иска потребителско име и парола: запишете ги в адреса му, например "
                   "„http://име:парола@%1“.");
inline const QString proxyLoginRefused =
    QStringLiteral("Сървърът-посредник %1 не прие потребителското име и паролата от адреса си.");
// %2: the server asked for, %3: the proxy's status and reason.
inline const QString proxyRefused = QStringLiteral("Сървърът-посредник %1 отказа връзката към %2 (%3).");
inline const QString cancelled = QStringLiteral("Заявката е прекратена.");

} // namespace HttpMessages
