#pragma once

#include "services/http/HttpCall.h"
#include "services/http/ProxyRoute.h"
#include "services/http/ReplyBody.h"
#include "services/http/ReplyReader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <memory>

class BodyInflater;

// A reply read off a socket of its own, on its thread, by ReplyReader:
// HTTP/1.1 alone (TLS offers no other protocol), one request a connection,
// never sent a second time on its own; straight to the server or through an
// HTTP proxy (CONNECT for TLS, the whole address for plain HTTP). Every
// phase is held to the request's limits: each head (the proxy's answer to
// CONNECT among them) to its bound and to the silence from the last byte
// sent, the body to its bound and to each silence in it, the whole to its
// deadline. Reading stops while the caller holds its read buffer's size
// unread; a caller that sets none takes the body whole at the end
// (takeBody). Once the reply ends, or is aborted, its connection is closed
// at once: nothing reads on. Made by Http::send alone.
class HttpReply : public QNetworkReply
{
    Q_OBJECT

public:
    // Where a redirect may lead: within the scheme, host and port, or
    // anywhere but from TLS to plain HTTP.
    enum class Redirects { SameOrigin, NoLessSafe };

    HttpReply(Http::Call call, Redirects redirects, QObject* parent);
    ~HttpReply() override;

    void abort() override;
    // As Qt's own: the reply ends, as aborted.
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;

    // Ended by the body's bound or the deadline: no status, no body, the
    // error says which.
    bool tooLarge() const { return m_end == End::TooLarge; }
    bool pastDeadline() const { return m_end == End::PastDeadline; }
    // Ended for a cause the same request would meet again (an address that
    // cannot be used, a certificate not trusted, a proxy that refuses or
    // cannot be used, a compression not known, or either bound): no status,
    // no body.
    bool lasting() const { return m_end != End::Open; }
    // The body not yet read, whole.
    QByteArray takeBody();

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    enum class End { Open, TooLarge, PastDeadline, Lasting };

    void connectToServer();
    void connected();
    void sendConnect();
    void openTunnel();
    void sendRequest();
    void readSocket();
    void readTunnelAnswer();
    // One read off the socket: bytes taken, 0 when it had none, -1 once the
    // reply ended or left this connection.
    qint64 readOnce();
    // Hands bytes to the reader; false once the reply ended or moved on.
    bool feed(QByteArrayView bytes);
    // Body bytes as they came off the wire; false once the reply ended.
    bool takeWireBody(QByteArray piece);
    // Into the body; false once that ended the reply.
    bool keep(QByteArray piece);
    // Inflates what waits, within the room the caller leaves; false once the reply ended.
    bool inflateWaiting(qint64& budget);
    // The final head came: false when it ends the reply or leads elsewhere.
    bool takeHead();
    void setHead();
    void redirectTo(const QByteArray& location, int status);
    void socketFailed(QAbstractSocket::SocketError error);
    void sslFailed(const QList<QSslError>& errors);
    void written(qint64 bytes);
    // Bytes of the request reached the connection.
    void wireWritten();
    void readerFailed();
    void waitOver();
    void fail(NetworkError code, const QString& message, End end = End::Open);
    void finishWhenRead();
    void complete();
    void dropSocket();
    void queueRead();
    void startWait();
    // Whether the caller holds its read buffer's size unread.
    bool full() const;
    QString server() const;

    Http::Call m_call;
    ReplyBody m_body;
    Redirects m_redirects;
    QUrl m_url; // of the present request, after any redirect
    QByteArray m_verb;
    int m_redirectsLeft;
    ProxyRoute m_route;
    bool m_tunnelling = false; // CONNECT is sent, its answer awaited
    QString m_certificateFault;
    End m_end = End::Open;

    QAbstractSocket* m_socket = nullptr;
    std::unique_ptr<ReplyReader> m_reader;
    std::unique_ptr<BodyInflater> m_inflater;
    bool m_inflated = false; // bytes were given to the inflater
    qint64 m_toSend = 0;     // of the head and the body of the request
    qint64 m_headSize = 0;   // of the request's head
    qint64 m_sent = 0;
    bool m_requestSent = false;
    bool m_peerClosed = false;
    bool m_readQueued = false;
    QByteArray m_scratch;
    QTimer m_wait;     // for a head from the last byte sent, then each silence of the body
    QTimer m_deadline; // for the whole request
};
