#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

class QNetworkReply;

// What one reply may cost, whatever the server sends. Its body is taken as
// it arrives and refused past a bound; and the reply is ended at a deadline,
// since the transfer time-out only bounds the silences: a byte every few
// seconds would hold it for ever. The head and the chunk framing have bounds
// of their own in the reply (HttpReply), which ends as from a broken
// connection when they break.
// Lives on the reply's thread, as the reply's child.
class ReplyBounds : public QObject
{
    Q_OBJECT

public:
    // With `maxBytes` < 0 the body is the caller's to read (a download
    // written to the disk as it comes): the reply still reads no more than
    // a piece ahead of the caller, and the deadline holds.
    ReplyBounds(QNetworkReply* reply, qint64 maxBytes, int deadlineMs);

    // The bounds of a reply, null when it has none.
    static ReplyBounds* of(QNetworkReply* reply);

    bool tooLarge() const { return m_cut == Cut::TooLarge; }
    bool pastDeadline() const { return m_cut == Cut::PastDeadline; }
    // Refused by a bound: the reply's status and body say nothing.
    bool refused() const { return m_cut != Cut::None; }
    // The body once the reply finished; empty when it was refused.
    QByteArray takeBody();
    // The refusal in words (HttpMessages); empty when there was none.
    QString refusal() const;

private:
    enum class Cut { None, TooLarge, PastDeadline };

    void take();
    void cut(Cut why);

    QNetworkReply* m_reply;
    qint64 m_maxBytes;
    int m_deadlineMs;
    qint64 m_received = 0;
    QList<QByteArray> m_pieces;
    QTimer m_deadline;
    Cut m_cut = Cut::None;
};
