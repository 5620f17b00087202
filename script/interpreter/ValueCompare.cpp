// Patterns, equality, ordering, containment and the natural sort of values.
#include "script/interpreter/ValueOps.h"

#include "script/interpreter/FoldedText.h"
#include "script/interpreter/NumberRules.h"
#include "script/interpreter/SortOrder.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

#include <unicode/ucol.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>

namespace Script::ValueOps {

namespace {

// Bulgarian order without regard to case. tryCompare hands this collator to FoldedText::order and
// also falls back on it directly, so both ways of ordering two texts use the same settings.
QCollator& collator()
{
    // One per thread, made on its first text comparison.
    thread_local QCollator c = [] {
        QCollator made{QLocale(QLocale::Bulgarian, QLocale::Bulgaria)};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    return c;
}

// The collation of collator() opened in ICU itself, whose sort keys are
// bytes we can keep side by side (QCollatorSortKey gives no access to its
// bytes). QCollator on ICU opens the locale by its BCP 47 name with '_' and
// sets these four attributes; a test sorts random texts both ways. One per
// thread: an ICU collator may not be used by two threads at once.
class IcuCollator
{
public:
    // A failure to open the locale or to set an attribute ends with m_collator null, which makes
    // appendTextSortKey return false.
    IcuCollator()
    {
        const QByteArray name =
            QLocale(QLocale::Bulgarian, QLocale::Bulgaria).bcp47Name().replace(u'-', u'_').toLatin1();
        UErrorCode status = U_ZERO_ERROR;
        m_collator = ucol_open(name.constData(), &status);
        if (U_FAILURE(status)) {
            m_collator = nullptr;
            return;
        }
        // The four calls share one status: an ICU function does nothing when its status already
        // holds a failure, so the single test after them covers them all.
        ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        ucol_setAttribute(m_collator, UCOL_STRENGTH, UCOL_SECONDARY, &status); // case-insensitive
        ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
        ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
        if (U_FAILURE(status)) {
            ucol_close(m_collator);
            m_collator = nullptr;
        }
    }
    ~IcuCollator()
    {
        if (m_collator)
            ucol_close(m_collator);
    }
    // The destructor closes the ICU handle, so a copy would close the same handle a second time.
    IcuCollator(const IcuCollator&) = delete;
    IcuCollator& operator=(const IcuCollator&) = delete;

    UCollator* get() const { return m_collator; }

private:
    UCollator* m_collator = nullptr;
};

// The calling thread's collator, or null when it could not be opened. The failure lasts as long as
// the thread, since the object is made only once.
UCollator* icuCollator()
{
    thread_local IcuCollator c;
    return c.get();
}

// The form in which texts are matched: no outer white space, all upper case. The result can differ
// in length from the text (ß becomes SS), so a position in it is no position in the original.
QString folded(const QString& text)
{
    return text.trimmed().toUpper();
}

// One character of a pattern after its escapes are read. `literal` is true only for a * or ? that
// followed a backslash, which keeps it from acting as a wildcard.
struct PatternChar {
    QChar c;
    bool literal;
    bool is(char16_t wildcard) const { return !literal && c == wildcard; }
};

// Turns a pattern into matching units. The five characters a\*b* give four units: a, a literal *,
// b and a wildcard *. A backslash before any other character, or at the end, stays an ordinary
// character.
std::vector<PatternChar> readPattern(const QString& pattern)
{
    std::vector<PatternChar> out;
    out.reserve(size_t(pattern.size()));
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\' && i + 1 < pattern.size()
            && (pattern.at(i + 1) == u'*' || pattern.at(i + 1) == u'?')) {
            out.push_back({pattern.at(i + 1), true});
            ++i;
        } else {
            out.push_back({c, false});
        }
    }
    return out;
}

// Only b is read as a pattern; a is plain text throughout. The cheap tests come first, and both
// texts are folded into new strings only when none of them has decided.
bool textsEqual(const QString& a, const QString& b, bool patterns)
{
    // Identical texts need a closer look when b has special characters. As a pattern, a\* stands
    // for the text a*, so the text a\* does not equal it although the characters are the same.
    if (a == b && !(patterns && hasWildcardOrEscape(b)))
        return true;
    if (patterns && isPattern(b))
        return matchesPattern(a, b);
    // An escaped * or ? stands for itself only once unescaped below.
    if (!patterns || !b.contains(u'\\')) {
        // An empty answer means that this comparison could not decide, and the folded texts are
        // compared instead.
        if (const std::optional<bool> same = FoldedText::equal(a, b))
            return *same;
    }
    QString right = folded(b);
    if (patterns) {
        right.replace(QStringLiteral("\\*"), QStringLiteral("*"));
        right.replace(QStringLiteral("\\?"), QStringLiteral("?"));
    }
    return folded(a) == right;
}

// A number equals a text only if the whole text reads as a number: 1.5 equals "1,5", while a text
// that does not parse is simply unequal and raises no error.
bool numberAndText(double n, const QString& text)
{
    double parsed = 0;
    return tryParseNumber(text, &parsed) && NumberRules::equal(n, parsed);
}

// Equality of two values that are not both containers of the same kind.
bool scalarsEqual(const Value& a, const Value& b, bool patterns)
{
    // Nothing equals only nothing, not 0, an empty text or a false yes/no value. Past this test
    // both values hold something.
    if (a.isNothing() || b.isNothing())
        return a.isNothing() && b.isNothing();
    switch (a.type()) {
    case Value::Bool:
        return b.isBool() && a.boolean() == b.boolean();
    case Value::Number:
        if (b.isNumber())
            return NumberRules::equal(a.number(), b.number());
        return b.isText() && numberAndText(a.number(), b.text());
    case Value::Text:
        if (b.isText())
            return textsEqual(a.text(), b.text(), patterns);
        return b.isNumber() && numberAndText(b.number(), a.text());
    case Value::Date:
        return b.isDate() && a.date() == b.date();
    case Value::Keyword:
        return b.isKeyword() && a.keyword().word == b.keyword().word;
    default:
        return false;
    }
}

// Places values of kinds that have no common order: numbers, texts, dates, yes/no, then the rest.
// compareForSort uses it after tryCompare has failed, and deals with nothing before that.
int kindRank(const Value& v)
{
    switch (v.type()) {
    case Value::Number:
        return 0;
    case Value::Text:
        return 1;
    case Value::Date:
        return 2;
    case Value::Bool:
        return 3;
    default:
        return 4;
    }
}

} // namespace

