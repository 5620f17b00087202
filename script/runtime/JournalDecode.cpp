// Reading a journaled result straight from its JSON text into a script value,
// without a JSON document in between: a resumed run decodes every result it
// replays, so this is the replay's main cost.
#include "script/runtime/Journal.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Script {

namespace {

class Decoder
{
public:
    explicit Decoder(QByteArrayView text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool value(Value* out)
    {
        skipBlanks();
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '"': {
            QString text;
            if (!string(&text))
                return false;
            *out = Value(std::move(text));
            return true;
        }
        case '[':
            return array(out);
        case '{':
            return object(out);
        case 't':
            return word("true") && (*out = Value(true), true);
        case 'f':
            return word("false") && (*out = Value(false), true);
        case 'n':
            return word("null") && (*out = Value(), true);
        default:
            return number(out);
        }
    }

    bool atEnd()
    {
        skipBlanks();
        return m_p == m_end;
    }

private:
    void skipBlanks()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    bool take(char c)
    {
        skipBlanks();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    bool word(const char* w)
    {
        for (; *w; ++w, ++m_p) {
            if (m_p == m_end || *m_p != *w)
                return false;
        }
        return true;
    }

    bool number(Value* out)
    {
        double x = 0;
        const auto [end, error] = std::from_chars(m_p, m_end, x);
        if (error != std::errc() || end == m_p)
            return false;
        m_p = end;
        *out = Value(x);
        return true;
    }

    static int hexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool string(QString* out)
    {
        if (!take('"'))
            return false;
        const char* start = m_p;
        while (m_p != m_end && *m_p != '"' && *m_p != '\\')
            ++m_p;
        if (m_p == m_end)
            return false;
        if (*m_p == '"') { // the common case: nothing escaped
            *out = QString::fromUtf8(start, m_p - start);
            ++m_p;
            return true;
        }
        QString text = QString::fromUtf8(start, m_p - start);
        while (m_p != m_end) {
            const char c = *m_p++;
            if (c == '"') {
                *out = std::move(text);
                return true;
            }
            if (c != '\\') {
                const char* run = m_p - 1;
                while (m_p != m_end && *m_p != '"' && *m_p != '\\')
                    ++m_p;
                text += QString::fromUtf8(run, m_p - run);
                continue;
            }
            if (m_p == m_end)
                return false;
            switch (*m_p++) {
            case '"':
                text += u'"';
                break;
            case '\\':
                text += u'\\';
                break;
            case '/':
                text += u'/';
                break;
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
            case 'u': {
                if (m_end - m_p < 4)
                    return false;
                int unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexDigit(m_p[i]);
                    if (digit < 0)
                        return false;
                    unit = unit * 16 + digit;
                }
                m_p += 4;
                text += QChar(char16_t(unit));
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    bool array(Value* out)
    {
        auto list = makeList(0);
        if (!items(&list->items))
            return false;
        *out = Value(list);
        return true;
    }

    bool items(std::vector<Value>* out)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        do {
            out->emplace_back();
            if (!value(&out->back()))
                return false;
        } while (take(','));
        return take(']');
    }

    bool texts(QStringList* out)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        do {
            QString text;
            if (!string(&text))
                return false;
            out->append(std::move(text));
        } while (take(','));
        return take(']');
    }

    bool fields(RecordData* record)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        do {
            QString key;
            Value field;
            if (!take('[') || !string(&key) || !take(',') || !value(&field) || !take(']'))
                return false;
            record->set(key, std::move(field));
        } while (take(','));
        return take(']');
    }

    // A marked object as the journal writes it; an object without a known
    // mark is an empty record, as it always was.
    bool object(Value* out)
    {
        if (!take('{'))
            return false;
        enum Mark { None, Date, Word, Number };
        Mark mark = None;
        QString marked;
        bool table = false;
        auto list = makeList(0);
        auto record = makeRecord(0);
        bool row = false;
        if (!take('}')) {
            do {
                QString key;
                if (!string(&key) || !take(':'))
                    return false;
                if (key == u"$d" || key == u"$w" || key == u"$n") {
                    const Mark found = key == u"$d" ? Date : key == u"$w" ? Word : Number;
                    QString text;
                    Value other;
                    skipBlanks();
                    if (m_p != m_end && *m_p == '"') {
                        if (!string(&text))
                            return false;
                    } else if (!value(&other)) {
                        return false;
                    }
                    if (mark == None || found < mark) {
                        mark = found;
                        marked = text;
                    }
                } else if (key == u"$t") {
                    table = true;
                    if (!texts(&list->columns))
                        return false;
                } else if (key == u"$i") {
                    if (!items(&list->items))
                        return false;
                } else if (key == u"$r") {
                    if (!fields(record.get()))
                        return false;
                } else if (key == u"$ro") {
                    Value flag;
                    if (!value(&flag))
                        return false;
                    row = flag.isBool() && flag.boolean();
                } else {
                    Value skipped;
                    if (!value(&skipped))
                        return false;
                }
            } while (take(','));
            if (!take('}'))
                return false;
        }
        switch (mark) {
        case Date:
            *out = Value(QDate::fromString(marked, Qt::ISODate));
            return true;
        case Word:
            *out = Value(KeywordValue{marked});
            return true;
        case Number:
            *out = Value(marked == u"Infinity"        ? std::numeric_limits<double>::infinity()
                             : marked == u"-Infinity" ? -std::numeric_limits<double>::infinity()
                                                      : std::numeric_limits<double>::quiet_NaN());
            return true;
        case None:
            break;
        }
        if (table) {
            list->isTable = true;
            *out = Value(list);
            return true;
        }
        record->isRow = row;
        *out = Value(record);
        return true;
    }

    const char* m_p;
    const char* m_end;
};

} // namespace

bool Journal::decode(QByteArrayView json, Value* out)
{
    Decoder decoder(json);
    Value value;
    if (!decoder.value(&value) || !decoder.atEnd())
        return false;
    *out = std::move(value);
    return true;
}

} // namespace Script
