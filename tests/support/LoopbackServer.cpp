#include "support/LoopbackServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkProxy>
#include <QPointer>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <time.h>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 529: return "Overloaded";
    default: return "Status";
    }
}

// A self-signed certificate for 127.0.0.1 and for "models.test" (a name a
// proxy reaches it by), for tests only, and its key.
const char* const tlsCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBojCCAUigAwIBAgIUE6zVSsGWqHc5Fd5fHqAdWxtsd88wCgYIKoZIzj0EAwIw
JzElMCMGA1UEAwwcVmVsbW9yYSBsb29wYmFjayB0ZXN0IHNlcnZlcjAgFw0yMDAx
MDEwMDAwMDBaGA8yMTIwMDEwMTAwMDAwMFowJzElMCMGA1UEAwwcVmVsbW9yYSBs
b29wYmFjayB0ZXN0IHNlcnZlcjBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABFoF
XzRtb6Ab9m1YIjWx6z5asyDN7L9Qhx9E5tOR/Lf0O5Y2JuUVYHNbQfi4X/USWGVp
lO7TsJSYyXXSJv3HzQijUDBOMBwGA1UdEQQVMBOHBH8AAAGCC21vZGVscy50ZXN0
MA8GA1UdEwEB/wQFMAMBAf8wHQYDVR0OBBYEFEkYHZqnktQ4Liyq0lsflUPmyRG+
MAoGCCqGSM49BAMCA0gAMEUCICtHXf45aRKWI5bbobuP0/jhnDlKOwiGcqDLdGmF
GA2oAiEApukHGYmxgRsDcLn7G7Cy6JaiBdkwy1l/sUGi2hUrMqo=
-----END CERTIFICATE-----
)";
const char* const tlsKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgbNAjoatcOTSJzoTg
kiF9yzjxrAZ4OtBOoV0t+5MaUQqhRANCAARaBV80bW+gG/ZtWCI1ses+WrMgzey/
UIcfRObTkfy39DuWNiblFWBzW0H4uF/1ElhlaZTu07CUmMl10ib9x80I
-----END PRIVATE KEY-----
)";

// Every connection taken over TLS with the certificate above.
class TlsListener : public QTcpServer
{
public:
    TlsListener(const std::atomic<bool>& offersHttp2, QObject* parent)
        : QTcpServer(parent), m_offersHttp2(offersHttp2)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        QSslConfiguration configuration = socket->sslConfiguration();
        configuration.setLocalCertificate(QSslCertificate(tlsCertificate));
        configuration.setPrivateKey(QSslKey(tlsKey, QSsl::Ec));
        // As servers of today: HTTP/2 for a client that offers it.
        if (m_offersHttp2.load())
            configuration.setAllowedNextProtocols(
                {QSslConfiguration::ALPNProtocolHTTP2, QSslConfiguration::NextProtocolHttp1_1});
        else
            configuration.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        socket->setSslConfiguration(configuration);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    const std::atomic<bool>& m_offersHttp2;
};

// The test process trusts the certificate, as the services' roots.
void trustTlsCertificate()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificate(QSslCertificate(tlsCertificate));
        QSslConfiguration::setDefaultConfiguration(configuration);
    });
}

} // namespace

class LoopbackWorker : public QObject
{
public:
    LoopbackWorker(LoopbackServer* owner, bool tls) : m_owner(owner), m_tls(tls) {}

    quint16 listen()
    {
        m_server = m_tls ? new TlsListener(m_owner->m_offersHttp2, this) : new QTcpServer(this);
        m_server->setProxy(QNetworkProxy::NoProxy);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                ++m_owner->m_open;
                ++m_owner->m_connections;
                if (const qint64 pace = m_owner->m_paceBytes.load(); pace > 0) {
                    // The kernel holds little more than a step, the socket a step.
                    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
                    socket->setReadBufferSize(pace);
                    auto* step = new QTimer(socket);
                    connect(step, &QTimer::timeout, this, [this, socket] { readFrom(socket); });
                    step->start(m_owner->m_paceMs.load());
                } else {
                    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
                }
                connect(socket, &QTcpSocket::disconnected, this, [this] { --m_owner->m_open; });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QObject::destroyed, this, [this, socket] { m_outflows.remove(socket); });
            }
        });
        return m_server->serverPort();
    }

