/*
 * Describes, prints, parses and rounds script values. Printing has several entry points that share
 * appendScalar for simple values, while lists and records are walked by toTextWithin. Whole
 * numbers take a shortcut through wholeDigits, which must give the same characters as
 * formatNumber. Parsing accepts the decimal comma that formatNumber writes, so a printed finite
 * number can be read back, to ten decimals. The rounding functions work on the magnitude and
 * restore the sign, sharing powerOfTen. Nothing is kept between calls.
 */
#include "script/interpreter/ValueOps.h"

#include "script/frontend/NearestName.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_set>
#include <vector>

namespace Script::ValueOps {

QString typeName(const Value& value)
{
    switch (value.type()) {
    case Value::Nothing:
        return QStringLiteral("нищо");
    case Value::Bool:
        return QStringLiteral("логическа");
    case Value::Number:
        return QStringLiteral("число");
    case Value::Text:
        return QStringLiteral("текст");
    case Value::Date:
        return QStringLiteral("дата");
    case Value::List:
        return value.list()->isTable ? QStringLiteral("таблица") : QStringLiteral("списък");
    case Value::Record:
        return QStringLiteral("запис");
    case Value::Keyword:
        return QStringLiteral("стойност");
    }
    return QString();
}

// False for nothing, a false yes/no value, 0, an empty text and an empty list or record. The text
// "0" is true because only its length counts, and NaN is true because it differs from 0.
bool isTruthy(const Value& value)
{
    switch (value.type()) {
    case Value::Nothing:
        return false;
    case Value::Bool:
        return value.boolean();
    case Value::Number:
        return value.number() != 0;
    case Value::Text:
        return !value.text().isEmpty();
    case Value::List:
        return !value.list()->items.empty();
    case Value::Record:
        return !value.record()->keys.isEmpty();
    case Value::Date:
    case Value::Keyword:
        return true;
    }
    return false;
}

QString formatNumber(double x)
{
    if (std::isnan(x))
        return QStringLiteral("NaN");
    if (std::isinf(x))
        return x > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Half a unit of the tenth decimal, the last one printed: anything smaller would show only
    // zeros.
    if (std::fabs(x) < 5e-11)
        return QStringLiteral("0");
    // Whole numbers of up to 15 digits print the same as the fixed form with
    // its zeros stripped, and they are by far the most common.
    if (std::fabs(x) < 1e15 && x == std::trunc(x))
        return QString::number(qint64(x));
    // 2.5 becomes 2.5000000000, loses its zeros and prints as 2,5. The stripping stops at the
    // point, so the zeros of a large whole number such as 1e15 survive and only the bare point is
    // removed.
    QString text = QString::number(x, 'f', 10);
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'0')
        --end;
    if (end > 0 && text.at(end - 1) == u'.')
        --end;
    text.truncate(end);
    // A negative number that rounds to zero at the tenth decimal would otherwise keep its sign.
    if (text == u"-0")
        return QStringLiteral("0");
    text.replace(u'.', u',');
    return text;
}

