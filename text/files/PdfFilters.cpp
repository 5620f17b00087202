/*
 * Reads the filter names out of a PDF stream's dictionary and decodes stream bytes with one filter
 * at a time, up to a caller's limit. namesIn gives the names in the order they are written, known
 * tells which of them have a decoder, and decode picks that decoder by name. A decoder keeps the
 * bytes it made before it stopped, so broken data can still come with output. The calls share no
 * state, so a chain of filters means feeding the output of one decode to the next.
 */
#include "text/files/PdfFilters.h"

#include "text/files/PdfSyntax.h"

#include <array>

#include <zlib.h>

namespace PdfFilters {

namespace {

using PdfSyntax::isDelimiter;
using PdfSyntax::isWhite;

qsizetype skipWhite(QByteArrayView data, qsizetype at)
{
    while (at < data.size() && isWhite(data[at]))
        ++at;
    return at;
}

// The name that begins after the "/" at `at`, and where it ends.
QByteArrayView nameAt(QByteArrayView data, qsizetype at, qsizetype* end)
{
    // Starting past the "/" means the end always moves forward, even for an empty name, so loops
    // over names cannot stall.
    qsizetype stop = at + 1;
    while (stop < data.size() && !isDelimiter(data[stop]))
        ++stop;
    *end = stop;
    return data.sliced(at + 1, stop - at - 1);
}

Decoded flate(QByteArrayView data, qint64 limit)
{
    Decoded out;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return out;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    int status = Z_OK;
    // Reaching the limit leaves the status at Z_OK, so output cut there does not count as broken.
    while (status == Z_OK && out.data.size() < limit) {
        const qsizetype used = out.data.size();
        const qsizetype room = qsizetype(qMin<qint64>(256 * 1024, limit - used));
        out.data.resize(used + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data.data() + used);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cut back to the bytes really written, as the next round takes the size as its write
        // position.
        out.data.resize(used + room - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    // Data that merely stops early (Z_BUF_ERROR) is read as far as it goes.
    out.broken = status == Z_DATA_ERROR || status == Z_NEED_DICT;
    return out;
}

// PDF's LZW: codes of 9 to 12 bits, 256 clears the table, 257 ends, and the
// code width grows one code early.
Decoded lzw(QByteArrayView data, qint64 limit)
{
    constexpr int clear = 256;
    constexpr int endOfData = 257;
    // Entries run to 4096; once that one is filled, only a clear or an end code may follow.
    constexpr int tableSize = 4097;
    // Every code past the bytes is the string of the code before it and one byte more.
    std::array<quint16, tableSize> prefix{};
    std::array<uchar, tableSize> last{};
    std::array<quint16, tableSize> length{};
    std::array<uchar, tableSize> sequence{};

    Decoded out;
    int nextCode = clear + 2;
    int bits = 9;
    int previous = -1;
    uchar newByte = 0;
    quint32 buffer = 0;
    int held = 0;
    qsizetype at = 0;
    while (out.data.size() < limit) {
        while (held < bits && at < data.size()) {
            buffer = (buffer << 8) | uchar(data[at++]);
            held += 8;
        }
        if (held < bits)
            break;
        held -= bits;
        // The newest `held` bits of the buffer are still unread, and the mask drops older ones.
        // With 9-bit codes, the bytes 0x80 0x0B give 0x800B >> 7 = 256, a clear, and leave 7 bits
        // for the next code.
        const int code = int((buffer >> held) & ((1u << bits) - 1));
        if (code == endOfData)
            break;
        if (code == clear) {
            nextCode = clear + 2;
            bits = 9;
            previous = -1;
            continue;
        }
        if (nextCode >= tableSize || code > nextCode) {
            out.broken = true; // poppler: "Bad LZW stream"
            break;
        }
        // The code's string, written back to front from its last byte.
        int size = 0;
        if (code < clear) {
            sequence[0] = uchar(code);
            size = 1;
        } else if (code < nextCode || previous >= 0) {
            // A code equal to nextCode is not in the table yet: it stands for the previous string
            // plus that string's own first byte. After 65, code 258 gives the bytes 65 65.
            const int from = code < nextCode ? code : previous;
            size = from < clear ? 1 : length[from];
            int k = from;
            // After size - 1 steps along the prefixes, k is a plain byte, the first of the string.
            for (int i = size - 1; i > 0; --i, k = prefix[k])
                sequence[i] = last[k];
            sequence[0] = uchar(k);
            if (code == nextCode)
                sequence[size++] = sequence[0];
        } else {
            sequence[0] = newByte; // the next code at once after a clear: poppler repeats a byte
            size = 1;
        }
        out.data.append(reinterpret_cast<const char*>(sequence.data()), size);
        // The first code after a clear has no predecessor, so it adds no entry.
        if (previous >= 0) {
            prefix[nextCode] = quint16(previous);
            last[nextCode] = sequence[0];
            length[nextCode] = quint16((previous < clear ? 1 : length[previous]) + 1);
            ++nextCode;
            // With entry 510 added, nextCode is 511 and the next code is already read as 10 bits.
            if (nextCode + 1 == 512)
                bits = 10;
            else if (nextCode + 1 == 1024)
                bits = 11;
            else if (nextCode + 1 == 2048)
                bits = 12;
        }
        previous = code;
        // Unlike previous, this outlives a clear.
        newByte = sequence[0];
    }
    // Strings are appended whole, so the last one may overshoot.
    if (out.data.size() > limit)
        out.data.truncate(qsizetype(limit));
    return out;
}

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

Decoded asciiHex(QByteArrayView data, qint64 limit)
{
    Decoded out;
    int high = -1;
    for (const char c : data) {
        if (out.data.size() >= limit || c == '>')
            break;
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            continue;
        const int value = hexValue(c);
        if (value < 0) {
            out.broken = true; // poppler: "Illegal character in ASCIIHex stream"
            break;
        }
        if (high < 0) {
            high = value;
        } else {
            out.data.append(char(high << 4 | value));
            high = -1;
        }
    }
    // An odd last digit counts as the high half: "7>" gives 0x70.
    if (high >= 0 && out.data.size() < limit)
        out.data.append(char(high << 4));
    return out;
}

} // namespace

std::optional<QList<QByteArray>> namesIn(QByteArrayView dictionary)
{
    qsizetype key = dictionary.indexOf("/Filter");
    // Passes over longer names that merely begin with /Filter.
    while (key >= 0 && key + 7 < dictionary.size() && !isDelimiter(dictionary[key + 7]))
        key = dictionary.indexOf("/Filter", key + 1);
    if (key < 0)
        return QList<QByteArray>();
    qsizetype at = skipWhite(dictionary, key + 7);
    if (at >= dictionary.size())
        return std::nullopt;
    QList<QByteArray> names;
    if (dictionary[at] == '/') {
        names.append(nameAt(dictionary, at, &at).toByteArray());
        return names;
    }
    if (dictionary[at] != '[')
        return std::nullopt;
    for (at = skipWhite(dictionary, at + 1); at < dictionary.size() && dictionary[at] == '/';
         at = skipWhite(dictionary, at))
        names.append(nameAt(dictionary, at, &at).toByteArray());
    // One element that is not a name, or a missing "]", discards the names already found; "[]"
    // gives an empty list.
    if (at >= dictionary.size() || dictionary[at] != ']')
        return std::nullopt;
    return names;
}

bool known(QByteArrayView name)
{
    // Must list the same names as decode, which answers others with empty data not marked broken.
    return name == "FlateDecode" || name == "Fl" || name == "LZWDecode" || name == "LZW"
        || name == "ASCIIHexDecode" || name == "AHx";
}

Decoded decode(QByteArrayView name, QByteArrayView data, qint64 limit)
{
    if (name == "FlateDecode" || name == "Fl")
        return flate(data, limit);
    if (name == "LZWDecode" || name == "LZW")
        return lzw(data, limit);
    if (name == "ASCIIHexDecode" || name == "AHx")
        return asciiHex(data, limit);
    return {};
}

} // namespace PdfFilters
