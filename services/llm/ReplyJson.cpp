#include "services/llm/ReplyJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace ReplyJson {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Qt's parser takes an unknown escape such as "\a" as the bare letter, which
// would silently strip the backslashes of TeX in a value. JSON forbids them,
// so such text counts as unparsed and goes on to the repair.
int firstInvalidEscape(const QByteArray& utf8)
{
    bool inString = false;
    const int n = int(utf8.size());
    for (int i = 0; i < n; ++i) {
        const char c = utf8[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
        } else if (c == '\\') {
            const char next = i + 1 < n ? utf8[i + 1] : ' ';
            if (next == 'u') {
                for (int d = 2; d <= 5; ++d)
                    if (i + d >= n || !isHexDigit(QLatin1Char(utf8[i + d])))
                        return i;
            } else if (!QByteArrayView("\"\\/bfnrt").contains(next)) {
                return i;
            }
            ++i;
        }
    }
    return -1;
}

// One strict parse; fills the outcome's error and offset either way.
bool parseInto(const QString& text, Outcome& outcome)
{
    const QByteArray utf8 = text.toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError) {
        const int invalid = firstInvalidEscape(utf8);
        if (invalid >= 0) {
            error.error = QJsonParseError::IllegalEscapeSequence;
            error.offset = invalid;
        }
    }
    outcome.error = error.errorString();
    outcome.offset = error.offset;
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    outcome.ok = true;
    outcome.object = doc.object();
    return true;
}

} // namespace

Outcome parseObject(const QString& text)
{
    Outcome outcome;
    if (parseInto(text, outcome))
        return outcome;
    const qsizetype first = text.indexOf(u'{');
    const qsizetype last = text.lastIndexOf(u'}');
    if (first < 0 || last < 0 || first >= last)
        return outcome;
    const QString inner = text.mid(first, last - first + 1);
    if (parseInto(inner, outcome))
        return outcome;
    parseInto(repairStrings(inner), outcome);
    return outcome;
}

QString repairStrings(const QString& text)
{
    static const QString simpleEscapes = QStringLiteral("\"\\/bfnrt");
    QString out;
    out.reserve(text.size() + 16);
    bool inString = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (!inString) {
            out += c;
            inString = c == u'"';
            continue;
        }
        if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'"') {
            out += c;
            inString = false;
        } else if (c == u'\\') {
            const QChar next = i + 1 < n ? text[i + 1] : QChar(u' ');
            if (next == u'u' && i + 5 < n && isHexDigit(text[i + 2]) && isHexDigit(text[i + 3])
                && isHexDigit(text[i + 4]) && isHexDigit(text[i + 5])) {
                out += QLatin1String("\\u");
                i += 1; // the four digits follow as ordinary characters
            } else if (simpleEscapes.contains(next)) {
                out += c;
                out += next;
                i += 1;
            } else {
                out += QLatin1String("\\\\");
            }
        } else if (c.unicode() < 0x20) {
            out += u' ';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace ReplyJson
