#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <utility>

// Blocking HTTP for worker threads: one request, one network manager (the
// bounded HTTP/1.1 of HttpAccess), one local event loop. Never throws; every
// outcome is in the response.
namespace Http {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// A reply past this many bytes is refused: far more than any model, search
// or model list answers with, and a bound on what one request holds.
constexpr qint64 maxReplyBytes = 64ll * 1024 * 1024;

struct Response {
    int status = 0; // 0 when no HTTP status arrived, or the reply was refused
    QByteArray body;
    QString error;       // network error text when status is 0; why a redirect was not followed
    int retryAfter = -1; // "retry-after" in seconds, -1 when absent or not a number
    bool cancelled = false;
    bool tooLarge = false;     // the reply passed maxReplyBytes: status 0, no body, error says so
    bool pastDeadline = false; // not done by the deadline: status 0, no body, error says so
};

// `timeoutMs` bounds each silence of the transfer, and the wait for each
// head, after a redirect too; `deadlineMs` the whole request, however the
// server spaces its bytes. A head past its deadline or its bound, or framing
// that never brings a byte, ends the request as a broken connection: status
// 0, no body, the reason in `error`, retryable (see HttpReply).
Response request(const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body,
                 int timeoutMs, int deadlineMs, const std::atomic<bool>* cancel);

Response get(const QUrl& url, const Headers& headers, int timeoutMs, int deadlineMs,
             const std::atomic<bool>* cancel);

Response post(const QUrl& url, const Headers& headers, const QByteArray& body, int timeoutMs, int deadlineMs,
              const std::atomic<bool>* cancel);

// Whether the same request may be tried again (never a refused large reply,
// nor one cut off at its deadline: the server would do the same again).
bool retryable(const Response& response);

// Whether a request carries a service's key (an authorization, x-api-key or
// X-Subscription-Token header, or an api_key query item). Such a request
// follows redirects only to the same scheme, host and port. Any other
// request follows them unless they lead from TLS to plain HTTP. A redirect
// not followed, for that or for leading to no HTTP address or one redirect
// too many, keeps its 3xx status, drops its body and says why in `error`.
bool carriesKey(const QUrl& url, const Headers& headers);

} // namespace Http
