#include "services/http/HttpReply.h"

#include "services/http/HttpMessages.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <cstring>

namespace {

// What one read takes off the socket, and what the socket may hold unread.
constexpr qint64 scratchBytes = 64 * 1024;
constexpr qint64 socketBufferBytes = 256 * 1024;
// Read at one turn of the event loop: a server that keeps the socket full
// never holds the thread's timers off.
constexpr qint64 turnBytes = 1024 * 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
}

bool isHttp(const QUrl& url)
{
    return url.scheme() == u"http" || url.scheme() == u"https";
}

int defaultPortOf(const QUrl& url)
{
    return url.scheme() == u"https" ? 443 : 80;
}

int portOf(const QUrl& url)
{
    return url.port(defaultPortOf(url));
}

QString originOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().toLower() == b.host().toLower() && portOf(a) == portOf(b);
}

QByteArray verbOf(QNetworkAccessManager::Operation operation, const QNetworkRequest& request)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:
        return "HEAD";
    case QNetworkAccessManager::GetOperation:
        return "GET";
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    default:
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    }
}

// Headers of the connection itself, which this reply writes as it speaks.
bool ownHeader(const QByteArray& lowerName)
{
    static const QList<QByteArray> own = {
        "host",       "connection", "content-length",  "transfer-encoding", "upgrade",
        "keep-alive", "te",         "proxy-connection"};
    return own.contains(lowerName);
}

// A line break in a header would start a header, or a request, of its own.
bool breaksLine(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

} // namespace

HttpReply::HttpReply(QNetworkAccessManager* manager, QNetworkAccessManager::Operation operation,
                     const QNetworkRequest& request, QByteArray body)
    : QNetworkReply(manager), m_verb(verbOf(operation, request)), m_body(std::move(body)),
      m_url(request.url()), m_redirectsLeft(request.maximumRedirectsAllowed()),
      m_timeoutMs(request.transferTimeout() > 0 ? request.transferTimeout() : manager->transferTimeout()),
      m_ssl(request.sslConfiguration())
{
    const QVariant policy = request.attribute(QNetworkRequest::RedirectPolicyAttribute);
    m_policy = policy.isValid() ? QNetworkRequest::RedirectPolicy(policy.toInt()) : manager->redirectPolicy();
    setOperation(operation);
    setRequest(request);
    setUrl(request.url());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_scratch.resize(scratchBytes);
    m_headDeadline.setSingleShot(true);
    m_silence.setSingleShot(true);
    connect(&m_headDeadline, &QTimer::timeout, this, [this] {
        fail(TimeoutError, HttpMessages::headTooSlow.arg(HttpMessages::duration(m_timeoutMs)));
    });
    connect(&m_silence, &QTimer::timeout, this, [this] {
        fail(TimeoutError, HttpMessages::bodySilent.arg(HttpMessages::duration(m_timeoutMs)));
    });
    connect(this, &QNetworkReply::redirectAllowed, this, [this] {
        if (!m_awaitedRedirect.isEmpty())
            follow(std::exchange(m_awaitedRedirect, QUrl()));
    });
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
    if (!isHttp(m_url) || m_url.host().isEmpty()) {
        fail(ProtocolUnknownError, HttpMessages::notHttp.arg(m_url.toDisplayString(QUrl::RemoveUserInfo)));
        return;
    }
    m_reader = std::make_unique<ReplyReader>(m_verb == "HEAD");
    m_peerClosed = false;
    m_sent = 0;
    m_requestSent = false;
    const QString host = m_url.host(QUrl::FullyEncoded);
    const quint16 port = quint16(portOf(m_url));
    QAbstractSocket* socket = nullptr;
    if (m_url.scheme() == u"https") {
        auto* tls = new QSslSocket(this);
        QSslConfiguration configuration = m_ssl;
        // HTTP/1.1 is the one protocol offered: every part of it is bounded here.
        configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        tls->setSslConfiguration(configuration);
        if (!m_ignoredSslErrors.isEmpty())
            tls->ignoreSslErrors(m_ignoredSslErrors);
        connect(tls, &QSslSocket::encrypted, this, [this] {
            setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, true);
            emit encrypted();
            if (!isFinished())
                sendRequest();
        });
        connect(tls, &QSslSocket::sslErrors, this, &HttpReply::sslFailed);
        // Plain bytes are taken as soon as they are encrypted: the encrypted
        // ones tell when the request goes out.
        connect(tls, &QSslSocket::encryptedBytesWritten, this, &HttpReply::wireWritten);
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &HttpReply::sendRequest);
    }
    m_socket = socket;
    socket->setReadBufferSize(socketBufferBytes);
    connect(socket, &QAbstractSocket::readyRead, this, &HttpReply::readSocket);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpReply::socketFailed);
    connect(socket, &QAbstractSocket::disconnected, this,
            [this] { socketFailed(QAbstractSocket::RemoteHostClosedError); });
    connect(socket, &QAbstractSocket::bytesWritten, this, &HttpReply::written);
    if (m_timeoutMs > 0)
        m_headDeadline.start(m_timeoutMs);
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        tls->connectToHostEncrypted(host, port);
    else
        socket->connectToHost(host, port);
}