// Wider than isPattern, since a lone backslash or an escaped wildcard also counts. textsEqual
// needs this to know when equal characters may still mean different texts.
bool hasWildcardOrEscape(const QString& text)
{
    for (QChar c : text) {
        if (c == u'*' || c == u'?' || c == u'\\')
            return true;
    }
    return false;
}

// Whether at least one wildcard is left once escapes are skipped: \* is no pattern, but \** is,
// because the second star is not escaped.
bool isPattern(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size() && (text.at(i + 1) == u'*' || text.at(i + 1) == u'?')) {
            ++i;
            continue;
        }
        if (c == u'*' || c == u'?')
            return true;
    }
    return false;
}

// Matches the whole text, not a part of it, without recursion. Only the latest star is remembered:
// on a mismatch it takes one more character and matching resumes after it. For AAB against *AB,
// the star first takes nothing, B fails against the second A, the star then takes the first A, and
// AB matches the rest.
bool matchesPattern(const QString& text, const QString& pattern)
{
    const QString t = folded(text);
    const std::vector<PatternChar> p = readPattern(folded(pattern));
    size_t ti = 0;
    size_t pi = 0;
    qsizetype star = -1;
    size_t mark = 0;
    while (ti < size_t(t.size())) {
        // The star is tested before the characters are compared; otherwise a * in the text would
        // use up a wildcard * as if it were an ordinary character.
        if (pi < p.size() && p[pi].is(u'*')) {
            star = qsizetype(pi++);
            mark = ti;
        } else if (pi < p.size() && (p[pi].is(u'?') || p[pi].c == t.at(qsizetype(ti)))) {
            ++pi;
            ++ti;
        } else if (star >= 0) {
            pi = size_t(star) + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    // The text is used up, so whatever is left of the pattern must be able to match nothing, which
    // only stars can. An empty text therefore matches an empty pattern or one made of stars.
    while (pi < p.size() && p[pi].is(u'*'))
        ++pi;
    return pi == p.size();
}

// When patterns are allowed, they are read from b only, so the order of the arguments matters.
bool areEqual(const Value& a, const Value& b, bool patterns)
{
    // Two values of which one is no container need no walk.
    if (!a.isList() && !a.isRecord())
        return scalarsEqual(a, b, patterns);
    // Lists and records are compared with a stack of pairs, not by
    // recursion, so that deep nesting cannot exhaust the stack. Only the
    // outermost pair compares with patterns. A pair of containers already
    // being compared counts as equal, which ends the walk of cyclic values.
    struct Pair {
        const Value* a;
        const Value* b;
        bool patterns;
    };
    std::vector<Pair> pending{{&a, &b, patterns}};
    // Pairs stay here after they are compared, so a payload shared in many places is walked once
    // per partner. Counting them as equal is sound because a single difference anywhere ends the
    // whole walk with false.
    std::set<std::pair<const void*, const void*>> seen;
    const auto push = [&](const Value& x, const Value& y) {
        if ((x.isList() && y.isList()) || (x.isRecord() && y.isRecord())) {
            const void* px = x.isList() ? static_cast<const void*>(x.list().get()) : x.record().get();
            const void* py = y.isList() ? static_cast<const void*>(y.list().get()) : y.record().get();
            // The same payload on both sides is equal to itself and needs no walk.
            if (px == py || !seen.insert({px, py}).second)
                return;
        }
        pending.push_back({&x, &y, false});
    };
    while (!pending.empty()) {
        // Taken as a copy, because push may reallocate the vector while this pair is still in use.
        const Pair pair = pending.back();
        pending.pop_back();
        const Value& x = *pair.a;
        const Value& y = *pair.b;
        if (x.isList()) {
            if (!y.isList())
                return false;
            const auto& xs = x.list()->items;
            const auto& ys = y.list()->items;
            if (xs.size() != ys.size())
                return false;
            for (size_t i = 0; i < xs.size(); ++i)
                push(xs[i], ys[i]);
        } else if (x.isRecord()) {
            if (!y.isRecord())
                return false;
            const RecordData& xr = *x.record();
            const RecordData& yr = *y.record();
            // The order of the fields does not matter. Names within a record are unique, so equal
            // counts and every name of x found in y mean that both have the same names.
            if (xr.keys.size() != yr.keys.size())
                return false;
            for (qsizetype i = 0; i < xr.keys.size() && size_t(i) < xr.values.size(); ++i) {
                const Value* other = yr.find(xr.keys.at(i));
                if (!other)
                    return false;
                push(xr.values[size_t(i)], *other);
            }
        } else if (!scalarsEqual(x, y, pair.patterns)) {
            return false;
        }
    }
    return true;
}

// Sets result to -1, 0 or 1. On failure result is 0 and error holds the message for the script; on
// success error is left alone.
bool tryCompare(const Value& a, const Value& b, int* result, QString* error)
{
    *result = 0;
    if (a.isNothing() || b.isNothing()) {
        *error = QStringLiteral("НИЩО не може да се сравнява с „<“ или „>“");
        return false;
    }
    // One number is enough to make this a comparison of numbers, with the other side parsed if it
    // is text. A text that does not parse falls through to the error below. Two texts are compared
    // as text even when both read as numbers.
    if ((a.isNumber() || b.isNumber()) && (a.isNumber() || a.isText()) && (b.isNumber() || b.isText())) {
        double x = 0;
        double y = 0;
        if (tryToNumber(a, &x) && tryToNumber(b, &y)) {
            *result = NumberRules::order(x, y);
            return true;
        }
    } else if (a.isText() && b.isText()) {
        QStringView x = a.text();
        QStringView y = b.text();
        if (const std::optional<int> sign = FoldedText::order(x, y, collator())) {
            *result = *sign;
            return true;
        }
        const int c = collator().compare(x.trimmed(), y.trimmed());
        *result = c < 0 ? -1 : c > 0 ? 1 : 0;
        return true;
    } else if (a.isDate() && b.isDate()) {
        *result = a.date() < b.date() ? -1 : a.date() > b.date() ? 1 : 0;
        return true;
    }
    *error = QStringLiteral("не може да се сравнява %1 с %2").arg(typeName(a), typeName(b));
    return false;
}

// A comparison that cannot fail: nothing goes after everything else, and values without a common
// order go by kind. It is not transitive over mixed values: "9" < 9.5 < "10" by number, while the
// text order puts "10" before "9".
int compareForSort(const Value& a, const Value& b)
{
    if (a.isNothing() || b.isNothing())
        return a.isNothing() == b.isNothing() ? 0 : a.isNothing() ? 1 : -1;
    int result = 0;
    QString ignored;
    if (tryCompare(a, b, &result, &ignored))
        return result;
    return kindRank(a) - kindRank(b);
}

// Appends bytes whose plain byte order is the collation order of the trimmed text. What out
// already holds is kept, and on failure out is cut back to its former length, so the caller can
// choose another way.
bool appendTextSortKey(QStringView text, std::string& out)
{
    UCollator* c = icuCollator();
    if (!c)
        return false;
    text = text.trimmed();
    const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
    const int length = int(std::min<qsizetype>(text.size(), std::numeric_limits<int>::max()));
    const size_t start = out.size();
    // A guess that fits most keys, so that most texts are read once.
    int room = int(std::min<qint64>(16 + 3 * qint64(length), std::numeric_limits<int>::max()));
    out.resize(start + size_t(room));
    int size = ucol_getSortKey(c, chars, length, reinterpret_cast<uint8_t*>(out.data() + start), room);
    // When the buffer is too small, ICU returns the size it needs, so a second call with exactly
    // that much room is enough.
    if (size > room) {
        room = size;
        out.resize(start + size_t(room));
        size = ucol_getSortKey(c, chars, length, reinterpret_cast<uint8_t*>(out.data() + start), room);
    }
    if (size <= 0 || size > room) {
        out.resize(start);
        return false;
    }
    // Without the closing zero, which is ICU's end mark.
    out.resize(start + size_t(size) - 1);
    return true;
}

// What is searched depends on the container: a record by its field names, not its values; a list
// by its elements; anything else by its text, ignoring case and outer white space. An item with an
// empty text, such as nothing, is found in every text.
bool contains(const Value& container, const Value& item)
{
    if (container.isRecord())
        return container.record()->contains(toText(item));
    if (container.isList()) {
        // The element is passed second and so acts as the pattern: a list holding "Ив*" contains
        // "Иван", but looking for "Ив*" does not find an element "Иван".
        for (const Value& element : container.list()->items) {
            if (areEqual(item, element, true))
                return true;
        }
        return false;
    }
    return folded(toText(container)).contains(folded(toText(item)));
}

bool startsWith(const Value& a, const Value& b)
{
    return folded(toText(a)).startsWith(folded(toText(b)));
}

// The first number found anywhere in the text, not only at its start: "Стая 12,5" gives 12.5.
// Empty when there is none.
std::optional<double> leadingNumber(const Value& value)
{
    if (value.isNumber())
        return value.number();
    static const QRegularExpression number(QStringLiteral("[-+−–]?\\s?\\d+(?:[.,]\\d+)?"));
    const QRegularExpressionMatch match = number.match(toText(value));
    if (!match.hasMatch())
        return std::nullopt;
    double parsed = 0;
    if (!tryParseNumber(match.captured().remove(u' '), &parsed))
        return std::nullopt;
    return parsed;
}

// Sorts in one of three ways: by value when every item is a number or reads as one, by the first
// number in each text when every item has one, and by SortOrder otherwise. The items are moved
// into the result.
std::vector<Value> sortNatural(std::vector<Value> items)
{
    const bool allNumeric = std::all_of(items.begin(), items.end(), [](const Value& v) {
        double ignored = 0;
        return v.isNumber() || (v.isText() && tryParseNumber(v.text(), &ignored));
    });
    // Keys are taken once; the sort moves positions.
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    if (allNumeric) {
        std::vector<double> keys(items.size());
        for (size_t i = 0; i < items.size(); ++i)
            tryToNumber(items[i], &keys[i]);
        // NaN after every number, so that the order stays a strict weak one.
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            if (std::isnan(keys[x]) || std::isnan(keys[y]))
                return !std::isnan(keys[x]) && std::isnan(keys[y]);
            return keys[x] < keys[y];
        });
    } else {
        std::vector<std::optional<double>> leading(items.size());
        bool everyHasOne = true;
        for (size_t i = 0; i < items.size(); ++i) {
            leading[i] = leadingNumber(items[i]);
            everyHasOne = everyHasOne && leading[i].has_value();
        }
        if (everyHasOne) {
            std::vector<QString> texts(items.size());
            for (size_t i = 0; i < items.size(); ++i)
                texts[i] = toText(items[i]);
            // "5 б" comes before "12 а" because 5 < 12. Texts with the same number are ordered by
            // their characters, which does distinguish case, and wholly equal ones keep their
            // places.
            std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
                if (*leading[x] != *leading[y])
                    return *leading[x] < *leading[y];
                return texts[x] < texts[y];
            });
        } else {
            // compareForSort pairwise is no strict weak order; the sort order
            // places every item once.
            std::vector<SortOrder::Column> columns(1);
            // Copied, not moved: the loop at the end still takes the values out of items.
            columns[0].keys = items;
            order = SortOrder::positions(columns, items.size());
        }
    }
    std::vector<Value> sorted;
    sorted.reserve(items.size());
    // Each position occurs once in order, so no item is moved from twice.
    for (size_t i : order)
        sorted.push_back(std::move(items[i]));
    return sorted;
}

} // namespace Script::ValueOps
