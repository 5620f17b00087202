#include "services/http/HttpReply.h"

#include "services/http/AddressCheck.h"
#include "services/http/BodyInflater.h"
#include "services/http/HttpMessages.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

int defaultPortOf(const QUrl& url)
{
    return url.scheme() == u"https" ? 443 : 80;
}

int portOf(const QUrl& url)
{
    return url.port(defaultPortOf(url));
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().toLower() == b.host().toLower() && portOf(a) == portOf(b);
}

QByteArray hostOf(const QUrl& url)
{
    const QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    return host.contains(':') ? '[' + host + ']' : host;
}

// Host and port, as a Host header names them and CONNECT asks for them.
QByteArray authorityOf(const QUrl& url, bool portAlways)
{
    QByteArray authority = hostOf(url);
    if (portAlways || portOf(url) != defaultPortOf(url))
        authority += ':' + QByteArray::number(portOf(url));
    return authority;
}

// Headers of the connection itself, which this reply writes as it speaks.
bool ownHeader(const QByteArray& lowerName)
{
    static const QList<QByteArray> own = {
        "host",       "connection", "content-length",   "transfer-encoding",  "upgrade",
        "keep-alive", "te",         "proxy-connection", "proxy-authorization"};
    return own.contains(lowerName);
}

// A line break in a header would start a header, or a request, of its own.
bool breaksLine(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

} // namespace

HttpReply::HttpReply(Http::Call call, Redirects redirects, QObject* parent)
    : QNetworkReply(parent), m_call(std::move(call)), m_body(m_call.limits.maxBodyBytes),
      m_redirects(redirects), m_url(m_call.url), m_verb(m_call.method == Http::Method::Post ? "POST" : "GET"),
      m_redirectsLeft(Http::maxRedirects)
{
    setOperation(m_call.method == Http::Method::Post ? QNetworkAccessManager::PostOperation
                                                     : QNetworkAccessManager::GetOperation);
    setRequest(QNetworkRequest(m_url));
    setUrl(m_url);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_scratch.resize(Http::readBytes);
    m_wait.setSingleShot(true);
    m_deadline.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &HttpReply::waitOver);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        fail(TimeoutError, HttpMessages::replyTooSlow.arg(HttpMessages::duration(m_call.limits.deadlineMs)),
             End::PastDeadline);
    });
    if (m_call.limits.deadlineMs > 0)
        m_deadline.start(m_call.limits.deadlineMs);
    // Its users connect to it once it is returned.
    QMetaObject::invokeMethod(this, &HttpReply::connectToServer, Qt::QueuedConnection);
}

HttpReply::~HttpReply()
{
    // Closed without a word back to a reply that is going.
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
}

void HttpReply::connectToServer()
{
    if (isFinished())
        return;
    dropSocket();
    if (const QString problem = AddressCheck::problem(m_url); !problem.isEmpty()) {
        fail(ProtocolUnknownError, HttpMessages::notSent.arg(problem), End::Lasting);
        return;
    }
    m_route = ProxyRoute::to(m_url);
    if (!m_route.problem.isEmpty()) {
        fail(ProxyNotFoundError, m_route.problem, End::Lasting);
        return;
    }
    const bool tls = m_url.scheme() == u"https";
    m_tunnelling = tls && !m_route.direct();
    m_reader = std::make_unique<ReplyReader>(m_tunnelling);
    m_inflater.reset();
    m_inflated = false;
    m_peerClosed = false;
    m_sent = 0;
    m_requestSent = false;
    m_certificateFault.clear();

    QAbstractSocket* socket = nullptr;
    if (tls) {
        auto* tlsSocket = new QSslSocket(this);
        QSslConfiguration configuration = m_call.tls;
        // HTTP/1.1 is the one protocol offered: every part of it is bounded here.
        configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        tlsSocket->setSslConfiguration(configuration);
        // Through a tunnel the certificate is the server's, not the proxy's.
        tlsSocket->setPeerVerifyName(m_url.host());
        connect(tlsSocket, &QSslSocket::encrypted, this, [this] {
            setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, true);
            emit encrypted();
            if (!isFinished())
                sendRequest();
        });
        connect(tlsSocket, &QSslSocket::sslErrors, this, &HttpReply::sslFailed);
        // Plain bytes are taken as soon as they are encrypted: the encrypted
        // ones tell when the request goes out.
        connect(tlsSocket, &QSslSocket::encryptedBytesWritten, this, &HttpReply::wireWritten);
        socket = tlsSocket;
    } else {
        socket = new QTcpSocket(this);
    }
    m_socket = socket;
    // The route is chosen here, never by the socket's own proxy settings.
    socket->setProxy(QNetworkProxy::NoProxy);
    socket->setReadBufferSize(Http::turnBytes);
    connect(socket, &QAbstractSocket::connected, this, &HttpReply::connected);
    connect(socket, &QAbstractSocket::readyRead, this, &HttpReply::readSocket);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpReply::socketFailed);
    connect(socket, &QAbstractSocket::disconnected, this,
            [this] { socketFailed(QAbstractSocket::RemoteHostClosedError); });
    connect(socket, &QAbstractSocket::bytesWritten, this, &HttpReply::written);
    startWait();
    const QString host = m_route.direct() ? m_url.host(QUrl::FullyEncoded) : m_route.host;
    const quint16 port = m_route.direct() ? quint16(portOf(m_url)) : m_route.port;
    if (tls && m_route.direct())
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(host, port);
    else
        socket->connectToHost(host, port);
}

