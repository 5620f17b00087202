#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <utility>

class QThread;
class LoopbackProxyWorker;

// A small HTTP proxy on 127.0.0.2, on a thread of its own. A proxy is never
// used for a loopback server, so the requests that reach it name other
// hosts ("models.test" among them); it sends each on to 127.0.0.1 at the
// port asked for, where a LoopbackServer answers: CONNECT as a tunnel, a
// request for a whole address ("GET http://host:port/path") as it came. It
// logs what it was asked, or answers in the way a test asks for.
class LoopbackProxy
{
public:
    using Pairs = QList<std::pair<QByteArray, QByteArray>>;

    struct Asked {
        QByteArray method;                               // CONNECT, or the request's own
        QByteArray target;                               // "host:port", or the whole address
        Pairs headers;                                   // names in lower case, in order
        QByteArray header(const QByteArray& name) const; // first value, or empty
    };

    enum class Answer {
        Forward,
        // 407 with a Basic challenge unless Proxy-Authorization is the one set.
        LoginRequired,
        // 403: this proxy takes no such request.
        Refuse,
        // To CONNECT: 200, then bytes of its own before any of the server's.
        EarlyBytes,
        // Without end, as the client takes them: header lines after a status
        // line; interim (100) heads; or nothing at all.
        EndlessHeaderLines,
        EndlessInterimHeads,
        Silent,
    };

    explicit LoopbackProxy(Answer answer = Answer::Forward);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    quint16 port() const { return m_port; }
    QString url() const; // "http://127.0.0.2:<port>"
    void setAnswer(Answer answer) { m_answer = answer; }
    // What LoginRequired takes: the whole value, "Basic …".
    void setLogin(const QByteArray& authorization);

    QList<Asked> asked() const;
    // Connections taken, and those neither side has closed yet.
    int connections() const { return m_connections.load(); }
    int openConnections() const { return m_open.load(); }
    // Whether an endless answer went past 256 MB: a bound of the client broke.
    bool ceilingReached() const { return m_ceilingReached.load(); }

private:
    friend class LoopbackProxyWorker;

    mutable QMutex m_mutex;
    QList<Asked> m_asked;
    QByteArray m_login;
    std::atomic<Answer> m_answer;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_open{0};
    std::atomic<bool> m_ceilingReached{false};
    quint16 m_port = 0;
    std::unique_ptr<QThread> m_thread;
    LoopbackProxyWorker* m_worker = nullptr;
};

// For the tables of tests that run a row per answer.
Q_DECLARE_METATYPE(LoopbackProxy::Answer)
