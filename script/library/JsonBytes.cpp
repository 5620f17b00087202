#include "script/library/JsonBytes.h"

#include <QStringDecoder>

#include <cstring>

namespace Script::JsonBytes {

bool Reader::fail()
{
    m_failed = true;
    return false;
}

void Reader::skipSpace()
{
    while (m_pos < m_bytes.size()) {
        const char c = m_bytes[m_pos];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            return;
        ++m_pos;
    }
}

bool Reader::nextIs(char first)
{
    skipSpace();
    return !m_failed && m_pos < m_bytes.size() && m_bytes[m_pos] == first;
}

bool Reader::atEnd()
{
    skipSpace();
    return !m_failed && m_pos == m_bytes.size();
}

bool Reader::enter(char open)
{
    if (!nextIs(open))
        return fail();
    if (m_first.size() >= MaxDepth)
        return fail();
    ++m_pos;
    m_first.push_back(true);
    return true;
}

// After a value: the closing bracket, or a comma before the next one.
bool Reader::next(char close)
{
    if (m_failed || m_first.empty())
        return fail();
    skipSpace();
    if (m_pos >= m_bytes.size())
        return fail();
    if (m_bytes[m_pos] == close) {
        ++m_pos;
        m_first.pop_back();
        return false;
    }
    if (!m_first.back()) {
        if (m_bytes[m_pos] != ',')
            return fail();
        ++m_pos;
    }
    m_first.back() = false;
    return true;
}

bool Reader::nextKey(QString* key)
{
    if (!next('}'))
        return false;
    if (!nextIs('"') || !readString(key))
        return fail();
    skipSpace();
    if (m_pos >= m_bytes.size() || m_bytes[m_pos] != ':')
        return fail();
    ++m_pos;
    return true;
}

bool Reader::nextElement()
{
    if (!next(']'))
        return false;
    // A comma straight before the closing bracket is no element.
    if (nextIs(']'))
        return fail();
    return true;
}

bool Reader::skipString(qsizetype* begin, qsizetype* end)
{
    if (!nextIs('"'))
        return fail();
    const qsizetype start = ++m_pos;
    const char* data = m_bytes.data();
    while (true) {
        const void* found = std::memchr(data + m_pos, '"', size_t(m_bytes.size() - m_pos));
        if (!found)
            return fail();
        const qsizetype quote = static_cast<const char*>(found) - data;
        qsizetype slashes = 0;
        while (quote - slashes > start && data[quote - slashes - 1] == '\\')
            ++slashes;
        m_pos = quote + 1;
        if (slashes % 2 == 0) {
            *begin = start;
            *end = quote;
            return true;
        }
    }
}

bool Reader::readString(QString* out, bool* notUtf8)
{
    qsizetype begin = 0;
    qsizetype end = 0;
    if (!skipString(&begin, &end))
        return false;
    *out = decodeString(m_bytes.sliced(begin, end - begin), notUtf8);
    return true;
}

bool Reader::skipNumber()
{
    auto digits = [this] {
        const qsizetype start = m_pos;
        while (m_pos < m_bytes.size() && m_bytes[m_pos] >= '0' && m_bytes[m_pos] <= '9')
            ++m_pos;
        return m_pos > start;
    };
    if (m_pos < m_bytes.size() && m_bytes[m_pos] == '-')
        ++m_pos;
    if (m_pos < m_bytes.size() && m_bytes[m_pos] == '0')
        ++m_pos;
    else if (!digits())
        return fail();
    if (m_pos < m_bytes.size() && m_bytes[m_pos] == '.') {
        ++m_pos;
        if (!digits())
            return fail();
    }
    if (m_pos < m_bytes.size() && (m_bytes[m_pos] == 'e' || m_bytes[m_pos] == 'E')) {
        ++m_pos;
        if (m_pos < m_bytes.size() && (m_bytes[m_pos] == '+' || m_bytes[m_pos] == '-'))
            ++m_pos;
        if (!digits())
            return fail();
    }
    return true;
}

bool Reader::readNumber(double* out)
{
    skipSpace();
    const qsizetype start = m_pos;
    if (m_failed || !skipNumber())
        return fail();
    bool ok = false;
    *out = m_bytes.sliced(start, m_pos - start).toByteArray().toDouble(&ok);
    return ok || fail();
}

bool Reader::skipLiteral(QByteArrayView word)
{
    if (!m_bytes.sliced(m_pos).startsWith(word))
        return fail();
    m_pos += word.size();
    return true;
}

bool Reader::skipValueAt(int depth)
{
    skipSpace();
    if (m_failed || m_pos >= m_bytes.size() || depth > MaxDepth)
        return fail();
    QString key;
    qsizetype begin = 0;
    qsizetype end = 0;
    switch (m_bytes[m_pos]) {
    case '{':
        enterObject();
        while (nextKey(&key)) {
            if (!skipValueAt(depth + 1))
                return false;
        }
        return !m_failed;
    case '[':
        enterArray();
        while (nextElement()) {
            if (!skipValueAt(depth + 1))
                return false;
        }
        return !m_failed;
    case '"':
        return skipString(&begin, &end);
    case 't':
        return skipLiteral("true");
    case 'f':
        return skipLiteral("false");
    case 'n':
        return skipLiteral("null");
    default:
        return skipNumber();
    }
}

bool Reader::skipValue()
{
    return skipValueAt(int(m_first.size()));
}

bool Reader::skipValue(qsizetype* begin, qsizetype* end)
{
    skipSpace();
    *begin = m_pos;
    if (!skipValue())
        return false;
    *end = m_pos;
    return true;
}

namespace {

// UTF-8 as it stands: QString::fromUtf8 drops a U+FEFF at the start.
// Bytes that are not UTF-8 become replacement characters, and `notUtf8` says so.
QString fromUtf8(QByteArrayView bytes, bool* notUtf8)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // This Qt counts a replacement character that stood in the bytes as an
    // error too: only more of them than the bytes held tells of bytes lost.
    if (notUtf8 && decoder.hasError()
        && text.count(QChar::ReplacementCharacter) > bytes.toByteArray().count("\xEF\xBF\xBD"))
        *notUtf8 = true;
    return text;
}

} // namespace

