#include "services/http/ReplyBounds.h"

#include "services/http/HttpMessages.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// What Qt holds of a reply at a time before it is taken.
constexpr qint64 replyPieceBytes = 1024 * 1024;
// How often the manager's reads are looked at: a head that never ends, over
// TLS on this machine, grows by a few megabytes in that time.
constexpr int readsWatchMs = 25;

// A head that the network layer follows to another one.
bool followedRedirect(QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirect =
        status == 301 || status == 302 || status == 303 || status == 305 || status == 307 || status == 308;
    return redirect && reply->hasRawHeader("location");
}

} // namespace

void ReplyBounds::prepare(QNetworkRequest& request)
{
    // Qt's check stops a compressed reply at a ratio, as a failed reply that
    // still has its 200; the bound ends it as refused, at a size.
    request.setDecompressedSafetyCheckThreshold(-1);
}

ReplyBounds::ReplyBounds(QNetworkReply* reply, qint64 maxBytes, int deadlineMs)
    : QObject(reply), m_reply(reply), m_maxBytes(maxBytes), m_deadlineMs(deadlineMs),
      m_headDeadlineMs(reply->request().transferTimeout() > 0 ? reply->request().transferTimeout()
                                                              : deadlineMs),
      m_reads(reply->manager())
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { cutInFlight(Cut::PastDeadline); });
    m_deadline.start(deadlineMs);
    m_headDeadline.setSingleShot(true);
    connect(&m_headDeadline, &QTimer::timeout, this, [this] { cutInFlight(Cut::HeadTooSlow); });
    m_readsWatch.setInterval(readsWatchMs);
    connect(&m_readsWatch, &QTimer::timeout, this, &ReplyBounds::watchReads);
    connect(m_reply, &QNetworkReply::finished, this, [this] {
        m_deadline.stop();
        m_headDeadline.stop();
        m_readsWatch.stop();
    });
    awaitHead();
    m_readsWatch.start();

    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (!followedRedirect(m_reply))
            headArrived();
    });
    // The wait for a head begins once the request is sent, as Qt's own.
    connect(m_reply, &QNetworkReply::uploadProgress, this, [this] {
        if (inHead())
            m_headDeadline.start(m_headDeadlineMs);
    });
    // Bytes handed over: the reads since are the next ones to judge.
    connect(m_reply, &QNetworkReply::readyRead, this, [this] { m_handedOver = true; });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this] { m_handedOver = true; });

    // Qt keeps little more than a piece of the body before it is taken, by
    // this bound or by the caller that writes it to the disk.
    m_reply->setReadBufferSize(replyPieceBytes);
    // Qt's network thread honours that size only when it learns it after the
    // request has started there; told before, it reads ahead without bound,
    // however slowly this thread takes what it read (an endless chunked reply
    // fills the memory in seconds). A request with a body starts from the
    // event loop, and so does the next request of a redirect.
    QMetaObject::invokeMethod(
        this,
        [this] {
            limitReadAhead();
            // The manager's thread is there by now, also for a request with a body.
            m_reads.bytes();
        },
        Qt::QueuedConnection);
    m_reads.bytes();
    connect(m_reply, &QNetworkReply::redirected, this, [this] {
        awaitHead();
        // At the next turn of the loop, and once more at the turn after,
        // whichever of them follows the new request's start.
        QMetaObject::invokeMethod(
            this,
            [this] {
                limitReadAhead();
                QMetaObject::invokeMethod(this, &ReplyBounds::limitReadAhead, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    });
    if (m_maxBytes < 0)
        return;
    // The body is taken as it arrives, in pieces joined at the end, so that a
    // reply past the bound is cut off there, or at its announced length,
    // before it is held.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > m_maxBytes)
            cut(Cut::TooLarge);
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &ReplyBounds::take);
}

ReplyBounds* ReplyBounds::of(QNetworkReply* reply)
{
    return reply->findChild<ReplyBounds*>(QString(), Qt::FindDirectChildrenOnly);
}

void ReplyBounds::awaitHead()
{
    m_readsFrom.reset();
    m_headDeadline.start(m_headDeadlineMs);
}

void ReplyBounds::headArrived()
{
    m_headDeadline.stop();
    m_readsFrom.reset();
}

void ReplyBounds::watchReads()
{
    const qint64 read = m_reads.bytes();
    if (read < 0 || m_reply->isFinished())
        return;
    const bool head = inHead();
    if (!m_readsFrom || (!head && m_handedOver)) {
        m_readsFrom = read;
        m_handedOver = false;
        return;
    }
    const qint64 since = read - *m_readsFrom;
    if (head && since > maxHeadBytes)
        cutInFlight(Cut::HeadTooLarge);
    else if (!head && since > maxUnreadBytes)
        cutInFlight(Cut::NoData);
}

void ReplyBounds::limitReadAhead()
{
    if (!m_reply->isFinished())
        m_reply->setReadBufferSize(replyPieceBytes);
}

void ReplyBounds::take()
{
    if (refused() || !m_reply->isOpen())
        return;
    while (m_reply->bytesAvailable() > 0) {
        // Into the last piece until it is full: a reply that comes a few
        // bytes at a time must not cost a piece's room for each few bytes.
        if (m_pieces.isEmpty() || m_pieces.last().size() >= replyPieceBytes) {
            m_pieces.append(QByteArray());
            m_pieces.last().reserve(replyPieceBytes);
        }
        QByteArray& piece = m_pieces.last();
        const qsizetype at = piece.size();
        piece.resize(replyPieceBytes);
        const qint64 n = m_reply->read(piece.data() + at, replyPieceBytes - at);
        piece.resize(at + qMax<qint64>(n, 0));
        if (n <= 0)
            break;
        m_received += n;
        if (m_received > m_maxBytes) {
            cut(Cut::TooLarge);
            return;
        }
    }
}

void ReplyBounds::cut(Cut why)
{
    if (refused())
        return;
    m_cut = why;
    m_pieces.clear();
    m_reply->abort();
}

void ReplyBounds::cutInFlight(Cut why)
{
    // A reply may be done before its finished signal is handled: it stands.
    if (!m_reply->isFinished())
        cut(why);
}

QByteArray ReplyBounds::takeBody()
{
    if (m_maxBytes >= 0)
        take();
    if (refused())
        return {};
    QByteArray body = m_pieces.size() == 1 ? m_pieces.takeFirst() : QByteArray(m_pieces.join());
    m_pieces.clear();
    // A short reply keeps no piece's room.
    body.squeeze();
    return body;
}

QString ReplyBounds::refusal() const
{
    switch (m_cut) {
    case Cut::None:
        return {};
    case Cut::TooLarge:
        return HttpMessages::replyTooLarge.arg(m_maxBytes / (1024 * 1024));
    case Cut::PastDeadline:
        return HttpMessages::replyTooSlow.arg(HttpMessages::duration(m_deadlineMs));
    case Cut::HeadTooSlow:
        return HttpMessages::headTooSlow.arg(HttpMessages::duration(m_headDeadlineMs));
    case Cut::HeadTooLarge:
        return HttpMessages::headTooLarge.arg(maxHeadBytes / 1024);
    case Cut::NoData:
        return HttpMessages::noData.arg(maxUnreadBytes / (1024 * 1024));
    }
    return {};
}