void HttpReply::connected()
{
    if (isFinished())
        return;
    if (m_tunnelling)
        sendConnect();
    else if (!qobject_cast<QSslSocket*>(m_socket))
        sendRequest();
    // Straight over TLS, the request waits for the handshake.
}

void HttpReply::sendConnect()
{
    const QByteArray authority = authorityOf(m_url, true);
    QByteArray head = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    for (const auto& [name, value] : std::as_const(m_call.headers)) {
        if (name.toLower() == "user-agent" && !breaksLine(value))
            head += name + ": " + value + "\r\n";
    }
    if (!m_route.authorization.isEmpty())
        head += "Proxy-Authorization: " + m_route.authorization + "\r\n";
    m_socket->write(head + "\r\n");
}

void HttpReply::openTunnel()
{
    const int status = m_reader->status();
    if (status < 200 || status > 299) {
        const QString answer = QString::number(status) + u' ' + QString::fromLatin1(m_reader->reason());
        QString message;
        if (status == 407)
            message = (m_route.authorization.isEmpty() ? HttpMessages::proxyWantsLogin
                                                       : HttpMessages::proxyLoginRefused)
                          .arg(m_route.name());
        else
            message = HttpMessages::proxyRefused.arg(m_route.name(),
                                                     QString::fromLatin1(authorityOf(m_url, true)), answer);
        // A proxy busy or cut off from the server may do better later; one
        // that refuses the request will refuse it again.
        fail(status >= 500 ? ProxyConnectionClosedError : ProxyConnectionRefusedError, message,
             status >= 500 ? End::Open : End::Lasting);
        return;
    }
    m_tunnelling = false;
    m_reader = std::make_unique<ReplyReader>();
    startWait();
    static_cast<QSslSocket*>(m_socket)->startClientEncryption();
}

