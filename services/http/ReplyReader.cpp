#include "services/http/ReplyReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Past this many significant hex digits a chunk size is no size of a body.
constexpr int maxSizeDigits = 15;
// Past this many decimal digits a length is none either.
constexpr int maxLengthDigits = 18;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal length of no sign and no blanks; -1 for anything else.
qint64 lengthOf(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > maxLengthDigits)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

ReplyReader::ReplyReader(bool bodiless) : m_bodiless(bodiless) {}

qsizetype ReplyReader::read(QByteArrayView bytes, QByteArray& body)
{
    qsizetype taken = 0;
    while (taken < bytes.size()) {
        const QByteArrayView rest = bytes.sliced(taken);
        switch (m_state) {
        case State::StatusLine:
        case State::HeaderLines:
            taken += readHead(rest);
            if (headDone() || m_state == State::Failed)
                return taken;
            break;
        case State::LengthBody: {
            const qsizetype n = qsizetype(qMin<qint64>(m_left, rest.size()));
            body.append(rest.first(n));
            m_left -= n;
            taken += n;
            if (m_left == 0)
                m_state = State::Done;
            break;
        }
        case State::CloseBody:
            body.append(rest);
            taken += rest.size();
            break;
        case State::ChunkData: {
            const qsizetype n = qsizetype(qMin<qint64>(m_left, rest.size()));
            body.append(rest.first(n));
            m_left -= n;
            taken += n;
            m_framing = 0;
            if (m_left == 0)
                m_state = State::ChunkDataEnd;
            break;
        }
        case State::ChunkSize:
        case State::ChunkExtension:
        case State::ChunkSizeLineEnd:
        case State::ChunkDataEnd:
        case State::Trailers:
            taken += readFraming(rest);
            break;
        case State::Done:
        case State::Failed:
            return taken;
        }
    }
    return taken;
}

void ReplyReader::closed()
{
    if (m_state == State::CloseBody)
        m_state = State::Done;
    else if (m_state != State::Done && m_state != State::Failed)
        fail(Fault::CutShort);
}

qsizetype ReplyReader::readHead(QByteArrayView bytes)
{
    qsizetype taken = 0;
    while (taken < bytes.size() && !m_headDone && m_state != State::Failed) {
        const QByteArrayView rest = bytes.sliced(taken);
        const auto* end = static_cast<const char*>(std::memchr(rest.data(), '\n', size_t(rest.size())));
        const qsizetype n = end ? qsizetype(end - rest.data()) + 1 : rest.size();
        // Nothing past the bound is kept, whatever the line.
        if (m_headBytes + n > Http::maxHeadBytes) {
            fail(Fault::HeadTooLarge);
            return taken + n;
        }
        m_headBytes += n;
        taken += n;
        if (!end) {
            m_line.append(rest);
            break;
        }
        m_line.append(rest.first(n - 1));
        if (m_line.endsWith('\r'))
            m_line.chop(1);
        headLine(std::exchange(m_line, QByteArray()));
    }
    return taken;
}