private:
    void readFrom(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        LoopbackServer::Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        // As a proxy sends it on: the whole address.
        QByteArray target = request.target;
        if (target.startsWith("http://") || target.startsWith("https://")) {
            const qsizetype path = target.indexOf('/', target.indexOf("//") + 2);
            target = path < 0 ? QByteArray("/") : target.mid(path);
        }
        const int q = target.indexOf('?');
        request.path = QString::fromUtf8(q < 0 ? target : target.left(q));
        if (q >= 0) {
            const QUrlQuery query(QString::fromUtf8(target.mid(q + 1)));
            for (const auto& [k, v] : query.queryItems(QUrl::FullyDecoded))
                request.query.append({k, v});
        }
        qsizetype contentLength = 0;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const int colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length")
                contentLength = value.toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + contentLength)
            return;
        request.body = buffer.mid(headerEnd + 4, contentLength);
        m_buffers.remove(socket);
        if (const auto* tls = qobject_cast<const QSslSocket*>(socket))
            request.protocol = tls->sslConfiguration().nextNegotiatedProtocol();

        const LoopbackServer::Reply reply = m_owner->nextReply(request);
        if (reply.stall)
            return;
        QPointer<QTcpSocket> guard(socket);
        m_outflows.insert(socket, {0, reply.ceiling});
        auto send = [this, guard, reply] {
            if (!guard)
                return;
            if (reply.close) {
                guard->abort();
                return;
            }
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                             + reasonPhrase(reply.status) + "\r\n";
            if (reply.endless == Endless::HeaderDrip) {
                dripHead(guard, out, reply.trickleMs);
                return;
            }
            if (reply.endless == Endless::InterimHeads) {
                endless(guard, QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(2600));
                return;
            }
            if (reply.endless == Endless::HeaderLines || reply.endless == Endless::HeaderLine) {
                endlessHead(guard, out, reply.endless == Endless::HeaderLine);
                return;
            }
            out += "content-type: " + reply.contentType + "\r\n";
            if (reply.endless != Endless::None) {
                out += "transfer-encoding: chunked\r\n\r\n";
                endlessChunk(guard, out, reply.endless == Endless::ChunkExtension);
                return;
            }
            if (reply.chunkBytes > 0)
                out += "transfer-encoding: chunked\r\n";
            else if (!reply.unannounced)
                out += "content-length: " + QByteArray::number(reply.body.size() + reply.padding) + "\r\n";
            out += "connection: close\r\n";
            for (const auto& [name, value] : reply.headers)
                out += name + ": " + value + "\r\n";
            if (reply.partial >= 0) {
                put(guard, out + "\r\n" + reply.body.left(reply.partial));
                return;
            }
            if (reply.chunkBytes > 0) {
                put(guard, out + "\r\n");
                for (qsizetype at = 0; at < reply.body.size(); at += reply.chunkBytes) {
                    const QByteArray chunk = reply.body.mid(at, reply.chunkBytes);
                    put(guard, QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
                }
                padChunked(guard, reply.padding, reply.chunkBytes);
                return;
            }
            if (reply.trickleMs > 0) {
                put(guard, out + "\r\n");
                trickle(guard, reply.body, reply.padding, reply.trickleMs);
                return;
            }
            if (!put(guard, out + "\r\n" + reply.body))
                return;
            if (reply.padding > 0) {
                pad(guard, reply.padding);
                return;
            }
            guard->disconnectFromHost();
        };
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, send);
        else
            send();
    }

    // Blanks written as the client takes them, a megabyte at a time: a huge
    // reply that the server never holds.
    void pad(const QPointer<QTcpSocket>& socket, qint64 bytes)
    {
        static const QByteArray blanks(1 << 20, ' ');
        auto left = std::make_shared<qint64>(bytes);
        const auto more = [this, socket, left] {
            if (!socket)
                return;
            while (*left > 0 && unsent(socket) < blanks.size()) {
                const qint64 n = qMin<qint64>(*left, blanks.size());
                if (!put(socket, QByteArray::fromRawData(blanks.constData(), n)))
                    return;
                *left -= n;
            }
            if (*left == 0 && unsent(socket) == 0)
                socket->disconnectFromHost();
        };
        whenWritten(socket, more);
        more();
    }

    // Blanks in chunks of `chunkBytes`, written as the client takes them, about
    // a megabyte of chunks at a time, then the last chunk.
    void padChunked(const QPointer<QTcpSocket>& socket, qint64 bytes, int chunkBytes)
    {
        const QByteArray chunk =
            QByteArray::number(chunkBytes, 16) + "\r\n" + QByteArray(chunkBytes, ' ') + "\r\n";
        const qint64 perBlock = qMax<qint64>(1, (1 << 20) / chunk.size());
        const QByteArray block = chunk.repeated(perBlock);
        auto left = std::make_shared<qint64>(qMax<qint64>(bytes, 0));
        if (*left == 0)
            put(socket, "0\r\n\r\n");
        const auto more = [this, socket, left, chunk, block, chunkBytes, perBlock] {
            if (!socket)
                return;
            while (*left > 0 && unsent(socket) < block.size()) {
                bool sent = true;
                if (*left >= perBlock * chunkBytes) {
                    sent = put(socket, block);
                    *left -= perBlock * chunkBytes;
                } else if (*left >= chunkBytes) {
                    sent = put(socket, chunk);
                    *left -= chunkBytes;
                } else {
                    sent = put(socket, QByteArray::number(*left, 16) + "\r\n" + QByteArray(*left, ' ') + "\r\n");
                    *left = 0;
                }
                if (sent && *left == 0)
                    sent = put(socket, "0\r\n\r\n");
                if (!sent)
                    return;
            }
            if (*left == 0 && unsent(socket) == 0)
                socket->disconnectFromHost();
        };
        whenWritten(socket, more);
        more();
    }

    // The body and its blanks, one byte every `ms`.
    void trickle(const QPointer<QTcpSocket>& socket, const QByteArray& body, qint64 padding, int ms)
    {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qint64>(0);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, body, padding, sent] {
            if (*sent == body.size() + padding) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            if (!put(socket, *sent < body.size() ? body.mid(*sent, 1) : QByteArray(" ")))
                return;
            ++*sent;
        });
        timer->start(ms);
    }

    // A status line, then header lines (or one header line) without end.
    void endlessHead(const QPointer<QTcpSocket>& socket, const QByteArray& statusLine, bool oneLine)
    {
        put(socket, oneLine ? statusLine + "x-pad: " : statusLine);
        QByteArray block;
        if (oneLine) {
            block = QByteArray(1 << 16, 'a');
        } else {
            for (int i = 0; block.size() < (1 << 16); ++i)
                block += "x-pad-" + QByteArray::number(i) + ": " + QByteArray(100, 'a') + "\r\n";
        }
        endless(socket, block);
    }

    // A status line and header lines without end, a byte every `ms`.
    void dripHead(const QPointer<QTcpSocket>& socket, const QByteArray& statusLine, int ms)
    {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qint64>(0);
        connect(timer, &QTimer::timeout, socket, [this, socket, statusLine, sent] {
            static const QByteArray line = "x-drip: " + QByteArray(60, 'a') + "\r\n";
            const qint64 at = *sent;
            const char byte = at < statusLine.size() ? statusLine.at(at) : line.at((at - statusLine.size()) % line.size());
            if (put(socket, QByteArray(1, byte)))
                ++*sent;
        });
        timer->start(qMax(1, ms));
    }

    // After a whole head announcing chunks: a size line that never ends, or
    // a size and an extension that never ends.
    void endlessChunk(const QPointer<QTcpSocket>& socket, const QByteArray& head, bool extension)
    {
        put(socket, extension ? head + "10;" : head);
        endless(socket, QByteArray(1 << 16, extension ? 'a' : '0'));
    }

    // `block` over and over, as the client takes it.
    void endless(const QPointer<QTcpSocket>& socket, const QByteArray& block)
    {
        const auto more = [this, socket, block] {
            while (socket && unsent(socket) < block.size()) {
                if (!put(socket, block))
                    return;
            }
        };
        whenWritten(socket, more);
        more();
    }

    // What the server still holds for the client: over TLS, the encrypted
    // bytes too, which take the plain ones at once.
    static qint64 unsent(const QPointer<QTcpSocket>& socket)
    {
        const auto* tls = qobject_cast<const QSslSocket*>(socket.data());
        return socket->bytesToWrite() + (tls ? tls->encryptedBytesToWrite() : 0);
    }

    // Calls `more` whenever the client took some of it.
    static void whenWritten(const QPointer<QTcpSocket>& socket, const std::function<void()>& more)
    {
        if (auto* tls = qobject_cast<QSslSocket*>(socket.data()))
            connect(tls, &QSslSocket::encryptedBytesWritten, tls, more);
        else
            connect(socket.data(), &QTcpSocket::bytesWritten, socket.data(), more);
    }

    // Writes within the reply's ceiling; past it the connection is dropped.
    bool put(const QPointer<QTcpSocket>& socket, const QByteArray& bytes)
    {
        if (!socket)
            return false;
        Outflow& flow = m_outflows[socket.data()];
        flow.sent += bytes.size();
        if (flow.ceiling > 0 && flow.sent > flow.ceiling) {
            m_owner->m_ceilingReached.store(true);
            socket->abort();
            return false;
        }
        socket->write(bytes);
        return true;
    }

    using Endless = LoopbackServer::Reply::Endless;
    struct Outflow {
        qint64 sent = 0;
        qint64 ceiling = 0;
    };

    LoopbackServer* m_owner;
    bool m_tls;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QTcpSocket*, Outflow> m_outflows;
};

