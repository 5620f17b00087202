#include "services/http/HttpCall.h"

#include "services/http/HttpReply.h"

#include <QCoreApplication>
#include <QUrlQuery>

namespace Http {

namespace {

bool hasHeader(const Headers& headers, const QByteArray& lowerName)
{
    for (const auto& header : headers) {
        if (header.first.toLower() == lowerName)
            return true;
    }
    return false;
}

bool isKeyHeader(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    return lower == "authorization" || lower == "x-api-key" || lower == "x-subscription-token";
}

QByteArray userAgent()
{
    const QByteArray version = QCoreApplication::applicationVersion().toLatin1();
    return "Velmora" + (version.isEmpty() ? QByteArray() : '/' + version);
}

} // namespace

bool carriesKey(const QUrl& url, const Headers& headers)
{
    for (const auto& header : headers) {
        if (isKeyHeader(header.first))
            return true;
    }
    return QUrlQuery(url).hasQueryItem(QStringLiteral("api_key"));
}

HttpReply* send(Call call, QObject* parent)
{
    if (call.url.isValid() && !call.url.userName().isEmpty()) {
        if (!hasHeader(call.headers, "authorization")) {
            const QString credentials =
                call.url.userName(QUrl::FullyDecoded) + u':' + call.url.password(QUrl::FullyDecoded);
            call.headers.append({"Authorization", "Basic " + credentials.toUtf8().toBase64()});
        }
        call.url = call.url.adjusted(QUrl::RemoveUserInfo);
    }
    if (!hasHeader(call.headers, "user-agent"))
        call.headers.append({"User-Agent", userAgent()});
    const auto redirects = carriesKey(call.url, call.headers) ? HttpReply::Redirects::SameOrigin
                                                              : HttpReply::Redirects::NoLessSafe;
    return new HttpReply(std::move(call), redirects, parent);
}

} // namespace Http
