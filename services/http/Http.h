#pragma once

#include "services/http/HttpCall.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>

// Blocking HTTP for worker threads: one request (Http::send), one local
// event loop. Never throws; every outcome is in the response.
namespace Http {

struct Response {
    int status = 0; // 0 when no HTTP status arrived, or the reply was refused
    QByteArray body;
    QString error;       // network error text when status is 0; why a redirect was not followed
    int retryAfter = -1; // "retry-after" in seconds, -1 when absent or not a number
    bool cancelled = false;
    bool tooLarge = false;     // the body passed its bound: status 0, no body, error says so
    bool pastDeadline = false; // not done by the deadline: status 0, no body, error says so
    // Ended for a cause the same request would meet again: an address that
    // cannot be used, a certificate not trusted, a proxy that refuses or
    // cannot be used, a compression not known. Status 0, no body.
    bool permanent = false;
};

// `limits` bound each silence of the transfer and the wait for each head,
// after a redirect too, the whole request, and the body. A head past its
// wait or its bound, or framing that never brings a byte, ends the request
// as a broken connection: status 0, no body, the reason in `error`,
// retryable (see HttpReply). A set stop flag is seen within
// cancelPollMs.
Response request(Method method, const QUrl& url, const Headers& headers, const QByteArray& body,
                 const Limits& limits, const std::atomic<bool>* cancel);

Response get(const QUrl& url, const Headers& headers, const Limits& limits, const std::atomic<bool>* cancel);

Response post(const QUrl& url, const Headers& headers, const QByteArray& body, const Limits& limits,
              const std::atomic<bool>* cancel);

// Whether the same request may be tried again (never one refused or ended
// for a lasting cause: the server would do the same again).
bool retryable(const Response& response);

} // namespace Http
