#pragma once

#include <QtGlobal>

// What one request of this program may cost, in one place: the bounds every
// reply is read under, and each road's silence, deadline and body.
namespace Http {

// The silence bounds each gap between bytes, the wait for each head (from
// the last byte sent) included; the deadline the whole request, however the
// server spaces its bytes; the body is refused past its bound, counted as
// it reaches the caller (inflated, when the server compressed it).
struct Limits {
    int silenceMs = 0;
    int deadlineMs = 0;
    qint64 maxBodyBytes = 0;
};

// The status line and the headers of every head of a reply, together: as
// much as mature clients allow a head, and as much again. A proxy's answer
// to CONNECT is a head like any other.
inline constexpr qsizetype maxHeadBytes = 128 * 1024;
// Header fields of one head: each is looked up among those before it, so
// thousands of short ones would hold the thread for seconds; no server
// sends more than a few dozen.
inline constexpr qsizetype maxHeaderFields = 2000;
// Chunk framing (size lines, extensions, trailers) with no byte of body
// between: far more than any real framing of one chunk.
inline constexpr qint64 maxFramingBytes = 4 * 1024 * 1024;
// Far more than any model, search or model list answers with.
inline constexpr qint64 maxReplyBytes = 64ll * 1024 * 1024;
// As Qt's own replies: past this many redirects a request ends.
inline constexpr int maxRedirects = 50;

// What a connection holds unread, and so what one turn of the event loop
// reads of it at most: the socket takes no more from the system until it is
// read, and is read only once a turn. A server that keeps the line full
// never holds the thread's timers off.
inline constexpr qint64 turnBytes = 1024 * 1024;
// One read of a head, of chunk framing or of a compressed body.
inline constexpr qint64 readBytes = 64 * 1024;
// What a body inflates into at a time, and what the small pieces of a body
// that comes a little at a time are gathered into.
inline constexpr qint64 inflateBytes = 256 * 1024;
inline constexpr qint64 gatherBytes = 256 * 1024;
// How often a blocking request looks at its stop flag.
inline constexpr int cancelPollMs = 200;

// A model call: slow reasoning models may think for minutes; still, no
// answer takes half an hour.
inline constexpr Limits modelCall{600000, 30 * 60 * 1000, maxReplyBytes};
// A search or fetch of the literature index.
inline constexpr Limits literature{60000, 5 * 60 * 1000, maxReplyBytes};
// A model list or a key test, sent from the window.
inline constexpr Limits keyCheck{20000, 60000, maxReplyBytes};
// The update manifest: a few lines and notes.
inline constexpr Limits manifest{15000, 60000, 1024 * 1024};
// The installer: far past any real one, over a slow line.
inline constexpr Limits installer{60000, 2 * 60 * 60 * 1000, 1024ll * 1024 * 1024};

} // namespace Http
