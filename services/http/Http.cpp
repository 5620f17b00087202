#include "services/http/Http.h"

#include "services/http/HttpAccess.h"
#include "services/http/ReplyBounds.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

namespace Http {

namespace {

constexpr int cancelPollMs = 200;

// The headers and the query item that carry a service's key.
bool isKeyHeader(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    return lower == "authorization" || lower == "x-api-key" || lower == "x-subscription-token";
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

Response request(const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body,
                 int timeoutMs, int deadlineMs, const std::atomic<bool>* cancel)
{
    Response response;
    // A manager per call: nothing (connections, cookies, caches) is shared
    // between calls, so calls from many threads never meet.
    HttpAccess manager;

    QNetworkRequest req(url);
    req.setTransferTimeout(timeoutMs);
    // A key goes nowhere but where the caller sent it: same scheme, host and port.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     carriesKey(url, headers) ? QNetworkRequest::SameOriginRedirectPolicy
                                              : QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : headers)
        req.setRawHeader(name, value);

    // A POST is sent once: a connection dropped before the answer fails the
    // request, and the caller's retry policy decides.
    QNetworkReply* reply = method == "POST" ? manager.post(req, body) : manager.get(req);

    auto* bounds = new ReplyBounds(reply, maxReplyBytes, deadlineMs);

    QTimer poll;
    if (cancel) {
        poll.setInterval(cancelPollMs);
        QObject::connect(&poll, &QTimer::timeout, reply, [&response, reply, cancel] {
            if (cancel->load()) {
                response.cancelled = true;
                reply->abort();
            }
        });
        poll.start();
    }

    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    poll.stop();

    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = bounds->takeBody();
    if (bounds->refused()) {
        response.status = 0;
        response.tooLarge = bounds->tooLarge();
        response.pastDeadline = bounds->pastDeadline();
        response.error = bounds->refusal();
    } else if (reply->error() != QNetworkReply::NoError
               && (response.status == 0 || (response.status >= 300 && response.status <= 399))) {
        // No reply, or a redirect not followed (elsewhere, to plain HTTP, to
        // no HTTP at all, or one too many): what body came says nothing; the
        // error is the message.
        response.body.clear();
        response.error = reply->errorString();
    }
    bool ok = false;
    const int retryAfter = reply->rawHeader("retry-after").trimmed().toInt(&ok, 10);
    if (ok)
        response.retryAfter = retryAfter;

    reply->deleteLater();
    return response;
}

Response get(const QUrl& url, const Headers& headers, int timeoutMs, int deadlineMs,
             const std::atomic<bool>* cancel)
{
    return request("GET", url, headers, {}, timeoutMs, deadlineMs, cancel);
}

Response post(const QUrl& url, const Headers& headers, const QByteArray& body, int timeoutMs, int deadlineMs,
              const std::atomic<bool>* cancel)
{
    return request("POST", url, headers, body, timeoutMs, deadlineMs, cancel);
}

bool retryable(const Response& response)
{
    if (response.cancelled || response.tooLarge || response.pastDeadline)
        return false;
    const int s = response.status;
    return s == 0 || s == 408 || s == 409 || s == 429 || s >= 500;
}

} // namespace Http