void HttpReply::sendRequest()
{
    QByteArray target;
    if (!m_route.direct() && m_url.scheme() == u"http") {
        // A proxy is asked for the whole address, not for a tunnel to it.
        target = m_url.toEncoded(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    } else {
        target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (target.isEmpty() || target.startsWith('?'))
            target.prepend('/');
    }
    QByteArray head = m_verb + ' ' + target + " HTTP/1.1\r\nHost: " + authorityOf(m_url, false) + "\r\n";
    bool encoding = false;
    for (const auto& [name, value] : std::as_const(m_call.headers)) {
        const QByteArray lower = name.toLower();
        if (ownHeader(lower) || breaksLine(name) || breaksLine(value))
            continue;
        // A body dropped by a redirect takes its type along.
        if (lower == "content-type" && m_call.body.isEmpty() && m_verb == "GET")
            continue;
        encoding = encoding || lower == "accept-encoding";
        head += name + ": " + value + "\r\n";
    }
    // The body as it is stored; one compressed all the same is inflated here.
    if (!encoding)
        head += "Accept-Encoding: identity\r\n";
    if (!m_route.direct() && m_url.scheme() == u"http" && !m_route.authorization.isEmpty())
        head += "Proxy-Authorization: " + m_route.authorization + "\r\n";
    if (m_verb == "POST")
        head += "Content-Length: " + QByteArray::number(m_call.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    m_sent = 0;
    m_headSize = head.size();
    m_toSend = head.size() + m_call.body.size();
    m_socket->write(head);
    if (!m_call.body.isEmpty())
        m_socket->write(m_call.body);
}

void HttpReply::written(qint64 bytes)
{
    if (!m_tunnelling) {
        m_sent += bytes;
        if (!m_call.body.isEmpty())
            emit uploadProgress(qBound<qint64>(0, m_sent - m_headSize, m_call.body.size()),
                                m_call.body.size());
    }
    wireWritten();
}

void HttpReply::wireWritten()
{
    if (isFinished() || !m_socket)
        return;
    // A head is awaited from the last byte sent.
    if (m_reader && !m_reader->headDone())
        startWait();
    if (m_tunnelling)
        return;
    const auto* tls = qobject_cast<const QSslSocket*>(m_socket);
    const qint64 unsent = m_socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    if (!m_requestSent && m_toSend > 0 && m_sent >= m_toSend && unsent == 0) {
        m_requestSent = true;
        emit requestSent();
    }
}

void HttpReply::readSocket()
{
    m_readQueued = false;
    if (isFinished() || !m_socket)
        return;
    if (m_tunnelling) {
        readTunnelAnswer();
        return;
    }
    const QPointer<HttpReply> self(this);
    QAbstractSocket* socket = m_socket;
    const qint64 before = m_body.received();
    // Within a turn: what the socket holds, and what it inflates to.
    qint64 budget = Http::turnBytes;
    bool moved = false;
    while (budget > 0) {
        if (m_inflater && m_inflater->pending()) {
            if (full())
                break;
            if (!inflateWaiting(budget))
                return;
            continue;
        }
        if (m_reader->done() || (m_reader->headDone() && full()))
            break;
        const qint64 n = readOnce();
        if (n < 0)
            return;
        if (n == 0)
            break;
        moved = true;
        budget -= n;
    }
    if (isFinished())
        return;
    if (moved && m_reader->headDone())
        startWait();
    if (m_body.received() > before) {
        emit readyRead();
        if (!self || isFinished())
            return;
        const bool stored = !m_inflater && m_reader->contentLength() >= 0;
        emit downloadProgress(m_body.received(), stored ? m_reader->contentLength() : -1);
        if (!self || isFinished())
            return;
    }
    if (m_reader->done()) {
        finishWhenRead();
        return;
    }
    if (full()) {
        // Silent on this side, not the server's: the time-out waits.
        m_wait.stop();
        return;
    }
    if (socket->bytesAvailable() > 0 || (m_inflater && m_inflater->pending())) {
        queueRead();
        return;
    }
    if (m_peerClosed) {
        m_reader->closed();
        if (m_reader->done())
            finishWhenRead();
        else
            readerFailed();
    }
}

void HttpReply::readTunnelAnswer()
{
    const qint64 n = m_socket->read(m_scratch.data(), Http::readBytes);
    if (n > 0) {
        QByteArray none;
        const qsizetype taken = m_reader->read(QByteArrayView(m_scratch.constData(), n), none);
        if (m_reader->fault() != ReplyReader::Fault::None) {
            readerFailed();
            return;
        }
        if (m_reader->headDone()) {
            // A TLS server speaks after the client: a byte past the answer is
            // the proxy's own, and no tunnel.
            if (taken < n || m_socket->bytesAvailable() > 0)
                fail(UnknownProxyError, HttpMessages::proxyMalformed.arg(m_route.name()), End::Lasting);
            else
                openTunnel();
            return;
        }
    }
    if (m_socket->bytesAvailable() > 0)
        queueRead();
    else if (m_peerClosed)
        fail(ProxyConnectionClosedError, HttpMessages::proxyDropped.arg(m_route.name()));
}

qint64 HttpReply::readOnce()
{
    // Body with no framing ahead goes from the socket straight into its place.
    const qint64 ahead = m_reader->headDone() && !m_inflater ? m_reader->bodyAhead() : 0;
    if (ahead > 0 && m_body.whole()) {
        const qint64 n =
            m_socket->read(m_body.room(), std::min({ahead, m_socket->bytesAvailable(), m_body.roomLeft()}));
        if (n <= 0)
            return 0;
        m_reader->tookBody(n);
        m_body.grew(n);
        return n;
    }
    if (ahead > 0) {
        qint64 want = qMin(ahead, m_socket->bytesAvailable());
        if (readBufferSize() > 0)
            want = qMin(want, readBufferSize() - m_body.buffered());
        if (want <= 0)
            return 0;
        // What the socket read at once is handed over as it stored it, not
        // copied, when all of it is taken.
        QByteArray piece = m_socket->read(want);
        const qint64 n = piece.size();
        if (n <= 0)
            return 0;
        m_reader->tookBody(n);
        return keep(std::move(piece)) ? n : -1;
    }
    const qint64 n = m_socket->read(m_scratch.data(), Http::readBytes);
    if (n <= 0)
        return 0;
    return feed(QByteArrayView(m_scratch.constData(), n)) ? n : -1;
}

bool HttpReply::feed(QByteArrayView bytes)
{
    for (qsizetype at = 0; at < bytes.size() && !m_reader->done();) {
        const bool inHead = !m_reader->headDone();
        QByteArray piece;
        at += m_reader->read(bytes.sliced(at), piece);
        if (!piece.isEmpty() && !takeWireBody(std::move(piece)))
            return false;
        if (m_reader->fault() != ReplyReader::Fault::None) {
            readerFailed();
            return false;
        }
        if (inHead && m_reader->headDone() && !takeHead())
            return false;
    }
    return true;
}

bool HttpReply::takeWireBody(QByteArray piece)
{
    if (!m_inflater)
        return keep(std::move(piece));
    // Inflated by the turn, as far as the caller leaves room.
    m_inflater->give(piece);
    m_inflated = true;
    return true;
}

bool HttpReply::inflateWaiting(qint64& budget)
{
    while (m_inflater->pending() && !full() && budget > 0) {
        qint64 room = Http::inflateBytes;
        if (readBufferSize() > 0)
            room = qMin(room, readBufferSize() - m_body.buffered());
        QByteArray piece;
        if (!m_inflater->inflate(piece, qsizetype(room))) {
            fail(ProtocolFailure, HttpMessages::malformed, End::Lasting);
            return false;
        }
        if (piece.isEmpty())
            break;
        budget -= piece.size();
        if (!keep(std::move(piece)))
            return false;
    }
    return true;
}

bool HttpReply::keep(QByteArray piece)
{
    if (m_body.add(std::move(piece)))
        return true;
    fail(UnknownContentError, HttpMessages::replyTooLarge.arg(m_body.maxBytes() / (1024 * 1024)),
         End::TooLarge);
    return false;
}

bool HttpReply::takeHead()
{
    m_wait.stop();
    const int status = m_reader->status();
    QByteArray location;
    QByteArray coding;
    for (const auto& [name, value] : m_reader->headers()) {
        if (name.compare("location", Qt::CaseInsensitive) == 0)
            location = value;
        else if (name.compare("content-encoding", Qt::CaseInsensitive) == 0)
            coding = coding.isEmpty() ? value : coding + ", " + value;
    }
    if (isRedirect(status) && !location.isEmpty()) {
        redirectTo(location, status);
        return false;
    }
    if (status == 407 && !m_route.direct()) {
        fail(ProxyAuthenticationRequiredError,
             (m_route.authorization.isEmpty() ? HttpMessages::proxyWantsLogin
                                              : HttpMessages::proxyLoginRefused)
                 .arg(m_route.name()),
             End::Lasting);
        return false;
    }
    const QByteArray lowerCoding = coding.trimmed().toLower();
    if (!lowerCoding.isEmpty() && lowerCoding != "identity") {
        if (!BodyInflater::reads(lowerCoding)) {
            fail(ProtocolFailure, HttpMessages::unknownCoding.arg(QString::fromLatin1(coding)), End::Lasting);
            return false;
        }
        m_inflater = std::make_unique<BodyInflater>();
    } else if (m_reader->contentLength() > m_call.limits.maxBodyBytes) {
        fail(UnknownContentError, HttpMessages::replyTooLarge.arg(m_call.limits.maxBodyBytes / (1024 * 1024)),
             End::TooLarge);
        return false;
    } else if (readBufferSize() == 0 && !m_reader->done()) {
        // Taken whole at the end: read straight into its place.
        m_body.expectWhole(m_reader->contentLength());
    }
    setHead();
    const QPointer<HttpReply> self(this);
    emit metaDataChanged();
    if (!self || isFinished())
        return false;
    startWait();
    return true;
}

void HttpReply::setHead()
{
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_reader->status());
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, m_reader->reason());
    setAttribute(QNetworkRequest::Http2WasUsedAttribute, false);
    // Repeated headers read as one, their values joined, as Qt's own replies do.
    QList<QByteArray> names;
    QList<QByteArray> values;
    for (const auto& [name, value] : m_reader->headers()) {
        const qsizetype at = names.indexOf(name.toLower());
        if (at < 0) {
            names.append(name.toLower());
            values.append(value);
        } else {
            values[at] += ", " + value;
        }
    }
    for (qsizetype i = 0; i < names.size(); ++i)
        setRawHeader(names.at(i), values.at(i));
    // An inflated body has no length the caller could count towards.
    if (m_inflater)
        setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
}

