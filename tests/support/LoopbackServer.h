#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>

class QThread;
class LoopbackWorker;

// A small HTTP/1.1 server on 127.0.0.1 running on its own thread. Tests queue
// scripted replies and read back every request the code under test sent.
class LoopbackServer
{
public:
    using Pairs = QList<std::pair<QByteArray, QByteArray>>;

    struct Reply {
        int status = 200;
        Pairs headers;      // sent in order, after content-type and content-length
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;    // wait before answering
        bool stall = false; // never answer; the connection stays open
        bool close = false; // drop the connection without an answer
        qsizetype partial = -1; // send the head and this many body bytes, then hold the connection
        qint64 padding = 0;      // this many blanks after the body, written as the client reads them
        bool unannounced = false; // no content-length: the body ends with the connection
        int trickleMs = 0;       // write the body and padding one byte at a time, this far apart
        // Transfer-Encoding: chunked, the body and then the padding in chunks
        // of this many bytes; 0: not chunked.
        int chunkBytes = 0;
        // A part that never ends, written as the client reads it: header
        // lines after the status line, one header line, or (after a whole
        // head announcing chunks) a chunk's size line or its extension; or
        // header lines that drip, a byte every `trickleMs`; or interim (100)
        // heads in place of the reply.
        enum class Endless { None, HeaderLines, HeaderLine, ChunkSizeLine, ChunkExtension, HeaderDrip, InterimHeads };
        Endless endless = Endless::None;
        // At most this many bytes of the reply go out: past them the server
        // drops the connection and ceilingReached() holds, so a test whose
        // bound breaks fails instead of filling the disk. 0: no ceiling.
        qint64 ceiling = 0;
    };

    struct Request {
        QByteArray method;
        QByteArray target;                        // as the request line has it
        QString path;                             // without the query
        QList<std::pair<QString, QString>> query; // decoded, in order
        Pairs headers;                            // names in lower case, in order
        QByteArray body;
        // Over TLS, the application protocol agreed on (ALPN): the server
        // offers "h2" first, so a client that offers it gets it.
        QByteArray protocol;

        QByteArray header(const QByteArray& name) const; // first value, or empty
        bool hasHeader(const QByteArray& name) const;
        QString queryValue(const QString& key) const;
        QJsonDocument json() const;
    };

    using Handler = std::function<Reply(const Request&)>;

    // Tls: HTTPS with a certificate of its own, which this process then
    // trusts (the network layer reads a reply over TLS as it does from the
    // services, which plain HTTP does not show in every way).
    enum class Transport { Plain, Tls };

    explicit LoopbackServer(Transport transport = Transport::Plain);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>", "https://…" for Tls

    void enqueue(const Reply& reply);
    void enqueueJson(int status, const QByteArray& json, const Pairs& headers = {});
    // Answers requests when the queue is empty; without one they get a 404.
    void setHandler(Handler handler);
    // Over TLS, whether connections made from now on are offered HTTP/2
    // first (as they are unless told otherwise) or HTTP/1.1 alone.
    void setOffersHttp2(bool offers);
    // The CPU time the server's thread has used, in ms: what a benchmark
    // takes off its process's own to leave the client's.
    double cpuMs() const;
    // Connections made from now on are read `bytes` at a time, every
    // `everyMs`, with a small receive window: a slow reader of uploads.
    void setReadPace(qint64 bytes, int everyMs);

    QList<Request> requests() const;
    Request request(int index) const;
    int requestCount() const;
    // Waits until at least `count` requests have arrived, running the
    // calling thread's events meanwhile.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    void clear();
    // Whether a reply reached its ceiling since the server started.
    bool ceilingReached() const { return m_ceilingReached.load(); }
    // Connections that neither side has closed yet: a client that is done
    // with a request leaves none open, however much the server still sends.
    int openConnections() const { return m_open.load(); }
    // Connections taken since the server started, each a try (over TLS, a
    // handshake) whether a request came or not.
    int connections() const { return m_connections.load(); }
    // Whether any request came over HTTP/2, which this server offers first
    // over TLS (and then cannot answer).
    bool http2Agreed() const;

private:
    friend class LoopbackWorker;
    Reply nextReply(const Request& request);

    mutable QMutex m_mutex;
    mutable QWaitCondition m_arrived;
    QList<Reply> m_queue;
    QList<Request> m_requests;
    Handler m_handler;
    quint16 m_port = 0;
    Transport m_transport;
    std::atomic<bool> m_ceilingReached{false};
    std::atomic<int> m_open{0};
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_offersHttp2{true};
    clockid_t m_cpuClock = CLOCK_THREAD_CPUTIME_ID;
    std::atomic<qint64> m_paceBytes{0};
    std::atomic<int> m_paceMs{0};
    std::unique_ptr<QThread> m_thread;
    LoopbackWorker* m_worker = nullptr;
};

// For the tables of tests that run a row over each transport.
Q_DECLARE_METATYPE(LoopbackServer::Transport)
