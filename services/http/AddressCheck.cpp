#include "services/http/AddressCheck.h"

#include "services/http/HttpMessages.h"

namespace AddressCheck {

namespace {

// The address as it was written, for one that did not parse: the parser
// keeps it only in its error text.
QString writtenForm(const QUrl& url)
{
    static const QLatin1String mark("; source was \"");
    const QString error = url.errorString();
    const qsizetype from = error.indexOf(mark);
    if (from < 0)
        return {};
    const qsizetype start = from + mark.size();
    const qsizetype end = error.indexOf(QLatin1String("\";"), start);
    return end < 0 ? QString() : error.mid(start, end - start);
}

struct Written {
    QString origin; // scheme, host and port, without the user
    QString port;   // as written; null when none was
};

Written readWritten(const QString& text)
{
    // "scheme://authority…", or "//authority…" relative to the scheme.
    const qsizetype slashes = text.indexOf(QLatin1String("://"));
    const qsizetype start = slashes >= 0 ? slashes + 3 : text.startsWith(QLatin1String("//")) ? 2 : 0;
    qsizetype end = start;
    while (end < text.size() && text.at(end) != u'/' && text.at(end) != u'?' && text.at(end) != u'#')
        ++end;
    QString authority = text.mid(start, end - start);
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);
    Written written;
    written.origin = text.left(start) + authority;
    const qsizetype bracket = authority.lastIndexOf(u']');
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon > bracket && (bracket >= 0 || authority.indexOf(u':') == colon))
        written.port = authority.mid(colon + 1);
    return written;
}

bool validPort(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    return ok && port >= 1 && port <= 65535 && !text.startsWith(u'+') && !text.startsWith(u'-');
}

} // namespace

QString origin(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toDisplayString();
}

QString problem(const QUrl& url)
{
    if (!url.isValid()) {
        Written written = readWritten(writtenForm(url));
        if (written.origin.isEmpty())
            written.origin = url.scheme() + QLatin1String("://") + url.host();
        if (!written.port.isNull() && !validPort(written.port))
            return HttpMessages::badPort.arg(written.origin, written.port);
        return HttpMessages::badAddress.arg(written.origin);
    }
    if (url.scheme() != u"http" && url.scheme() != u"https")
        return HttpMessages::notHttp.arg(
            url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));
    if (url.host().isEmpty())
        return HttpMessages::noHost.arg(origin(url));
    if (url.port() == 0)
        return HttpMessages::badPort.arg(origin(url), QStringLiteral("0"));
    return {};
}

} // namespace AddressCheck
