/*
 * Chooses how a URL's server is reached, straight or through an HTTP proxy, from the proxy
 * variables of the environment. Local hosts and those a no_proxy entry matches return early with
 * the route as constructed, so a malformed proxy variable can't disturb them. Otherwise the first
 * variable with a value is parsed, and the route gets either a problem text or the proxy's host,
 * port and optional Basic authorization. No state is kept between calls.
 */
#include "services/http/ProxyRoute.h"

#include "services/http/HttpMessages.h"

#include <QHostAddress>
#include <QStringList>

namespace {

// Qt's own rule: a local connection never looks for a proxy.
bool isLocal(const QString& host)
{
    if (host == u"localhost" || host.startsWith(QLatin1String("localhost.")))
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QString withoutTrailingDots(QString name)
{
    while (name.endsWith(u'.'))
        name.chop(1);
    return name;
}

// One no_proxy entry, lower case and trimmed, against the server's host (lower case)
// and port.
bool matches(const QString& entry, const QString& host, int port)
{
    if (entry == u"*")
        return true;
    // An address or name with a port: "[v6]:port", "v4:port", "name:port".
    QString pattern = entry;
    // 0 stands for any port.
    int wanted = 0;
    if (pattern.startsWith(u'[')) {
        const qsizetype close = pattern.indexOf(u']');
        if (close < 0)
            return false;
        if (pattern.mid(close + 1).startsWith(u':'))
            wanted = pattern.mid(close + 2).toInt();
        // Cuts out what is between the brackets, after the port was read: "[::1]:443" has close at
        // 4 and leaves "::1".
        pattern = pattern.mid(1, close - 1);
    } else if (pattern.count(u':') == 1) {
        // Exactly one colon means a port follows; a bare IPv6 address has more and stays whole.
        bool ok = false;
        wanted = pattern.section(u':', 1).toInt(&ok);
        if (!ok)
            return false;
        pattern = pattern.section(u':', 0, 0);
    }
    if (wanted != 0 && wanted != port)
        return false;

    QHostAddress server;
    const bool serverIsAddress = server.setAddress(host);
    if (pattern.contains(u'/')) {
        const auto network = QHostAddress::parseSubnet(pattern);
        return serverIsAddress && network.first.protocol() != QAbstractSocket::UnknownNetworkLayerProtocol
            && server.isInSubnet(network);
    }
    if (QHostAddress address; address.setAddress(pattern))
        return serverIsAddress && server.isEqual(address, QHostAddress::ConvertV4MappedToIPv4);

    // A name stands for itself and every name below it, however it is written.
    if (pattern.startsWith(u'*'))
        pattern.remove(0, 1);
    // "*.example.com" and ".example.com" both come down to "example.com". The dot put back in the
    // comparison below lets a.example.com match but not badexample.com.
    if (pattern.startsWith(u'.'))
        pattern.remove(0, 1);
    pattern = withoutTrailingDots(pattern);
    const QString name = withoutTrailingDots(host);
    return !pattern.isEmpty() && (name == pattern || name.endsWith(u'.' + pattern));
}

bool bypassed(const QByteArray& noProxy, const QUrl& url)
{
    const QString host = url.host().toLower();
    // The scheme's default port is filled in, so the entry "example.com:443" matches an https URL
    // that names no port.
    const int port = url.port(url.scheme() == u"https" ? 443 : 80);
    const QStringList entries = QString::fromLocal8Bit(noProxy).split(u',');
    for (const QString& entry : entries) {
        const QString trimmed = entry.trimmed().toLower();
        if (!trimmed.isEmpty() && matches(trimmed, host, port))
            return true;
    }
    return false;
}

// The first of the variables that is set and not empty, and its name.
std::pair<QByteArray, const char*> firstSet(const ProxyRoute::Environment& environment,
                                            std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        // A value of blanks alone counts as empty, and the next name is tried.
        const QByteArray value = environment(name).trimmed();
        if (!value.isEmpty())
            return {value, name};
    }
    return {{}, nullptr};
}

} // namespace

QString ProxyRoute::name() const
{
    return host.contains(u':') ? u'[' + host + QLatin1String("]:") + QString::number(port)
                               : host + u':' + QString::number(port);
}

ProxyRoute ProxyRoute::to(const QUrl& url)
{
    return to(url, [](const char* name) { return qgetenv(name); });
}

ProxyRoute ProxyRoute::to(const QUrl& url, const Environment& environment)
{
    ProxyRoute route;
    if (isLocal(url.host().toLower()))
        return route;
    // The two spellings are not merged: NO_PROXY is read only when no_proxy is empty.
    if (bypassed(firstSet(environment, {"no_proxy", "NO_PROXY"}).first, url))
        return route;
    const auto [value, variable] = url.scheme() == u"https"
        ? firstSet(environment, {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY"})
        : firstSet(environment, {"http_proxy", "HTTP_PROXY"});
    if (value.isEmpty())
        return route;

    // "host:port" is read as the HTTP proxy it names, as other programs read it.
    QString written = QString::fromLocal8Bit(value);
    if (!written.contains(QLatin1String("://")))
        written.prepend(QLatin1String("http://"));
    const QUrl proxy(written);
    // The shown text goes into the problem message, so the user name and password are left out; a
    // value that doesn't parse keeps only what follows its last "@".
    const QString shown = proxy.isValid() ? proxy.adjusted(QUrl::RemoveUserInfo).toDisplayString()
                                          : QString::fromLocal8Bit(value).section(u'@', -1);
    const QString from = QString::fromLatin1(variable);
    // An absent port reads as -1 and passes; only an explicit 0 is refused.
    if (!proxy.isValid() || proxy.host().isEmpty() || proxy.port() == 0) {
        route.problem = HttpMessages::proxyInvalid.arg(shown, from);
        return route;
    }
    if (proxy.scheme() != u"http") {
        route.problem = HttpMessages::proxyNotHttp.arg(shown, from);
        return route;
    }
    route.host = proxy.host();
    route.port = quint16(proxy.port(8080));
    if (!proxy.userName().isEmpty()) {
        // Percent escapes are decoded before the Base64 step: "p%40ss" is sent as "p@ss".
        const QString credentials =
            proxy.userName(QUrl::FullyDecoded) + u':' + proxy.password(QUrl::FullyDecoded);
        route.authorization = "Basic " + credentials.toUtf8().toBase64();
    }
    return route;
}