QString decodeString(QByteArrayView raw, bool* notUtf8)
{
    if (!raw.contains('\\'))
        return fromUtf8(raw, notUtf8);
    QString text;
    text.reserve(raw.size());
    qsizetype run = 0;
    qsizetype i = 0;
    auto hex = [&raw](qsizetype at, char16_t* unit) {
        if (at + 4 > raw.size())
            return false;
        *unit = 0;
        for (qsizetype k = at; k < at + 4; ++k) {
            const int digit = QChar::fromLatin1(raw[k]).digitValue() >= 0 ? raw[k] - '0'
                : (raw[k] | 0x20) >= 'a' && (raw[k] | 0x20) <= 'f'        ? (raw[k] | 0x20) - 'a' + 10
                                                                          : -1;
            if (digit < 0)
                return false;
            *unit = char16_t(*unit * 16 + digit);
        }
        return true;
    };
    while (i < raw.size()) {
        if (raw[i] != '\\') {
            ++i;
            continue;
        }
        text += fromUtf8(raw.sliced(run, i - run), notUtf8);
        const char code = i + 1 < raw.size() ? raw[i + 1] : '\\';
        i += 2;
        char16_t unit = 0;
        switch (code) {
        case 'b':
            text += u'\b';
            break;
        case 'f':
            text += u'\f';
            break;
        case 'n':
            text += u'\n';
            break;
        case 'r':
            text += u'\r';
            break;
        case 't':
            text += u'\t';
            break;
        case 'u':
            if (hex(i, &unit)) {
                text += QChar(unit);
                i += 4;
            } else {
                text += u'u';
            }
            break;
        default:
            text += QLatin1Char(code);
            break;
        }
        run = i;
    }
    text += fromUtf8(raw.sliced(qMin(run, raw.size())), notUtf8);
    return text;
}

namespace {

// `text`, which holds no lone surrogate, in UTF-8 with JSON's escapes.
void appendEscaped(QByteArray& out, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    qsizetype run = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const uchar c = uchar(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += QByteArray::number(c, 16).rightJustified(2, '0');
            break;
        }
    }
    out.append(utf8.constData() + run, utf8.size() - run);
}

} // namespace

void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    // A lone surrogate has no UTF-8 form: it is written as its escape, so
    // that it reads back as it was.
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        appendEscaped(out, QStringView(text).sliced(run, i - run));
        out += "\\u";
        out += QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
        run = i + 1;
    }
    appendEscaped(out, QStringView(text).sliced(run));
    out += '"';
}

} // namespace Script::JsonBytes
