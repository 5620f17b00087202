#pragma once

#include "services/http/RequestLimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <utility>

// An HTTP/1.1 reply as it comes off a connection, read a piece at a time:
// the status line and the headers, then the body in its framing (a length,
// chunks, or up to the close). Everything that is not body is held to a
// bound and never kept past it, so a server that never ends its head or its
// framing costs little and is refused soon (the bounds of RequestLimits.h).
// Interim replies (1xx) are read past; their heads count towards the bound
// of the head.
class ReplyReader
{
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    enum class Fault {
        None,
        HeadTooLarge,  // the head passed Http::maxHeadBytes
        TooManyFields, // a head passed Http::maxHeaderFields
        NoData,        // chunk framing passed Http::maxFramingBytes with no body
        Malformed,     // no HTTP/1.x reply, or framing that cannot be read
        CutShort,      // the connection closed before the reply ended
    };

    // `bodiless`: the reply ends with its final head, whatever it says (a
    // proxy's answer to CONNECT, after which the connection is a tunnel).
    explicit ReplyReader(bool bodiless = false);

    // Takes what it can of `bytes`, appending body bytes to `body`, and
    // returns how many it took. It stops right after the final head, so the
    // caller can judge the head before any body, and at the end of the
    // reply or at a fault; what it did not take is not part of this reply.
    qsizetype read(QByteArrayView bytes, QByteArray& body);
    // The connection closed: the end of a body that runs to the close;
    // anything else is cut short.
    void closed();
    // How many of the bytes that come next are body with no framing between:
    // they may be read past the reader, into the body's own storage, and
    // told with tookBody().
    qint64 bodyAhead() const;
    void tookBody(qint64 bytes);

    bool headDone() const { return m_headDone; }
    bool done() const { return m_state == State::Done; }
    Fault fault() const { return m_fault; }

    // Of the final head, once it is done.
    int status() const { return m_status; }
    const QByteArray& reason() const { return m_reason; }
    const Headers& headers() const { return m_headers; }
    // The body's announced length, -1 when it has none (chunks, or up to the close).
    qint64 contentLength() const { return m_contentLength; }

private:
    enum class State {
        StatusLine,
        HeaderLines,
        LengthBody,
        CloseBody,
        ChunkSize,
        ChunkExtension,
        ChunkSizeLineEnd, // a carriage return ended the size line
        ChunkData,
        ChunkDataEnd,
        Trailers,
        Done,
        Failed,
    };

    qsizetype readHead(QByteArrayView bytes);
    qsizetype readFraming(QByteArrayView bytes);
    void headLine(QByteArray line);
    bool statusLine(const QByteArray& line);
    void headEnded();
    void bodyBegins();
    void chunkSizeEnded();
    void fail(Fault fault);

    bool m_bodiless;
    bool m_headDone = false;
    State m_state = State::StatusLine;
    Fault m_fault = Fault::None;
    qsizetype m_headBytes = 0;
    QByteArray m_line; // the head line being read
    int m_status = 0;
    QByteArray m_reason;
    Headers m_headers;
    qint64 m_contentLength = -1;
    qint64 m_left = 0;           // of the body's length, or of the chunk being read
    qint64 m_framing = 0;        // framing read since the last byte of body
    int m_sizeDigits = 0;        // significant digits of the chunk size so far
    bool m_sizeSeen = false;     // a digit of the chunk size came
    qsizetype m_trailerLine = 0; // bytes of the trailer line being read
};
