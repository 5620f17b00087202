#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <deque>

// The body of a reply as it arrives and until the caller takes it, held to
// a bound counted as it arrives: pieces as they came (small ones gathered
// into one, so a body that comes a few bytes at a time costs no piece per
// few bytes), or, for a body of announced length taken whole at the end,
// one array of that length read straight into its place.
class ReplyBody
{
public:
    explicit ReplyBody(qint64 maxBytes) : m_maxBytes(maxBytes) {}

    // From now on the body goes into one array of `length` bytes (at most
    // the bound); its pages are taken as the bytes come, not before.
    void expectWhole(qint64 length);
    bool whole() const { return !m_whole.isNull(); }
    // Where the next bytes of a whole body go, and how many are left.
    char* room() { return m_whole.data() + m_filled; }
    qint64 roomLeft() const { return m_whole.size() - m_filled; }
    // Bytes written to room().
    void grew(qint64 bytes);

    // False, keeping nothing, once the body passes its bound.
    bool add(QByteArray piece);
    qint64 read(char* data, qint64 maxSize);
    // What was not read, whole.
    QByteArray take();
    void clear();

    // Arrived and not yet read; arrived in all.
    qint64 buffered() const { return m_buffered; }
    qint64 received() const { return m_received; }
    qint64 maxBytes() const { return m_maxBytes; }

private:
    qint64 m_maxBytes;
    std::deque<QByteArray> m_pieces;
    qsizetype m_pieceAt = 0; // read of the first piece
    QByteArray m_whole;
    qint64 m_filled = 0;  // of it
    qint64 m_wholeAt = 0; // read of it
    qint64 m_buffered = 0;
    qint64 m_received = 0;
};