void HttpReply::redirectTo(const QByteArray& location, int status)
{
    // A refused redirect ends with its own head, as Qt's replies do.
    const QUrl written = QUrl::fromEncoded(location);
    const QUrl target = written.isValid() ? m_url.resolved(written) : written;
    if (const QString problem = AddressCheck::problem(target); !problem.isEmpty()) {
        setHead();
        fail(ProtocolUnknownError, HttpMessages::redirectUnusable.arg(problem));
        return;
    }
    if (m_redirectsLeft <= 0) {
        setHead();
        fail(TooManyRedirectsError, HttpMessages::tooManyRedirects.arg(Http::maxRedirects));
        return;
    }
    if (m_redirects == Redirects::SameOrigin && !sameOrigin(m_url, target)) {
        setHead();
        fail(InsecureRedirectError, HttpMessages::redirectRefused.arg(AddressCheck::origin(target)));
        return;
    }
    if (m_url.scheme() == u"https" && target.scheme() == u"http") {
        setHead();
        fail(InsecureRedirectError, HttpMessages::insecureRedirect.arg(AddressCheck::origin(target)));
        return;
    }
    --m_redirectsLeft;
    // As every browser: a 307 or 308 sends the same request on, anything
    // else asks for the new address with a GET.
    if (status != 307 && status != 308 && m_verb != "GET") {
        m_verb = "GET";
        m_call.body.clear();
        setOperation(QNetworkAccessManager::GetOperation);
    }
    dropSocket();
    const QPointer<HttpReply> self(this);
    emit redirected(target);
    if (!self || isFinished())
        return;
    m_url = target;
    setUrl(target);
    connectToServer();
}