void HttpReply::sendRequest()
{
    QByteArray target = m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty() || target.startsWith('?'))
        target.prepend('/');
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (portOf(m_url) != defaultPortOf(m_url))
        host += ':' + QByteArray::number(m_url.port());

    QByteArray head = m_verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool agent = false;
    bool encoding = false;
    const QNetworkRequest asked = request();
    for (const QByteArray& name : asked.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        const QByteArray value = asked.rawHeader(name);
        if (ownHeader(lower) || breaksLine(name) || breaksLine(value))
            continue;
        // A body dropped by a redirect takes its type along.
        if (lower == "content-type" && m_body.isEmpty() && m_verb == "GET")
            continue;
        agent = agent || lower == "user-agent";
        encoding = encoding || lower == "accept-encoding";
        head += name + ": " + value + "\r\n";
    }
    if (!agent) {
        const QByteArray version = QCoreApplication::applicationVersion().toLatin1();
        head += "User-Agent: Velmora" + (version.isEmpty() ? QByteArray() : '/' + version) + "\r\n";
    }
    // The body as it is stored: none is inflated here, from a few bytes to any size.
    if (!encoding)
        head += "Accept-Encoding: identity\r\n";
    if (!m_body.isEmpty() || m_verb == "POST" || m_verb == "PUT")
        head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    m_headSize = head.size();
    m_toSend = head.size() + m_body.size();
    m_socket->write(head);
    if (!m_body.isEmpty())
        m_socket->write(m_body);
}

void HttpReply::written(qint64 bytes)
{
    m_sent += bytes;
    if (!m_body.isEmpty())
        emit uploadProgress(qBound<qint64>(0, m_sent - m_headSize, m_body.size()), m_body.size());
    wireWritten();
}

void HttpReply::wireWritten()
{
    if (isFinished() || !m_socket)
        return;
    // The head is awaited from the last byte sent.
    if (m_timeoutMs > 0 && m_reader && !m_reader->headDone())
        m_headDeadline.start(m_timeoutMs);
    const auto* tls = qobject_cast<const QSslSocket*>(m_socket);
    const qint64 unsent = m_socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    if (!m_requestSent && m_sent >= m_toSend && unsent == 0) {
        m_requestSent = true;
        emit requestSent();
    }
}

void HttpReply::readSocket()
{
    m_readQueued = false;
    if (isFinished() || !m_socket)
        return;
    const QPointer<HttpReply> self(this);
    QAbstractSocket* socket = m_socket;
    const qint64 before = m_received;
    for (qint64 turn = 0; turn < turnBytes;) {
        qint64 want = scratchBytes;
        if (m_reader->headDone()) {
            if (full())
                break;
            if (readBufferSize() > 0)
                want = qMin(want, readBufferSize() - m_buffered);
        }
        const qint64 n = socket->read(m_scratch.data(), want);
        if (n <= 0)
            break;
        turn += n;
        if (m_reader->headDone() && m_timeoutMs > 0)
            m_silence.start(m_timeoutMs);
        if (!feed(QByteArrayView(m_scratch.constData(), n)))
            return;
        if (m_reader->done())
            break;
    }
    if (m_received > before) {
        emit readyRead();
        if (!self || isFinished())
            return;
        emit downloadProgress(m_received, m_reader->contentLength());
        if (!self || isFinished())
            return;
    }
    if (m_reader->done()) {
        complete();
        return;
    }
    if (full()) {
        // Silent on this side, not the server's: the time-out waits.
        m_silence.stop();
        return;
    }
    if (m_reader->headDone() && m_timeoutMs > 0 && !m_silence.isActive())
        m_silence.start(m_timeoutMs);
    if (socket->bytesAvailable() > 0) {
        queueRead();
        return;
    }
    if (m_peerClosed) {
        m_reader->closed();
        if (m_reader->done())
            complete();
        else
            readerFailed();
    }
}