QByteArray LoopbackServer::Request::header(const QByteArray& name) const
{
    const QByteArray lower = name.toLower();
    for (const auto& [n, v] : headers)
        if (n == lower)
            return v;
    return {};
}

bool LoopbackServer::Request::hasHeader(const QByteArray& name) const
{
    const QByteArray lower = name.toLower();
    for (const auto& pair : headers)
        if (pair.first == lower)
            return true;
    return false;
}

QString LoopbackServer::Request::queryValue(const QString& key) const
{
    for (const auto& [k, v] : query)
        if (k == key)
            return v;
    return {};
}

QJsonDocument LoopbackServer::Request::json() const
{
    return QJsonDocument::fromJson(body);
}

LoopbackServer::LoopbackServer(Transport transport) : m_transport(transport), m_thread(std::make_unique<QThread>())
{
    if (transport == Transport::Tls)
        trustTlsCertificate();
    m_worker = new LoopbackWorker(this, transport == Transport::Tls);
    m_worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    QSemaphore ready;
    QMetaObject::invokeMethod(m_worker, [this, &ready] {
        pthread_getcpuclockid(pthread_self(), &m_cpuClock);
        m_port = m_worker->listen();
        ready.release();
    });
    ready.acquire();
}

LoopbackServer::~LoopbackServer()
{
    m_thread->quit();
    m_thread->wait();
}

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_transport == Transport::Tls ? "https" : "http").arg(m_port);
}