void HttpReply::socketFailed(QAbstractSocket::SocketError error)
{
    if (isFinished() || !m_socket)
        return;
    if (error == QAbstractSocket::RemoteHostClosedError
        && m_socket->state() != QAbstractSocket::ConnectingState) {
        // What came before the close is read first: it may be the reply's end.
        m_peerClosed = true;
        queueRead();
        return;
    }
    if (!m_certificateFault.isEmpty()) {
        fail(SslHandshakeFailedError, HttpMessages::certificateRefused.arg(server(), m_certificateFault),
             End::Lasting);
        return;
    }
    const bool proxied = !m_route.direct() && (m_tunnelling || m_url.scheme() == u"http");
    const bool handshake = error == QAbstractSocket::SslHandshakeFailedError
        || error == QAbstractSocket::SslInternalError || error == QAbstractSocket::SslInvalidUserDataError;
    if (proxied && !handshake) {
        if (error == QAbstractSocket::ConnectionRefusedError)
            fail(ProxyConnectionRefusedError, HttpMessages::proxyConnectionRefused.arg(m_route.name()));
        else if (error == QAbstractSocket::HostNotFoundError)
            fail(ProxyNotFoundError, HttpMessages::proxyNotFound.arg(m_route.host));
        else
            fail(UnknownProxyError,
                 HttpMessages::proxyNoConnection.arg(m_route.name(), m_socket->errorString()));
        return;
    }
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefusedError, HttpMessages::connectionRefused.arg(server()));
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFoundError, HttpMessages::hostNotFound.arg(m_url.host()));
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        fail(SslHandshakeFailedError, HttpMessages::tlsFailed.arg(server(), m_socket->errorString()));
        return;
    default:
        fail(UnknownNetworkError, HttpMessages::noConnection.arg(server(), m_socket->errorString()));
        return;
    }
}

void HttpReply::sslFailed(const QList<QSslError>& errors)
{
    // Nothing here trusts what the system does not: the handshake fails
    // next, and says why.
    if (!errors.isEmpty())
        m_certificateFault = HttpMessages::certificateFault(errors.first());
}

