#pragma once

#include "services/http/ReplyReader.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <memory>

// A reply read off a socket of its own, on its manager's thread, by
// ReplyReader: HTTP/1.1 alone (TLS offers no other protocol), one request a
// connection, never sent a second time on its own. The head has a bound and
// a deadline of its own (the transfer time-out from the last byte sent: it
// must come whole by then, after a redirect too), the body a silence, and
// reading stops while the caller holds its read buffer's size unread. Once
// the reply ends, or is aborted, its connection is closed at once: nothing
// reads on. Bodies come as they were stored: nothing is asked compressed.
class HttpReply : public QNetworkReply
{
    Q_OBJECT

public:
    HttpReply(QNetworkAccessManager* manager, QNetworkAccessManager::Operation operation,
              const QNetworkRequest& request, QByteArray body);
    ~HttpReply() override;

    void abort() override;
    // As Qt's own: the reply ends, as aborted.
    void close() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    void setReadBufferSize(qint64 size) override;
    void ignoreSslErrors() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    void sslConfigurationImplementation(QSslConfiguration& configuration) const override;
    void setSslConfigurationImplementation(const QSslConfiguration& configuration) override;
    void ignoreSslErrorsImplementation(const QList<QSslError>& errors) override;

private:
    void connectToServer();
    void sendRequest();
    void readSocket();
    // Hands bytes of the socket to the reader; false once the reply ended
    // or left this connection.
    bool feed(QByteArrayView bytes);
    // The final head came: false when it ends the reply or leads elsewhere.
    bool takeHead();
    void setHead();
    void redirectTo(const QUrl& target, int status);
    void follow(const QUrl& target);
    void socketFailed(QAbstractSocket::SocketError error);
    void sslFailed(const QList<QSslError>& errors);
    void written(qint64 bytes);
    // Bytes of the request reached the connection.
    void wireWritten();
    void readerFailed();
    void fail(NetworkError code, const QString& message);
    void complete();
    void dropSocket();
    void queueRead();
    // Whether the caller holds its read buffer's size unread.
    bool full() const;
    QString server() const;

    QByteArray m_verb;
    QByteArray m_body;
    QUrl m_url; // the address of the present request, after any redirect
    QNetworkRequest::RedirectPolicy m_policy;
    int m_redirectsLeft;
    int m_timeoutMs;
    QSslConfiguration m_ssl;
    bool m_ignoreSslErrors = false;
    QList<QSslError> m_ignoredSslErrors;
    QUrl m_awaitedRedirect; // a redirect the caller is asked to allow

    QAbstractSocket* m_socket = nullptr;
    std::unique_ptr<ReplyReader> m_reader;
    qint64 m_toSend = 0;   // of the head and the body of the request
    qint64 m_headSize = 0; // of the request's head
    qint64 m_sent = 0;
    bool m_requestSent = false;
    bool m_peerClosed = false;
    bool m_readQueued = false;
    QByteArray m_scratch;
    QTimer m_headDeadline;
    QTimer m_silence;

    std::deque<QByteArray> m_pieces; // the body read and not yet taken
    qsizetype m_pieceAt = 0;         // taken of the first piece
    qint64 m_buffered = 0;
    qint64 m_received = 0;
};
