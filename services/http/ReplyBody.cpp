/*
 * Stores a reply's body between the connection and the caller, in one preallocated array or in a
 * queue of pieces. Bytes enter through add(), or are written to room() and then reported with
 * grew(). read() and take() hand them out, the array before the queue. The received total only
 * grows, so reading frees memory but earns no further allowance under the bound.
 */
#include "services/http/ReplyBody.h"

#include "services/http/RequestLimits.h"

#include <cstring>

void ReplyBody::expectWhole(qint64 length)
{
    // Once bytes have arrived the array is refused, since read() would put it ahead of pieces
    // already queued.
    if (length > 0 && length <= m_maxBytes && m_received == 0)
        m_whole = QByteArray(length, Qt::Uninitialized);
}

void ReplyBody::grew(qint64 bytes)
{
    // Nothing is checked here: whoever writes to room() must stay within roomLeft().
    m_filled += bytes;
    m_received += bytes;
    m_buffered += bytes;
}

bool ReplyBody::add(QByteArray piece)
{
    if (m_received + piece.size() > m_maxBytes) {
        clear();
        return false;
    }
    if (whole() && piece.size() <= roomLeft()) {
        std::memcpy(room(), piece.constData(), size_t(piece.size()));
        grew(piece.size());
        return true;
    }
    m_received += piece.size();
    m_buffered += piece.size();
    if (piece.size() < Http::readBytes) {
        // With 10-byte arrivals, one 262144-byte block takes 26214 of them before another is
        // reserved.
        if (m_pieces.empty() || m_pieces.back().capacity() - m_pieces.back().size() < piece.size()) {
            m_pieces.emplace_back();
            m_pieces.back().reserve(Http::gatherBytes);
        }
        m_pieces.back().append(piece);
        return true;
    }
    // A buffer taken as the socket filled it may have far more room than bytes.
    if (piece.capacity() - piece.size() > piece.size() / 4)
        piece.squeeze();
    m_pieces.push_back(std::move(piece));
    return true;
}

qint64 ReplyBody::read(char* data, qint64 maxSize)
{
    qint64 n = 0;
    if (whole()) {
        n = qMin(maxSize, m_filled - m_wholeAt);
        std::memcpy(data, m_whole.constData() + m_wholeAt, size_t(n));
        m_wholeAt += n;
    }
    while (n < maxSize && !m_pieces.empty()) {
        const QByteArray& piece = m_pieces.front();
        const qint64 take = qMin<qint64>(maxSize - n, piece.size() - m_pieceAt);
        std::memcpy(data + n, piece.constData() + m_pieceAt, size_t(take));
        n += take;
        m_pieceAt += take;
        // A piece is freed once fully read, and the offset restarts for the next.
        if (m_pieceAt == piece.size()) {
            m_pieces.pop_front();
            m_pieceAt = 0;
        }
    }
    m_buffered -= n;
    return n;
}

QByteArray ReplyBody::take()
{
    QByteArray body;
    if (whole()) {
        body = std::exchange(m_whole, QByteArray());
        // The unfilled tail is uninitialized and must go: of 100 bytes announced, 60 filled and 20
        // read, 40 are returned.
        body.truncate(m_filled);
        body.remove(0, m_wholeAt);
        m_wholeAt = 0;
        m_filled = 0;
    } else if (m_pieces.size() == 1 && m_pieceAt == 0) {
        body = std::move(m_pieces.front());
        m_pieces.clear();
    }
    if (!m_pieces.empty()) {
        body.reserve(m_buffered);
        for (const QByteArray& piece : m_pieces) {
            body.append(QByteArrayView(piece).sliced(m_pieceAt));
            // Only the first piece can be partly read.
            m_pieceAt = 0;
        }
    }
    m_pieces.clear();
    m_pieceAt = 0;
    m_buffered = 0;
    return body;
}

void ReplyBody::clear()
{
    m_pieces.clear();
    m_pieceAt = 0;
    m_whole = QByteArray();
    m_wholeAt = 0;
    m_filled = 0;
    m_buffered = 0;
}
