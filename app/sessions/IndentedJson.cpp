/*
 * Writes values as indented JSON at the end of a byte array that the caller owns and must keep
 * alive. variant() and json() choose a writer by the value's type and call themselves for nested
 * values, one depth further in. A Container writes the brackets, commas and line breaks around
 * them. Nothing checks the order of calls: each key() or item() needs one value after it, and
 * close() must be called by hand, since no destructor does it.
 */
#include "app/sessions/IndentedJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

char hexDigit(unsigned value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

} // namespace

// The opening bracket gets no indent because it follows a key or an item's indent on the same
// line. Any bracket other than '{' is closed with ']'.
IndentedJson::Container::Container(IndentedJson& json, char open, int depth)
    : m_json(json), m_close(open == '{' ? '}' : ']'), m_depth(depth)
{
    m_json.m_out.append(open);
    m_json.m_out.append('\n');
}

// Separates members from the front, so no comma is left after the last one. The list 1, 2 at depth
// 0 becomes "[", a line break, four spaces and "1", then a comma, a line break, four spaces and
// "2"; close() adds the last line break and "]".
void IndentedJson::Container::next()
{
    if (!m_empty)
        m_json.raw(QLatin1StringView(",\n"));
    m_empty = false;
    m_json.indent(m_depth + 1);
}

void IndentedJson::Container::key(QLatin1StringView key)
{
    // This key goes out unescaped, unlike in the overload below, so it must hold no quote,
    // backslash or control character.
    next();
    m_json.m_out.append('"');
    m_json.raw(key); // the fields' own keys: plain ASCII
    m_json.raw(QLatin1StringView("\": "));
}

void IndentedJson::Container::key(QStringView key)
{
    next();
    m_json.text(key);
    m_json.raw(QLatin1StringView(": "));
}

void IndentedJson::Container::item()
{
    next();
}

void IndentedJson::Container::close()
{
    // The constructor has already written a line break, so an empty container needs no second one:
    // its closing bracket stands on the line right after the opening one.
    if (!m_empty)
        m_json.m_out.append('\n');
    m_json.indent(m_depth);
    m_json.m_out.append(m_close);
}

void IndentedJson::indent(int depth)
{
    m_out.append(qsizetype(depth) * 4, ' ');
}

void IndentedJson::text(QStringView text)
{
    // As Qt escapes: the quote, the backslash and control characters below
    // U+0020 (the five with short forms, the rest as \u00XX), a surrogate
    // without its pair as \uXXXX; everything else as UTF-8. Written through
    // a pointer into room for the longest outcome, six bytes a unit.
    const qsizetype from = m_out.size();
    // The 2 is for the surrounding quotes: three units reserve 20 bytes. The surplus is cut off at
    // the end.
    m_out.resize(from + text.size() * 6 + 2);
    // Taken only after the resize, which may move the buffer.
    char* const begin = m_out.data();
    char* to = begin + from;
    *to++ = '"';
    const char16_t* at = text.utf16();
    const char16_t* const end = at + text.size();
    const auto escape = [&to](char16_t unit) {
        *to++ = '\\';
        *to++ = 'u';
        // Four hex digits, the highest first: U+001F gives 001f.
        for (int shift = 12; shift >= 0; shift -= 4)
            *to++ = hexDigit((unit >> shift) & 0xf);
    };
    while (at < end) {
        const char16_t unit = *at++;
        if (unit >= 0x20 && unit < 0x80) {
            if (unit == u'"' || unit == u'\\')
                *to++ = '\\';
            *to++ = char(unit);
        } else if (unit < 0x20) {
            *to++ = '\\';
            switch (unit) {
            case u'\b':
                *to++ = 'b';
                break;
            case u'\f':
                *to++ = 'f';
                break;
            case u'\n':
                *to++ = 'n';
                break;
            case u'\r':
                *to++ = 'r';
                break;
            case u'\t':
                *to++ = 't';
                break;
            default:
                // Takes back the backslash written before the switch, because escape() writes its
                // own.
                --to;
                escape(unit);
            }
        } else if (unit < 0x800) {
            *to++ = char(0xc0 | (unit >> 6));
            *to++ = char(0x80 | (unit & 0x3f));
        } else if (QChar::isHighSurrogate(unit) && at < end && QChar::isLowSurrogate(*at)) {
            // Two units become four bytes, well within the twelve reserved for them: D83D DE00 is
            // U+1F600 and comes out as F0 9F 98 80.
            const char32_t code = QChar::surrogateToUcs4(unit, *at++);
            *to++ = char(0xf0 | (code >> 18));
            *to++ = char(0x80 | ((code >> 12) & 0x3f));
            *to++ = char(0x80 | ((code >> 6) & 0x3f));
            *to++ = char(0x80 | (code & 0x3f));
        } else if (QChar::isSurrogate(unit)) {
            // Reached by a low surrogate that comes first, or a high one with no low one after it.
            // UTF-8 has no form for these.
            escape(unit);
        } else {
            *to++ = char(0xe0 | (unit >> 12));
            *to++ = char(0x80 | ((unit >> 6) & 0x3f));
            *to++ = char(0x80 | (unit & 0x3f));
        }
    }
    *to++ = '"';
    m_out.resize(to - begin);
}

