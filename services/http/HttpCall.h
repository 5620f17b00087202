#pragma once

#include "services/http/RequestLimits.h"

#include <QByteArray>
#include <QList>
#include <QSslConfiguration>
#include <QUrl>

#include <utility>

class HttpReply;
class QObject;

// The one way a request of this program is made, blocking (Http.h) or not:
// what a caller asks, and the builder that sends it.
namespace Http {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

enum class Method { Get, Post };

struct Call {
    Method method = Method::Get;
    // A user and password in it are sent as Basic authorization, unless an
    // authorization header is given.
    QUrl url;
    Headers headers; // sent in order; no header of the connection itself
    QByteArray body; // of a POST
    Limits limits;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
};

// Sends the request at the next turn of this thread's event loop, on a
// reply of its own that lives on this thread, `parent`'s child: its own
// connection, straight to the server or through the environment's proxy
// (ProxyRoute), with this program's User-Agent. An address that cannot be
// used is refused before anything is sent: the reply then just fails. A
// request that carries a key (carriesKey) follows redirects only within its
// scheme, host and port; any other follows them unless they lead from TLS
// to plain HTTP.
HttpReply* send(Call call, QObject* parent = nullptr);

// Whether a request carries a service's key or a password: an
// authorization, x-api-key or X-Subscription-Token header, or an api_key
// query item.
bool carriesKey(const QUrl& url, const Headers& headers);

} // namespace Http
