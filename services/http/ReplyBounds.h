#pragma once

#include "services/http/NetworkReads.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>

#include <optional>

class QNetworkReply;
class QNetworkRequest;

// What one reply may cost, whatever the server sends. Its body, as Qt hands
// it over (inflated, so a small compressed body counts at its full size), is
// taken as it arrives and refused past a bound; and the reply is ended at a
// deadline, since Qt's transfer time-out only bounds the silences: a byte
// every few seconds would hold it for ever.
//
// The head (status line and headers) has a deadline and a bound of its own,
// armed when the request starts and again at every redirect: Qt 6.4 arms no
// transfer time-out between a redirect and the next head, and reads a head,
// or a chunk's size line, that never ends into memory of its own without
// bound and without a sign. What the manager's thread reads (NetworkReads)
// measures them: a head past its bound, or that much read once the head is
// in without a byte handed over, ends the reply as broken. So the reply
// must be its manager's only one in flight: a manager per request, or one
// request at a time.
// Lives on the reply's thread, as the reply's child.
class ReplyBounds : public QObject
{
    Q_OBJECT

public:
    // What the network thread may read for one head: as much as mature
    // clients allow a head (64 KB), and as much again for the TLS handshake
    // before it and the certificate files the thread may read for it.
    static constexpr qint64 maxHeadBytes = 128 * 1024;
    // Read once the head is in without a byte handed over: past the piece Qt
    // may read ahead of the caller, only chunk framing that never ends.
    static constexpr qint64 maxUnreadBytes = 4 * 1024 * 1024;

    // For every request whose reply is bounded: Qt's own check of compressed
    // replies is left to the bound, which counts what they inflate to.
    static void prepare(QNetworkRequest& request);

    // With `maxBytes` < 0 the body is the caller's to read (a download
    // written to the disk as it comes): Qt still reads no more than a piece
    // ahead of the caller, and the deadlines hold. The head's deadline is the
    // request's transfer time-out, the silence Qt allows before a head comes,
    // counted from the last byte sent.
    ReplyBounds(QNetworkReply* reply, qint64 maxBytes, int deadlineMs);

    // The bounds of a reply, null when it has none.
    static ReplyBounds* of(QNetworkReply* reply);

    bool tooLarge() const { return m_cut == Cut::TooLarge; }
    bool pastDeadline() const { return m_cut == Cut::PastDeadline; }
    // The head did not come in time or passed its bound, or framing without
    // data went on: a broken reply, as from a broken connection.
    bool broken() const
    {
        return m_cut == Cut::HeadTooSlow || m_cut == Cut::HeadTooLarge || m_cut == Cut::NoData;
    }
    // Refused by any bound: the reply's status and body say nothing.
    bool refused() const { return m_cut != Cut::None; }
    // The body once the reply finished; empty when it was refused.
    QByteArray takeBody();
    // The refusal in words (HttpMessages); empty when there was none.
    QString refusal() const;

private:
    enum class Cut { None, TooLarge, PastDeadline, HeadTooSlow, HeadTooLarge, NoData };

    void limitReadAhead();
    void take();
    void cut(Cut why);
    // By a deadline or a watch, which may meet a reply already done.
    void cutInFlight(Cut why);
    // The head of the next reply is awaited: at the start, after a redirect.
    void awaitHead();
    void headArrived();
    // A head is awaited while its deadline runs.
    bool inHead() const { return m_headDeadline.isActive(); }
    void watchReads();

    QNetworkReply* m_reply;
    qint64 m_maxBytes;
    int m_deadlineMs;
    int m_headDeadlineMs;
    qint64 m_received = 0;
    QList<QByteArray> m_pieces;
    QTimer m_deadline;
    QTimer m_headDeadline;
    Cut m_cut = Cut::None;

    NetworkReads m_reads;
    QTimer m_readsWatch;
    bool m_handedOver = false;         // bytes came since the last look at the reads
    std::optional<qint64> m_readsFrom; // the reads counted from
};