void IndentedJson::integer(qint64 number)
{
    m_out.append(QByteArray::number(number));
}

// 3.0 comes out as 3, -0.0 as 0, and an infinity or NaN as null. The bound also keeps the cast to
// qint64 within range and exact.
void IndentedJson::number(double number)
{
    // Qt writes a whole number below 2^53 in full, any other in the
    // shortest form that reads back the same, and no number that is not
    // finite.
    if (!std::isfinite(number))
        null();
    else if (number == std::floor(number) && std::fabs(number) < 9007199254740992.0)
        integer(qint64(number));
    else
        m_out.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
}

void IndentedJson::boolean(bool value)
{
    raw(value ? QLatin1StringView("true") : QLatin1StringView("false"));
}

void IndentedJson::null()
{
    raw(QLatin1StringView("null"));
}

// `depth` is the level of the value's own brackets, so plain values ignore it.
void IndentedJson::variant(const QVariant& value, int depth)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        null();
        return;
    case QMetaType::Bool:
        boolean(value.toBool());
        return;
    // A UInt fits a qint64 without loss. ULongLong is not among these cases and takes the default
    // branch.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        integer(value.toLongLong());
        return;
    case QMetaType::Double:
        number(value.toDouble());
        return;
    // The type id has just been matched, so the cast may read the stored string in place; the list
    // and map cases below rely on the same.
    case QMetaType::QString:
        text(*static_cast<const QString*>(value.constData()));
        return;
    case QMetaType::QStringList: {
        Container list(*this, '[', depth);
        for (const QString& item : *static_cast<const QStringList*>(value.constData())) {
            list.item();
            text(item);
        }
        list.close();
        return;
    }
    case QMetaType::QVariantList: {
        Container list(*this, '[', depth);
        for (const QVariant& item : *static_cast<const QVariantList*>(value.constData())) {
            list.item();
            variant(item, list.inner());
        }
        list.close();
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap& map = *static_cast<const QVariantMap*>(value.constData());
        Container object(*this, '{', depth);
        // QVariantMap iterates in QString order with each key once, which is what Container asks
        // of its keys.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            object.key(QStringView(it.key()));
            variant(it.value(), object.inner());
        }
        object.close();
        return;
    }
    default:
        // Rare in a session: Qt's own conversion decides.
        json(QJsonValue::fromVariant(value), depth);
    }
}

void IndentedJson::json(const QJsonValue& value, int depth)
{
    switch (value.type()) {
    // An undefined value is written as null, so that a key or item already begun still gets a
    // value.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        null();
        return;
    case QJsonValue::Bool:
        boolean(value.toBool());
        return;
    case QJsonValue::Double:
        // An integer stays one; a double is written as Qt writes doubles.
        if (const QVariant v = value.toVariant(); v.metaType().id() == QMetaType::LongLong)
            integer(v.toLongLong());
        else
            number(value.toDouble());
        return;
    case QJsonValue::String:
        text(value.toString());
        return;
    case QJsonValue::Array: {
        Container list(*this, '[', depth);
        for (const QJsonValue& item : value.toArray()) {
            list.item();
            json(item, list.inner());
        }
        list.close();
        return;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        Container members(*this, '{', depth);
        // QJsonObject keeps its keys sorted, so Container's order holds here as well.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            members.key(QStringView(it.key()));
            json(it.value(), members.inner());
        }
        members.close();
        return;
    }
    }
}