void ReplyReader::headLine(QByteArray line)
{
    if (m_state == State::StatusLine) {
        // Blank lines before a status line are read past, as mature clients do.
        if (!line.isEmpty() && !statusLine(line))
            fail(Fault::Malformed);
        else if (!line.isEmpty())
            m_state = State::HeaderLines;
        return;
    }
    if (line.isEmpty()) {
        headEnded();
        return;
    }
    if (line.front() == ' ' || line.front() == '\t') {
        // An old-style continuation of the header before.
        if (m_headers.isEmpty()) {
            fail(Fault::Malformed);
            return;
        }
        m_headers.last().second += ' ' + line.trimmed();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    // A line that names no header is no header, and is passed over.
    if (colon <= 0)
        return;
    const QByteArray name = line.left(colon);
    // A blank in a name ("Content-Length : 3") is read by some as that
    // header and by others as none: where the body ends would be a guess.
    if (name.contains(' ') || name.contains('\t')) {
        fail(Fault::Malformed);
        return;
    }
    if (m_headers.size() >= Http::maxHeaderFields) {
        fail(Fault::TooManyFields);
        return;
    }
    m_headers.append({name, line.mid(colon + 1).trimmed()});
}

bool ReplyReader::statusLine(const QByteArray& line)
{
    // "HTTP/1.x NNN", then a reason or nothing.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !isDigit(line.at(7)) || line.at(8) != ' ')
        return false;
    if (!isDigit(line.at(9)) || !isDigit(line.at(10)) || !isDigit(line.at(11)))
        return false;
    if (line.size() > 12 && line.at(12) != ' ')
        return false;
    m_status = line.mid(9, 3).toInt();
    m_reason = line.mid(13);
    return m_status >= 100;
}

void ReplyReader::headEnded()
{
    if (m_status >= 200) {
        bodyBegins();
        return;
    }
    // Nothing here asks a server to switch protocols.
    if (m_status == 101) {
        fail(Fault::Malformed);
        return;
    }
    m_headers.clear();
    m_state = State::StatusLine;
}

void ReplyReader::bodyBegins()
{
    m_headDone = true;
    if (m_bodiless || m_status == 204 || m_status == 304) {
        m_state = State::Done;
        return;
    }
    QByteArray codings;
    QList<QByteArray> lengths;
    for (const auto& [name, value] : std::as_const(m_headers)) {
        const QByteArray lower = name.toLower();
        if (lower == "transfer-encoding")
            codings += ',' + value;
        else if (lower == "content-length")
            lengths += value.split(',');
    }
    if (!codings.isEmpty()) {
        // Chunks when they are the last coding; any other ends with the close.
        m_state =
            codings.split(',').last().trimmed().toLower() == "chunked" ? State::ChunkSize : State::CloseBody;
        return;
    }
    for (const QByteArray& text : std::as_const(lengths)) {
        const qint64 length = lengthOf(text.trimmed());
        // Lengths that disagree, or none that reads: where the body ends is unknown.
        if (length < 0 || (m_contentLength >= 0 && length != m_contentLength)) {
            fail(Fault::Malformed);
            return;
        }
        m_contentLength = length;
    }
    if (m_contentLength == 0)
        m_state = State::Done;
    else if (m_contentLength > 0) {
        m_left = m_contentLength;
        m_state = State::LengthBody;
    } else {
        m_state = State::CloseBody;
    }
}

qsizetype ReplyReader::readFraming(QByteArrayView bytes)
{
    qsizetype taken = 0;
    while (taken < bytes.size()) {
        if (m_state == State::ChunkData || m_state == State::Done || m_state == State::Failed)
            return taken;
        if (m_framing > Http::maxFramingBytes) {
            fail(Fault::NoData);
            return taken;
        }
        if (m_state == State::ChunkExtension) {
            // An extension says nothing to this reader: read past it to the line's end.
            const QByteArrayView rest = bytes.sliced(taken);
            const auto* end =
                std::find_if(rest.begin(), rest.end(), [](char c) { return c == '\r' || c == '\n'; });
            const qsizetype n = qsizetype(end - rest.begin());
            m_framing += n;
            taken += n;
            if (end == rest.end())
                continue;
            ++m_framing;
            ++taken;
            if (*end == '\n')
                chunkSizeEnded();
            else
                m_state = State::ChunkSizeLineEnd;
            continue;
        }
        const char c = bytes.at(taken++);
        ++m_framing;
        switch (m_state) {
        case State::ChunkSize:
            if (const int digit = hexValue(c); digit >= 0) {
                if (m_left > 0 || digit > 0)
                    ++m_sizeDigits;
                if (m_sizeDigits > maxSizeDigits) {
                    fail(Fault::Malformed);
                    break;
                }
                m_left = m_left * 16 + digit;
                m_sizeSeen = true;
            } else if (m_sizeSeen && (c == ';' || c == ' ' || c == '\t')) {
                m_state = State::ChunkExtension;
            } else if (m_sizeSeen && c == '\r') {
                m_state = State::ChunkSizeLineEnd;
            } else if (m_sizeSeen && c == '\n') {
                chunkSizeEnded();
            } else {
                fail(Fault::Malformed);
            }
            break;
        case State::ChunkSizeLineEnd:
            // A carriage return ends the size line only with its line feed:
            // else the data that follows would be read past as an extension.
            if (c == '\n')
                chunkSizeEnded();
            else
                fail(Fault::Malformed);
            break;
        case State::ChunkDataEnd:
            if (c == '\n')
                m_state = State::ChunkSize;
            else if (c != '\r')
                fail(Fault::Malformed);
            break;
        default: // the trailers, read past to the blank line that ends them
            if (c == '\n' && m_trailerLine == 0)
                m_state = State::Done;
            else if (c == '\n')
                m_trailerLine = 0;
            else if (c != '\r')
                ++m_trailerLine;
            break;
        }
    }
    const bool framing = m_state != State::ChunkData && m_state != State::Done && m_state != State::Failed;
    if (framing && m_framing > Http::maxFramingBytes)
        fail(Fault::NoData);
    return taken;
}

qint64 ReplyReader::bodyAhead() const
{
    switch (m_state) {
    case State::LengthBody:
    case State::ChunkData:
        return m_left;
    case State::CloseBody:
        return std::numeric_limits<qint64>::max();
    default:
        return 0;
    }
}

void ReplyReader::tookBody(qint64 bytes)
{
    if (m_state == State::CloseBody || bytes <= 0)
        return;
    m_left -= bytes;
    if (m_state == State::ChunkData)
        m_framing = 0;
    if (m_left == 0)
        m_state = m_state == State::ChunkData ? State::ChunkDataEnd : State::Done;
}

void ReplyReader::chunkSizeEnded()
{
    m_state = m_left == 0 ? State::Trailers : State::ChunkData;
    m_sizeSeen = false;
    m_sizeDigits = 0;
    m_trailerLine = 0;
}

void ReplyReader::fail(Fault fault)
{
    m_fault = fault;
    m_state = State::Failed;
}
