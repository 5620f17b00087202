#include "text/files/PdfDamage.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

#include <zlib.h>

namespace {

bool isWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool isDelimiter(char c)
{
    return isWhite(c) || std::strchr("()<>[]{}/%", c) != nullptr;
}

// The keyword `word` at `at`, standing alone.
bool keywordAt(QByteArrayView data, qsizetype at, QByteArrayView word)
{
    const qsizetype end = at + word.size();
    return end <= data.size() && data.sliced(at, word.size()) == word
        && (at == 0 || isDelimiter(data[at - 1])) && (end == data.size() || isDelimiter(data[end]));
}

qsizetype skipWhite(QByteArrayView data, qsizetype at)
{
    while (at < data.size() && isWhite(data[at]))
        ++at;
    return at;
}

qsizetype skipDigits(QByteArrayView data, qsizetype at)
{
    while (at < data.size() && data[at] >= '0' && data[at] <= '9')
        ++at;
    return at;
}

// After a literal string that opens at `at`: its parentheses nest, and a
// backslash escapes the character after it.
qsizetype skipString(QByteArrayView data, qsizetype at)
{
    qsizetype open = 0;
    for (; at < data.size(); ++at) {
        const char c = data[at];
        if (c == '\\')
            ++at;
        else if (c == '(')
            ++open;
        else if (c == ')' && --open == 0)
            return at + 1;
    }
    return at;
}

qsizetype skipPast(QByteArrayView data, qsizetype at, char end)
{
    const qsizetype found = data.indexOf(end, at);
    return found < 0 ? data.size() : found + 1;
}

qsizetype skipLine(QByteArrayView data, qsizetype at)
{
    while (at < data.size() && data[at] != '\n' && data[at] != '\r')
        ++at;
    return at;
}

// "N G obj M H R endobj": an object that is only a reference to another.
bool onlyReference(QByteArrayView data, qsizetype afterObj)
{
    qsizetype at = skipWhite(data, afterObj);
    const qsizetype number = skipDigits(data, at);
    if (number == at)
        return false;
    at = skipWhite(data, number);
    const qsizetype generation = skipDigits(data, at);
    if (generation == at || generation == number)
        return false;
    at = skipWhite(data, generation);
    return at < data.size() && data[at] == 'R' && keywordAt(data, skipWhite(data, at + 1), "endobj");
}

// A page's content: its data as written, only Flate-compressed at most, and
// no image, font or other typed stream.
bool isContentStream(QByteArrayView dictionary)
{
    for (const char* typed : {"/Type", "/Subtype", "/Length1", "/Length2", "/Length3", "/DecodeParms"}) {
        if (dictionary.contains(typed))
            return false;
    }
    if (!dictionary.contains("/Filter"))
        return true;
    return dictionary.contains("/FlateDecode")
        && QByteArray(dictionary.data(), dictionary.size()).count("Decode") == 1;
}

QByteArray inflated(QByteArrayView compressed, qint64 limit)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    int status = Z_OK;
    while (status == Z_OK && out.size() < limit) {
        const qsizetype used = out.size();
        const qsizetype room = qsizetype(qMin<qint64>(256 * 1024, limit - used));
        out.resize(used + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(used + room - qsizetype(stream.avail_out));
    }
    inflateEnd(&stream);
    return out;
}

// Walks PDF syntax, past comments and strings, counting how deep arrays and
// dictionaries nest; in a file it also looks into content streams.
class Walk
{
public:
    explicit Walk(bool file) : m_file(file) {}

    bool tooDeep(QByteArrayView data)
    {
        int depth = 0;
        qsizetype dictionaryStart = -1;
        qsizetype dictionaryEnd = -1;
        for (qsizetype at = 0; at < data.size();) {
            const char c = data[at];
            if (c == '%') {
                at = skipLine(data, at);
            } else if (c == '(') {
                at = skipString(data, at);
            } else if (c == '<' && at + 1 < data.size() && data[at + 1] == '<') {
                if (depth == 0)
                    dictionaryStart = at;
                if (++depth > PdfDamage::maxNesting)
                    return true;
                at += 2;
            } else if (c == '<') {
                at = skipPast(data, at, '>'); // a hexadecimal string
            } else if (c == '>' && at + 1 < data.size() && data[at + 1] == '>') {
                depth = qMax(0, depth - 1);
                at += 2;
                if (depth == 0)
                    dictionaryEnd = at;
            } else if (c == '[') {
                if (++depth > PdfDamage::maxNesting)
                    return true;
                ++at;
            } else if (c == ']') {
                depth = qMax(0, depth - 1);
                ++at;
            } else if (!m_file && keywordAt(data, at, "ID")) {
                // An inline image: its bytes run to "EI".
                at += 2;
                while (at < data.size() && !keywordAt(data, at, "EI"))
                    ++at;
            } else if (m_file && keywordAt(data, at, "obj")) {
                if (onlyReference(data, at + 3))
                    return true;
                depth = 0;
                at += 3;
            } else if (m_file && keywordAt(data, at, "stream")) {
                const qsizetype begin = skipLine(data, at + 6) + 1;
                const qsizetype end = data.indexOf("endstream", begin);
                const qsizetype stop = end < 0 ? data.size() : end;
                if (dictionaryEnd >= 0 && dictionaryEnd <= at && dictionaryStart >= 0
                    && lookInside(data.sliced(dictionaryStart, dictionaryEnd - dictionaryStart),
                                  data.sliced(qMin(begin, stop), stop - qMin(begin, stop))))
                    return true;
                at = end < 0 ? data.size() : end + 9;
                depth = 0;
            } else {
                ++at;
            }
        }
        return false;
    }

private:
    bool lookInside(QByteArrayView dictionary, QByteArrayView bytes)
    {
        if (!isContentStream(dictionary) || m_inflated >= PdfDamage::maxInflated)
            return false;
        Walk content(false);
        if (!dictionary.contains("/Filter"))
            return content.tooDeep(bytes);
        const QByteArray plain = inflated(bytes, PdfDamage::maxInflated - m_inflated);
        m_inflated += plain.size();
        return content.tooDeep(plain);
    }

    bool m_file;
    qint64 m_inflated = 0;
};

} // namespace

namespace PdfDamage {

bool found(QByteArrayView file)
{
    return Walk(true).tooDeep(file);
}

bool foundInFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    // Mapped, not read: a scan of hundreds of megabytes costs no memory.
    const uchar* bytes = file.map(0, file.size());
    if (!bytes)
        return false;
    return found(QByteArrayView(reinterpret_cast<const char*>(bytes), file.size()));
}

} // namespace PdfDamage
