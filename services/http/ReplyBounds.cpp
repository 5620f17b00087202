#include "services/http/ReplyBounds.h"

#include "services/http/HttpMessages.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// What the reply reads ahead of the caller at a time.
constexpr qint64 replyPieceBytes = 1024 * 1024;

} // namespace

ReplyBounds::ReplyBounds(QNetworkReply* reply, qint64 maxBytes, int deadlineMs)
    : QObject(reply), m_reply(reply), m_maxBytes(maxBytes), m_deadlineMs(deadlineMs)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        // A reply may be done before its finished signal is handled: it stands.
        if (!m_reply->isFinished())
            cut(Cut::PastDeadline);
    });
    connect(m_reply, &QNetworkReply::finished, &m_deadline, &QTimer::stop);
    m_deadline.start(deadlineMs);
    // The reply holds little more than a piece of the body before it is
    // taken, by this bound or by the caller that writes it to the disk.
    m_reply->setReadBufferSize(replyPieceBytes);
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
    }
    return {};
}