bool HttpReply::feed(QByteArrayView bytes)
{
    for (qsizetype at = 0; at < bytes.size() && !m_reader->done();) {
        const bool inHead = !m_reader->headDone();
        QByteArray piece;
        at += m_reader->read(bytes.sliced(at), piece);
        if (!piece.isEmpty()) {
            m_received += piece.size();
            m_buffered += piece.size();
            m_pieces.push_back(std::move(piece));
        }
        if (m_reader->fault() != ReplyReader::Fault::None) {
            readerFailed();
            return false;
        }
        if (inHead && m_reader->headDone() && !takeHead())
            return false;
    }
    return true;
}

bool HttpReply::takeHead()
{
    m_headDeadline.stop();
    const int status = m_reader->status();
    QByteArray location;
    for (const auto& [name, value] : m_reader->headers()) {
        if (name.compare("location", Qt::CaseInsensitive) == 0)
            location = value;
    }
    if (isRedirect(status) && !location.isEmpty() && m_policy != QNetworkRequest::ManualRedirectPolicy) {
        redirectTo(m_url.resolved(QUrl::fromEncoded(location)), status);
        return false;
    }
    setHead();
    const QPointer<HttpReply> self(this);
    emit metaDataChanged();
    if (!self || isFinished())
        return false;
    if (m_timeoutMs > 0)
        m_silence.start(m_timeoutMs);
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
    const QByteArray location = rawHeader("location");
    if (isRedirect(m_reader->status()) && !location.isEmpty())
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));
}

void HttpReply::redirectTo(const QUrl& target, int status)
{
    // A refused redirect ends with its own head, as Qt's replies do.
    if (!isHttp(target)) {
        setHead();
        fail(ProtocolUnknownError, HttpMessages::notHttp.arg(target.toDisplayString(QUrl::RemoveUserInfo)));
        return;
    }
    if (m_redirectsLeft <= 0) {
        setHead();
        fail(TooManyRedirectsError, HttpMessages::tooManyRedirects.arg(request().maximumRedirectsAllowed()));
        return;
    }
    if (m_policy == QNetworkRequest::SameOriginRedirectPolicy && !sameOrigin(m_url, target)) {
        setHead();
        fail(InsecureRedirectError, HttpMessages::redirectRefused.arg(originOf(target)));
        return;
    }
    if (m_policy == QNetworkRequest::NoLessSafeRedirectPolicy && m_url.scheme() == u"https"
        && target.scheme() == u"http") {
        setHead();
        fail(InsecureRedirectError, HttpMessages::insecureRedirect.arg(originOf(target)));
        return;
    }
    --m_redirectsLeft;
    // As every browser: a 307 or 308 sends the same request on, anything
    // else asks for the new address with a GET.
    if (status != 307 && status != 308 && m_verb != "GET" && m_verb != "HEAD") {
        m_verb = "GET";
        m_body.clear();
        setOperation(QNetworkAccessManager::GetOperation);
    }
    dropSocket();
    if (m_policy == QNetworkRequest::UserVerifiedRedirectPolicy) {
        m_awaitedRedirect = target;
        emit redirected(target);
        return;
    }
    const QPointer<HttpReply> self(this);
    emit redirected(target);
    if (self && !isFinished())
        follow(target);
}