namespace {

// Whole numbers of up to 15 digits print the same as the fixed form with
// its zeros stripped, and they are by far the most common; they are written
// without a detour through an allocated text. The characters of x, written
// from the end of `end` backwards: their count, or 0 when x is not such a
// number (or is within the tolerance of 0, which prints as 0).
template <typename Char>
int wholeDigits(double x, Char* end)
{
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // upper bound also keeps the conversion to qint64 in range.
    if (!(std::fabs(x) >= 5e-11 && std::fabs(x) < 1e15) || x != std::trunc(x))
        return 0;
    int n = 0;
    qint64 v = qint64(x);
    const bool negative = v < 0;
    if (negative)
        v = -v;
    do {
        *--end = Char('0' + v % 10);
        ++n;
        v /= 10;
    } while (v > 0);
    if (negative)
        *--end = Char('-'), ++n;
    return n;
}

// Returns false with out untouched when x is not such a number, and the caller then uses
// formatNumber.
bool appendWhole(QString& out, double x)
{
    // At most 16 places are used, 15 digits and a sign. They fill the buffer from its end: -42
    // takes three, so the text starts at digits + 17.
    char digits[20];
    const int n = wholeDigits(x, digits + 20);
    if (n == 0)
        return false;
    out.append(QLatin1StringView(digits + 20 - n, n));
    return true;
}

QString dateText(QDate date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// Appends the text form of a scalar (anything but a list or a record).
void appendScalar(QString& out, const Value& value)
{
    switch (value.type()) {
    case Value::Nothing:
        break;
    case Value::Bool:
        out += value.boolean() ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛЪЖА");
        break;
    case Value::Number:
        if (!appendWhole(out, value.number()))
            out += formatNumber(value.number());
        break;
    case Value::Text:
        out += value.text();
        break;
    case Value::Date:
        out += dateText(value.date());
        break;
    case Value::Keyword:
        out += value.keyword().word;
        break;
    case Value::List:
    case Value::Record:
        break;
    }
}

void appendUnits(TextBuffer& out, const QString& text)
{
    out.append(reinterpret_cast<const char16_t*>(text.constData()), text.size());
}

} // namespace

// A list or record appends nothing here, unlike in appendText, so the caller must deal with
// containers itself.
void appendScalarText(TextBuffer& out, const Value& value)
{
    switch (value.type()) {
    case Value::Number: {
        char16_t digits[20];
        if (const int n = wholeDigits(value.number(), digits + 20))
            out.append(digits + 20 - n, n);
        else
            appendUnits(out, formatNumber(value.number()));
        break;
    }
    case Value::Text:
        appendUnits(out, value.text());
        break;
    case Value::List:
    case Value::Record:
    case Value::Nothing:
        break;
    // Yes/no values, dates and keywords go through a temporary text, so that their wording is
    // defined in appendScalar alone.
    default: {
        QString text;
        appendScalar(text, value);
        appendUnits(out, text);
        break;
    }
    }
}

void appendText(QString& out, const Value& value)
{
    // toTextWithin clears its output first, so a container is written to a text of its own and
    // then appended; passing out directly would lose what it holds.
    if (value.isList() || value.isRecord())
        out += toText(value);
    else
        appendScalar(out, value);
}

// Prints a list as [1; 2] and a record as {a: 1; b: 2}. Returns false when the text exceeds
// maxLength. The length is tested between steps, so out may then hold an unfinished text somewhat
// longer than the limit.
bool toTextWithin(const Value& value, qsizetype maxLength, QString* out)
{
    out->clear();
    if (!value.isList() && !value.isRecord()) {
        appendScalar(*out, value);
        return out->size() <= maxLength;
    }
    // Containers are walked with a stack of their own: a list nested a
    // million levels deep must not exhaust the thread's stack. A container
    // met again inside itself prints as […] or {…}.
    struct Open {
        const Value* container;
        qsizetype next;
    };
    std::vector<Open> open;
    // Holds only the containers now open. Each is removed when it closes, so a list that appears
    // twice side by side prints in full both times, and only one nested in itself is shortened.
    std::unordered_set<const void*> inside;
    const auto payload = [](const Value& v) -> const void* {
        return v.isList() ? static_cast<const void*>(v.list().get())
                          : static_cast<const void*>(v.record().get());
    };
    const auto enter = [&](const Value& v) {
        if (!v.isList() && !v.isRecord()) {
            appendScalar(*out, v);
        } else if (!inside.insert(payload(v)).second) {
            out->append(v.isList() ? QStringLiteral("[…]") : QStringLiteral("{…}"));
        } else {
            out->append(v.isList() ? u'[' : u'{');
            open.push_back({&v, 0});
        }
    };
    enter(value);
    while (!open.empty()) {
        if (out->size() > maxLength)
            return false;
        Open& top = open.back();
        // The position is advanced before enter is called, because enter may grow the stack and
        // leave `top` dangling.
        const qsizetype i = top.next++;
        if (top.container->isList()) {
            const auto& items = top.container->list()->items;
            if (i >= qsizetype(items.size())) {
                out->append(u']');
                inside.erase(payload(*top.container));
                open.pop_back();
                continue;
            }
            if (i > 0)
                out->append(QStringLiteral("; "));
            enter(items[size_t(i)]);
        } else {
            const RecordData& record = *top.container->record();
            if (i >= record.keys.size()) {
                out->append(u'}');
                inside.erase(payload(*top.container));
                open.pop_back();
                continue;
            }
            if (i > 0)
                out->append(QStringLiteral("; "));
            out->append(record.keys.at(i));
            out->append(QStringLiteral(": "));
            if (size_t(i) < record.values.size())
                enter(record.values[size_t(i)]);
        }
    }
    return out->size() <= maxLength;
}

QString toText(const Value& value)
{
    switch (value.type()) {
    case Value::Text:
        return value.text();
    case Value::Number:
        return formatNumber(value.number());
    case Value::List:
    case Value::Record: {
        QString text;
        toTextWithin(value, std::numeric_limits<qsizetype>::max(), &text);
        return text;
    }
    default: {
        QString text;
        appendScalar(text, value);
        return text;
    }
    }
}

// Accepts spaces anywhere, a comma or a point, and a dash or a true minus as the sign: "1 234,5"
// gives 1234.5. On failure out is 0.
bool tryParseNumber(const QString& text, double* out)
{
    *out = 0;
    const QString trimmed = text.trimmed();
    QString clean;
    clean.reserve(trimmed.size());
    for (QChar c : trimmed) {
        switch (c.unicode()) {
        case 0x0020:
        case 0x00A0:
        case 0x2009:
        case 0x202F:
            break;
        case u',':
            clean.append(u'.');
            break;
        case 0x2013:
        case 0x2212:
            clean.append(u'-');
            break;
        default:
            clean.append(c);
        }
    }
    qsizetype i = 0;
    if (i < clean.size() && (clean.at(i) == u'-' || clean.at(i) == u'+'))
        ++i;
    if (i == clean.size())
        return false;
    int points = 0;
    int digits = 0;
    for (; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        if (c == u'.')
            ++points;
        else if (c >= u'0' && c <= u'9')
            ++digits;
        else
            return false;
    }
    // One separator is always the decimal one, so "1,234" reads as 1.234, while "1,234,567" has
    // two and is refused.
    if (points > 1 || digits == 0)
        return false;
    bool ok = false;
    const double value = clean.toDouble(&ok);
    if (ok)
        *out = value;
    return ok;
}

// Only numbers and texts convert. A yes/no value or a date gives false and 0.
bool tryToNumber(const Value& value, double* out)
{
    if (value.isNumber()) {
        *out = value.number();
        return true;
    }
    if (value.isText())
        return tryParseNumber(value.text(), out);
    *out = 0;
    return false;
}

namespace {

// 10^decimals: the powers up to 10^22 are exact doubles, so the table gives
// what std::pow gives them, without its cost in a formatting loop.
double powerOfTen(int decimals)
{
    static constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Negative counts go to std::pow and round to tens, hundreds and so on: -2 gives 0.01, which
    // turns 1234 into 12.34 and, after rounding, into 1200.
    if (decimals >= 0 && decimals < int(std::size(exact)))
        return exact[decimals];
    return std::pow(10.0, decimals);
}

} // namespace

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double round(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    if (x < 0)
        return -round(-x, decimals);
    const double s = powerOfTen(decimals);
    const double y = x * s;
    // So large that it has no fraction to round: scaling would overflow.
    if (!std::isfinite(y) || s == 0)
        return x;
    const double t = std::trunc(y);
    // The fraction is itself rounded to five decimals, to undo binary error. 1.005 · 100 is
    // slightly below 100.5; its fraction becomes exactly 0.5, and the result is 1.01 instead of 1.
    const double f = std::nearbyint((y - t) * 100000) / 100000;
    return f >= 0.5 ? std::ceil(y) / s : t / s;
}

namespace {

// The scaled value snapped to 9 decimals, so that 0.1·3 is not taken for
// slightly more than 0.3; false when the number is too large to scale.
bool snapped(double x, double s, double* r)
{
    const double y = x * s * 1e9;
    if (!std::isfinite(y) || s == 0)
        return false;
    *r = std::nearbyint(y) / 1e9;
    return true;
}

} // namespace

// Away from zero, so -2.1 with no decimals gives -3. A number too large to scale is returned as it
// is.
double roundUp(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    if (x < 0)
        return -roundUp(-x, decimals);
    const double s = powerOfTen(decimals);
    double r = 0;
    return snapped(x, s, &r) ? std::ceil(r) / s : x;
}

// Toward zero, so -2.9 with no decimals gives -2. Snapping matters here too: 0.29 · 100 is
// slightly below 29 in binary, and cutting it directly would give 0.28.
double roundDown(double x, int decimals)
{
    if (!std::isfinite(x))
        return x;
    if (x < 0)
        return -roundDown(-x, decimals);
    const double s = powerOfTen(decimals);
    double r = 0;
    return snapped(x, s, &r) ? std::trunc(r) / s : x;
}

QString closest(const QString& name, const QStringList& candidates)
{
    return NearestName::closest(name, candidates);
}

} // namespace Script::ValueOps
