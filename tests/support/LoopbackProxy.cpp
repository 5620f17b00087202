#include "support/LoopbackProxy.h"

#include <QHash>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>

namespace {

constexpr qint64 ceilingBytes = 256ll << 20;
// What the proxy holds of each way at most.
constexpr qint64 pumpBytes = 1 << 20;

} // namespace

class LoopbackProxyWorker : public QObject
{
public:
    explicit LoopbackProxyWorker(LoopbackProxy* owner) : m_owner(owner) {}

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        m_server->setProxy(QNetworkProxy::NoProxy);
        if (!m_server->listen(QHostAddress(QStringLiteral("127.0.0.2")), 0))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server->nextPendingConnection()) {
                ++m_owner->m_connections;
                ++m_owner->m_open;
                connect(client, &QTcpSocket::readyRead, this, [this, client] { readFrom(client); });
                connect(client, &QTcpSocket::disconnected, this, [this, client] {
                    --m_owner->m_open;
                    m_heads.remove(client);
                    client->deleteLater();
                });
            }
        });
        return m_server->serverPort();
    }

private:
    using Answer = LoopbackProxy::Answer;

    void readFrom(QTcpSocket* client)
    {
        if (client->property("relayed").toBool())
            return; // the relay has it
        QByteArray& head = m_heads[client];
        head += client->readAll();
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = head.left(end).split('\n');
        LoopbackProxy::Asked asked;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        asked.method = first.value(0);
        asked.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                asked.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_asked.append(asked);
        }
        const QByteArray request = std::exchange(head, QByteArray());
        m_heads.remove(client);
        client->setProperty("relayed", true);

        const bool tunnel = asked.method == "CONNECT";
        const Answer answer = m_owner->m_answer.load();
        if (answer == Answer::LoginRequired) {
            QMutexLocker lock(&m_owner->m_mutex);
            if (asked.header("proxy-authorization") != m_owner->m_login) {
                lock.unlock();
                refuse(client, "407 Proxy Authentication Required",
                       "Proxy-Authenticate: Basic realm=\"loopback\"\r\n");
                return;
            }
        }
        if (answer == Answer::Refuse) {
            refuse(client, "403 Forbidden", {});
            return;
        }
        if (answer == Answer::Silent)
            return;
        if (answer == Answer::EndlessHeaderLines) {
            QByteArray block;
            for (int i = 0; block.size() < (1 << 16); ++i)
                block += "x-pad-" + QByteArray::number(i) + ": " + QByteArray(100, 'a') + "\r\n";
            endless(client, "HTTP/1.1 200 Connection established\r\n", block);
            return;
        }
        if (answer == Answer::EndlessInterimHeads) {
            endless(client, {}, QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(2600));
            return;
        }
        const quint16 port = quint16(tunnel ? asked.target.mid(asked.target.lastIndexOf(':') + 1).toUInt()
                                            : portOf(asked.target));
        // A request for an address goes on whole, its head and what came of its body.
        relay(client, port, tunnel ? request.mid(end + 4) : request, tunnel,
              tunnel && answer == Answer::EarlyBytes);
    }

    // The port of "http://host:port/…" (80 when none is written).
    static quint16 portOf(const QByteArray& target)
    {
        const qsizetype hostAt = target.indexOf("//") + 2;
        const qsizetype pathAt = target.indexOf('/', hostAt);
        const QByteArray authority = target.mid(hostAt, pathAt < 0 ? -1 : pathAt - hostAt);
        const qsizetype colon = authority.lastIndexOf(':');
        return colon < 0 ? 80 : quint16(authority.mid(colon + 1).toUInt());
    }

    void refuse(QTcpSocket* client, const QByteArray& status, const QByteArray& headers)
    {
        client->write("HTTP/1.1 " + status + "\r\n" + headers
                      + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        client->disconnectFromHost();
    }

    // Bytes both ways between the client and the server at 127.0.0.1:port.
    void relay(QTcpSocket* client, quint16 port, const QByteArray& first, bool tunnel, bool early)
    {
        auto* server = new QTcpSocket(client);
        server->setProxy(QNetworkProxy::NoProxy);
        const QPointer<QTcpSocket> to(client);
        connect(server, &QTcpSocket::connected, this, [client, server, first, tunnel, early] {
            if (tunnel)
                client->write(early ? "HTTP/1.1 200 Connection established\r\n\r\nEARLY"
                                    : "HTTP/1.1 200 Connection established\r\n\r\n");
            if (!first.isEmpty())
                server->write(first);
        });
        // Each way no faster than the other side takes it: the proxy holds
        // little, however much passes.
        server->setReadBufferSize(pumpBytes);
        client->setReadBufferSize(pumpBytes);
        const QPointer<QTcpSocket> from(server);
        // What the server sent before it closed goes on whole, then the client is closed.
        const auto down = [from, to] {
            pump(from, to);
            if (from && to && from->state() == QAbstractSocket::UnconnectedState
                && from->bytesAvailable() == 0)
                to->disconnectFromHost();
        };
        const auto up = [from, to] { pump(to, from); };
        connect(server, &QTcpSocket::readyRead, this, down);
        connect(client, &QTcpSocket::bytesWritten, this, down);
        connect(client, &QTcpSocket::readyRead, server, up);
        connect(server, &QTcpSocket::bytesWritten, this, up);
        connect(server, &QTcpSocket::disconnected, this, down);
        connect(client, &QTcpSocket::disconnected, server, [server] { server->abort(); });
        connect(server, &QTcpSocket::errorOccurred, this, [server, to](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError && to
                && server->state() != QAbstractSocket::ConnectedState)
                to->disconnectFromHost();
        });
        server->connectToHost(QHostAddress::LocalHost, port);
    }

    static void pump(const QPointer<QTcpSocket>& from, const QPointer<QTcpSocket>& to)
    {
        while (from && to && from->bytesAvailable() > 0 && to->bytesToWrite() < pumpBytes)
            to->write(from->read(pumpBytes));
    }

    // `start`, then `block` over and over, as the client takes it.
    void endless(QTcpSocket* client, const QByteArray& start, const QByteArray& block)
    {
        auto sent = std::make_shared<qint64>(start.size());
        client->write(start);
        const QPointer<QTcpSocket> to(client);
        const auto more = [this, to, block, sent] {
            while (to && to->bytesToWrite() < block.size()) {
                *sent += block.size();
                if (*sent > ceilingBytes) {
                    m_owner->m_ceilingReached.store(true);
                    to->abort();
                    return;
                }
                to->write(block);
            }
        };
        connect(client, &QTcpSocket::bytesWritten, client, more);
        more();
    }

    LoopbackProxy* m_owner;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, QByteArray> m_heads;
};

QByteArray LoopbackProxy::Asked::header(const QByteArray& name) const
{
    const QByteArray lower = name.toLower();
    for (const auto& [n, v] : headers) {
        if (n == lower)
            return v;
    }
    return {};
}

LoopbackProxy::LoopbackProxy(Answer answer) : m_answer(answer), m_thread(std::make_unique<QThread>())
{
    m_worker = new LoopbackProxyWorker(this);
    m_worker->moveToThread(m_thread.get());
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    QSemaphore ready;
    QMetaObject::invokeMethod(m_worker, [this, &ready] {
        m_port = m_worker->listen();
        ready.release();
    });
    ready.acquire();
}

LoopbackProxy::~LoopbackProxy()
{
    m_thread->quit();
    m_thread->wait();
}

QString LoopbackProxy::url() const
{
    return QStringLiteral("http://127.0.0.2:%1").arg(m_port);
}

void LoopbackProxy::setLogin(const QByteArray& authorization)
{
    QMutexLocker lock(&m_mutex);
    m_login = authorization;
}

QList<LoopbackProxy::Asked> LoopbackProxy::asked() const
{
    QMutexLocker lock(&m_mutex);
    return m_asked;
}
