#include "services/http/Http.h"

#include "services/http/HttpReply.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace Http {

Response request(Method method, const QUrl& url, const Headers& headers, const QByteArray& body,
                 const Limits& limits, const std::atomic<bool>* cancel)
{
    Response response;
    Call call;
    call.method = method;
    call.url = url;
    call.headers = headers;
    // A GET sends no body.
    if (method == Method::Post)
        call.body = body;
    call.limits = limits;
    // A reply of its own per call: nothing (connections, cookies, caches) is
    // shared between calls, so calls from many threads never meet.
    const std::unique_ptr<HttpReply> reply(send(std::move(call)));

    QTimer poll;
    if (cancel) {
        poll.setInterval(cancelPollMs);
        QObject::connect(&poll, &QTimer::timeout, reply.get(), [&response, &reply, cancel] {
            if (cancel->load()) {
                response.cancelled = true;
                reply->abort();
            }
        });
        poll.start();
    }
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    poll.stop();

    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->takeBody();
    response.tooLarge = reply->tooLarge();
    response.pastDeadline = reply->pastDeadline();
    response.permanent = reply->lasting() && !response.tooLarge && !response.pastDeadline;
    if (reply->error() != QNetworkReply::NoError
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
    return response;
}

Response get(const QUrl& url, const Headers& headers, const Limits& limits, const std::atomic<bool>* cancel)
{
    return request(Method::Get, url, headers, {}, limits, cancel);
}

Response post(const QUrl& url, const Headers& headers, const QByteArray& body, const Limits& limits,
              const std::atomic<bool>* cancel)
{
    return request(Method::Post, url, headers, body, limits, cancel);
}

bool retryable(const Response& response)
{
    if (response.cancelled || response.tooLarge || response.pastDeadline || response.permanent)
        return false;
    const int s = response.status;
    return s == 0 || s == 408 || s == 409 || s == 429 || s >= 500;
}

} // namespace Http