void HttpReply::readerFailed()
{
    // A reply whose framing broke is no reply: it ends as a broken
    // connection, whatever its head said.
    if (m_reader->fault() != ReplyReader::Fault::CutShort) {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, QVariant());
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QVariant());
    }
    switch (m_reader->fault()) {
    case ReplyReader::Fault::HeadTooLarge:
        fail(ProtocolFailure, HttpMessages::headTooLarge.arg(Http::maxHeadBytes / 1024));
        return;
    case ReplyReader::Fault::TooManyFields:
        fail(ProtocolFailure, HttpMessages::tooManyFields.arg(Http::maxHeaderFields));
        return;
    case ReplyReader::Fault::NoData:
        fail(ProtocolFailure, HttpMessages::noData.arg(Http::maxFramingBytes / (1024 * 1024)));
        return;
    case ReplyReader::Fault::Malformed:
        fail(ProtocolFailure,
             m_tunnelling ? HttpMessages::proxyMalformed.arg(m_route.name()) : HttpMessages::malformed);
        return;
    case ReplyReader::Fault::CutShort:
    case ReplyReader::Fault::None:
        fail(RemoteHostClosedError,
             m_reader->headDone() ? HttpMessages::droppedDuringReply : HttpMessages::droppedBeforeReply);
        return;
    }
}

void HttpReply::waitOver()
{
    const QString silence = HttpMessages::duration(m_call.limits.silenceMs);
    if (m_tunnelling)
        fail(TimeoutError, HttpMessages::proxySilent.arg(m_route.name(), silence));
    else if (m_reader && m_reader->headDone())
        fail(TimeoutError, HttpMessages::bodySilent.arg(silence));
    else
        fail(TimeoutError, HttpMessages::headTooSlow.arg(silence));
}

void HttpReply::fail(NetworkError code, const QString& message, End end)
{
    if (isFinished())
        return;
    dropSocket();
    m_deadline.stop();
    if (end != End::Open) {
        // Refused: what came says nothing.
        m_end = end;
        m_body.clear();
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, QVariant());
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QVariant());
    }
    setError(code, message);
    setFinished(true);
    const QPointer<HttpReply> self(this);
    emit errorOccurred(code);
    if (self)
        emit finished();
}

void HttpReply::finishWhenRead()
{
    // The wire is done; an inflated body is done once all of it is
    // inflated, which waits for the caller to make room.
    if (m_inflater && m_inflater->pending()) {
        m_wait.stop();
        return;
    }
    if (m_inflater && m_inflated && !m_inflater->ended()) {
        fail(ProtocolFailure, HttpMessages::malformed, End::Lasting);
        return;
    }
    complete();
}

void HttpReply::complete()
{
    if (isFinished())
        return;
    dropSocket();
    m_deadline.stop();
    setFinished(true);
    const QPointer<HttpReply> self(this);
    emit readChannelFinished();
    if (self)
        emit finished();
}

void HttpReply::dropSocket()
{
    m_wait.stop();
    if (!m_socket)
        return;
    // Closed at once: nothing reads on once the reply has ended or moved on.
    QAbstractSocket* socket = std::exchange(m_socket, nullptr);
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void HttpReply::abort()
{
    if (isFinished())
        return;
    QNetworkReply::close();
    m_body.clear();
    fail(OperationCanceledError, HttpMessages::cancelled);
}

void HttpReply::close()
{
    abort();
}

qint64 HttpReply::bytesAvailable() const
{
    return m_body.buffered() + QNetworkReply::bytesAvailable();
}

void HttpReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    queueRead();
}

QByteArray HttpReply::takeBody()
{
    QByteArray body = m_body.take();
    queueRead();
    return body;
}

qint64 HttpReply::readData(char* data, qint64 maxSize)
{
    const qint64 n = m_body.read(data, maxSize);
    if (n > 0)
        queueRead();
    if (n == 0 && isFinished())
        return -1;
    return n;
}

void HttpReply::queueRead()
{
    if (m_readQueued || !m_socket || isFinished())
        return;
    m_readQueued = true;
    QMetaObject::invokeMethod(this, &HttpReply::readSocket, Qt::QueuedConnection);
}

void HttpReply::startWait()
{
    if (m_call.limits.silenceMs > 0)
        m_wait.start(m_call.limits.silenceMs);
}

bool HttpReply::full() const
{
    return readBufferSize() > 0 && m_body.buffered() >= readBufferSize();
}

QString HttpReply::server() const
{
    return m_url.host() + u':' + QString::number(portOf(m_url));
}
