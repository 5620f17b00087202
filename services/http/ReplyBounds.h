#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

class QNetworkReply;
class QNetworkRequest;

// What one reply may cost, whatever the server sends. Its body, as Qt hands
// it over (inflated, so a small compressed body counts at its full size), is
// taken as it arrives and refused past a bound; and the reply is ended at a
// deadline, since Qt's transfer time-out only bounds the silences: a byte
// every few seconds, or a head that never ends, would hold it for ever.
// Lives on the reply's thread, as the reply's child.
class ReplyBounds : public QObject
{
    Q_OBJECT

public:
    // For every request whose reply is bounded: Qt's own check of compressed
    // replies is left to the bound, which counts what they inflate to.
    static void prepare(QNetworkRequest& request);

    // With `maxBytes` < 0 the body is the caller's to read (a download
    // written to the disk as it comes): Qt still reads no more than a piece
    // ahead of the caller, and the deadline holds.
    ReplyBounds(QNetworkReply* reply, qint64 maxBytes, int deadlineMs);

    // The bounds of a reply, null when it has none.
    static ReplyBounds* of(QNetworkReply* reply);

    bool tooLarge() const { return m_tooLarge; }
    bool pastDeadline() const { return m_pastDeadline; }
    // Refused by either: the reply's status and body say nothing.
    bool refused() const { return m_tooLarge || m_pastDeadline; }
    // The body once the reply finished; empty when it was refused.
    QByteArray takeBody();
    // The refusal in words (HttpMessages); empty when there was none.
    QString refusal() const;

private:
    void limitReadAhead();
    void take();
    void refuse();

    QNetworkReply* m_reply;
    qint64 m_maxBytes;
    int m_deadlineMs;
    qint64 m_received = 0;
    QList<QByteArray> m_pieces;
    QTimer m_deadline;
    bool m_tooLarge = false;
    bool m_pastDeadline = false;
};