void HttpReply::follow(const QUrl& target)
{
    if (isFinished())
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
    const QString server = this->server();
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefusedError, HttpMessages::connectionRefused.arg(server));
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFoundError, HttpMessages::hostNotFound.arg(m_url.host()));
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        fail(SslHandshakeFailedError, HttpMessages::tlsFailed.arg(server, m_socket->errorString()));
        return;
    case QAbstractSocket::ProxyConnectionRefusedError:
        fail(ProxyConnectionRefusedError, HttpMessages::noConnection.arg(server, m_socket->errorString()));
        return;
    default:
        fail(UnknownNetworkError, HttpMessages::noConnection.arg(server, m_socket->errorString()));
        return;
    }
}

void HttpReply::sslFailed(const QList<QSslError>& errors)
{
    const QPointer<HttpReply> self(this);
    // Its users may trust what the errors name, as with Qt's own replies.
    emit sslErrors(errors);
    if (!self || isFinished() || !m_socket)
        return;
    if (m_ignoreSslErrors)
        static_cast<QSslSocket*>(m_socket)->ignoreSslErrors();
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
        fail(ProtocolFailure, HttpMessages::headTooLarge.arg(ReplyReader::maxHeadBytes / 1024));
        return;
    case ReplyReader::Fault::TooManyFields:
        fail(ProtocolFailure, HttpMessages::tooManyFields.arg(ReplyReader::maxHeaderFields));
        return;
    case ReplyReader::Fault::NoData:
        fail(ProtocolFailure, HttpMessages::noData.arg(ReplyReader::maxFramingBytes / (1024 * 1024)));
        return;
    case ReplyReader::Fault::Malformed:
        fail(ProtocolFailure, HttpMessages::malformed);
        return;
    case ReplyReader::Fault::CutShort:
    case ReplyReader::Fault::None:
        fail(RemoteHostClosedError,
             m_reader->headDone() ? HttpMessages::droppedDuringReply : HttpMessages::droppedBeforeReply);
        return;
    }
}

void HttpReply::fail(NetworkError code, const QString& message)
{
    if (isFinished())
        return;
    dropSocket();
    setError(code, message);
    setFinished(true);
    const QPointer<HttpReply> self(this);
    emit errorOccurred(code);
    if (self)
        emit finished();
}

void HttpReply::complete()
{
    if (isFinished())
        return;
    dropSocket();
    setFinished(true);
    const QPointer<HttpReply> self(this);
    emit readChannelFinished();
    if (self)
        emit finished();
}

void HttpReply::dropSocket()
{
    m_headDeadline.stop();
    m_silence.stop();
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
    m_pieces.clear();
    m_buffered = 0;
    fail(OperationCanceledError, HttpMessages::cancelled);
}

void HttpReply::close()
{
    abort();
}

qint64 HttpReply::bytesAvailable() const
{
    return m_buffered + QNetworkReply::bytesAvailable();
}

void HttpReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    queueRead();
}

qint64 HttpReply::readData(char* data, qint64 maxSize)
{
    qint64 n = 0;
    while (n < maxSize && !m_pieces.empty()) {
        const QByteArray& piece = m_pieces.front();
        const qint64 take = qMin<qint64>(maxSize - n, piece.size() - m_pieceAt);
        std::memcpy(data + n, piece.constData() + m_pieceAt, size_t(take));
        n += take;
        m_pieceAt += take;
        if (m_pieceAt == piece.size()) {
            m_pieces.pop_front();
            m_pieceAt = 0;
        }
    }
    m_buffered -= n;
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

bool HttpReply::full() const
{
    return readBufferSize() > 0 && m_buffered >= readBufferSize();
}

QString HttpReply::server() const
{
    return m_url.host() + u':' + QString::number(portOf(m_url));
}

void HttpReply::ignoreSslErrors()
{
    m_ignoreSslErrors = true;
}

void HttpReply::sslConfigurationImplementation(QSslConfiguration& configuration) const
{
    if (const auto* tls = qobject_cast<const QSslSocket*>(m_socket))
        configuration = tls->sslConfiguration();
    else
        configuration = m_ssl;
}

void HttpReply::setSslConfigurationImplementation(const QSslConfiguration& configuration)
{
    m_ssl = configuration;
}

void HttpReply::ignoreSslErrorsImplementation(const QList<QSslError>& errors)
{
    m_ignoredSslErrors = errors;
}