void LoopbackServer::enqueue(const Reply& reply)
{
    QMutexLocker lock(&m_mutex);
    m_queue.append(reply);
}

void LoopbackServer::enqueueJson(int status, const QByteArray& json, const Pairs& headers)
{
    Reply reply;
    reply.status = status;
    reply.body = json;
    reply.headers = headers;
    enqueue(reply);
}

void LoopbackServer::setHandler(Handler handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

void LoopbackServer::setOffersHttp2(bool offers)
{
    m_offersHttp2 = offers;
}

double LoopbackServer::cpuMs() const
{
    timespec t{};
    clock_gettime(m_cpuClock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void LoopbackServer::setReadPace(qint64 bytes, int everyMs)
{
    m_paceMs = everyMs;
    m_paceBytes = bytes;
}

LoopbackServer::Reply LoopbackServer::nextReply(const Request& request)
{
    Handler handler;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        m_arrived.wakeAll();
        if (!m_queue.isEmpty())
            return m_queue.takeFirst();
        handler = m_handler;
    }
    if (handler)
        return handler(request);
    Reply notFound;
    notFound.status = 404;
    notFound.body = R"({"error":"no reply queued"})";
    return notFound;
}

QList<LoopbackServer::Request> LoopbackServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

LoopbackServer::Request LoopbackServer::request(int index) const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.value(index);
}

int LoopbackServer::requestCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_requests.size());
}

bool LoopbackServer::waitForRequests(int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_requests.size() >= count)
                return true;
            if (deadline.hasExpired())
                return false;
            m_arrived.wait(&m_mutex, QDeadlineTimer(qMin<qint64>(deadline.remainingTime(), 5)));
            if (m_requests.size() >= count)
                return true;
        }
        // A reply made on this thread sends its request from this thread's events.
        QCoreApplication::processEvents();
    }
}

bool LoopbackServer::http2Agreed() const
{
    QMutexLocker lock(&m_mutex);
    for (const Request& request : m_requests) {
        if (request.protocol == QSslConfiguration::ALPNProtocolHTTP2)
            return true;
    }
    return false;
}

void LoopbackServer::clear()
{
    QMutexLocker lock(&m_mutex);
    m_queue.clear();
    m_requests.clear();
}
