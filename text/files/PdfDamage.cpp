#include "text/files/PdfDamage.h"

#include "text/files/PdfFilters.h"
#include "text/files/PdfSyntax.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

namespace {

using PdfSyntax::isDelimiter;
using PdfSyntax::isWhite;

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

// A page's content: its data as written or through filters the look
// decodes, and no image, font or other typed stream.
bool isContentStream(QByteArrayView dictionary)
{
    for (const char* typed : {"/Type", "/Subtype", "/Length1", "/Length2", "/Length3", "/DecodeParms"}) {
        if (dictionary.contains(typed))
            return false;
    }
    const std::optional<QList<QByteArray>> filters = PdfFilters::namesIn(dictionary);
    return filters && std::all_of(filters->cbegin(), filters->cend(), PdfFilters::known);
}

// The number that follows `key` in a dictionary, -1 without one.
qint64 numberAfter(QByteArrayView dictionary, QByteArrayView key)
{
    for (qsizetype at = dictionary.indexOf(key); at >= 0; at = dictionary.indexOf(key, at + 1)) {
        const qsizetype end = at + key.size();
        if (end < dictionary.size() && !isDelimiter(dictionary[end]))
            continue;
        const qsizetype digits = skipWhite(dictionary, end);
        const qsizetype stop = skipDigits(dictionary, digits);
        if (stop == digits)
            return -1;
        bool ok = false;
        const qint64 number = dictionary.sliced(digits, qMin<qsizetype>(stop - digits, 18)).toLongLong(&ok);
        return ok ? number : -1;
    }
    return -1;
}

// Whether `key` is followed by the name `value` ("/Pages") somewhere in the dictionary.
bool namedAs(QByteArrayView dictionary, QByteArrayView key, QByteArrayView value)
{
    for (qsizetype at = dictionary.indexOf(key); at >= 0; at = dictionary.indexOf(key, at + 1)) {
        const qsizetype name = skipWhite(dictionary, at + key.size());
        const qsizetype end = name + value.size();
        if (dictionary.sliced(name).startsWith(value)
            && (end == dictionary.size() || isDelimiter(dictionary[end])))
            return true;
    }
    return false;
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
                if (depth == 0) {
                    dictionaryEnd = at;
                    if (m_file && dictionaryStart >= 0) {
                        note(data.sliced(dictionaryStart, dictionaryEnd - dictionaryStart), m_trailer);
                        m_trailer = false;
                    }
                }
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
            } else if (m_file && keywordAt(data, at, "trailer")) {
                m_trailer = true;
                at += 7;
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
        // Poppler refuses a page tree that counts more pages than the file has objects.
        return m_file && m_objects > 0 && m_pages > m_objects;
    }

private:
    bool lookInside(QByteArrayView dictionary, QByteArrayView bytes)
    {
        if (!isContentStream(dictionary) || m_inflated >= PdfDamage::maxInflated)
            return false;
        Walk content(false);
        QByteArray decoded;
        QByteArrayView data = bytes;
        const QList<QByteArray> filters = PdfFilters::namesIn(dictionary).value_or(QList<QByteArray>());
        for (const QByteArray& filter : filters) {
            PdfFilters::Decoded stage = PdfFilters::decode(filter, data, PdfDamage::maxInflated - m_inflated);
            m_inflated += stage.data.size();
            // Poppler stops at such data with an error: the content is damaged.
            if (stage.broken)
                return true;
            decoded = std::move(stage.data);
            data = decoded;
        }
        return content.tooDeep(data);
    }

    // A dictionary at the top of an object or of a trailer: the size of the
    // cross-reference table, and the page count of the page tree's root.
    void note(QByteArrayView dictionary, bool trailer)
    {
        if (trailer || namedAs(dictionary, "/Type", "/XRef"))
            m_objects = qMax(m_objects, numberAfter(dictionary, "/Size"));
        if (namedAs(dictionary, "/Type", "/Pages") && !dictionary.contains("/Parent"))
            m_pages = qMax(m_pages, numberAfter(dictionary, "/Count"));
    }

    bool m_file;
    qint64 m_inflated = 0;
    qint64 m_objects = -1;  // the largest cross-reference size given
    qint64 m_pages = -1;    // the largest page count of a root of pages
    bool m_trailer = false; // the next dictionary is a trailer's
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
