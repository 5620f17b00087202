// The built-ins with rules of their own: ФОРМАТ, МИН and МАКС, ПОДРЕДИ, ЧАСТ.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/SortOrder.h"
#include "script/interpreter/ValueOps.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace Script {

using namespace InterpreterMessages;

namespace {

// A number pattern of ФОРМАТ taken apart.
struct NumberPattern {
    // Text outside the digit marks is kept as written: in `#0,00 лв` the prefix is empty and the
    // suffix is ` лв`.
    QString prefix;
    QString suffix;
    // Only the count of `0` marks matters here: it is the least number of integer digits, and `#`
    // marks add nothing to it.
    QString integerMask;
    // The length is the most decimals shown and the count of `0` marks the fewest, so `0#` shows
    // one or two.
    QString fractionMask;
    bool grouping = false;
    bool percent = false;
};

bool isDigitMark(QChar c)
{
    return c == u'0' || c == u'#';
}

// Finds the outermost digit marks first, then checks what lies between them. Returns false when
// there is no mark or when a foreign character stands among them; `out` may then be partly filled
// and must not be used.
bool readPattern(const QString& pattern, NumberPattern* out)
{
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (isDigitMark(pattern.at(i))) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return false;
    bool fraction = false;
    for (qsizetype i = first; i <= last; ++i) {
        const QChar c = pattern.at(i);
        if (isDigitMark(c)) {
            (fraction ? out->fractionMask : out->integerMask).append(c);
        } else if (c == u',' && !fraction) {
            // The comma is the decimal sign. Once it is seen, a second comma or a space between
            // the marks falls through to the rejection below.
            fraction = true;
        } else if ((c == u' ' || c == QChar(0x00A0)) && !fraction) {
            out->grouping = true;
        } else {
            return false;
        }
    }
    out->prefix = pattern.left(first);
    out->suffix = pattern.mid(last + 1);
    out->percent = pattern.contains(u'%');
    return true;
}

// Rounds to the longest fraction allowed, then trims and pads the digits as text. With `# ##0,0#`
// the number 1234.5 becomes `1234.50`, loses one zero and is written as `1 234,5`. `x` must be
// finite, also after the scaling by 100.
QString formatWithPattern(double x, const NumberPattern& p)
{
    if (p.percent)
        x *= 100;
    const int decimals = int(p.fractionMask.size());
    const qsizetype zeros = p.fractionMask.count(u'0');
    const qsizetype width = p.integerMask.count(u'0');
    const double magnitude = ValueOps::round(std::fabs(x), decimals);
    // A negative number that rounds to zero shows no minus.
    const bool minus = x < 0 && magnitude != 0;

    // The digits in fixed notation, written without an intermediate text;
    // on the stack unless the pattern asks for very many decimals.
    std::array<char, 512> onStack;
    std::vector<char> onHeap;
    // The largest double has 309 integer digits, so 340 leaves space for them and the point beside
    // the decimals. That is why the result of `to_chars` needs no error check. The stack buffer
    // suffices up to 172 decimals.
    const size_t room = size_t(decimals) + 340;
    char* fixed = onStack.data();
    if (room > onStack.size()) {
        onHeap.resize(room);
        fixed = onHeap.data();
    }
    const auto written = std::to_chars(fixed, fixed + room, magnitude, std::chars_format::fixed, decimals);
    const std::string_view digits(fixed, size_t(written.ptr - fixed));
    const size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    std::string_view part = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    // Drops zeros beyond the required decimals only: under `0,0##` the number 2 gives `000` and
    // keeps `0`, while 2.5 gives `500` and keeps `5`.
    while (qsizetype(part.size()) > zeros && part.back() == '0')
        part.remove_suffix(1);
    // Without a `0` mark in the integer part a lone zero is not shown, so 0.5 under `#,##` gives
    // `,5`.
    if (whole == "0" && width == 0)
        whole = std::string_view();
    const qsizetype padding = std::max<qsizetype>(0, width - qsizetype(whole.size()));
    const qsizetype wholeLength = padding + qsizetype(whole.size());

    QString out;
    out.reserve(p.prefix.size() + p.suffix.size() + wholeLength * 4 / 3 + qsizetype(part.size()) + 3);
    out.append(p.prefix);
    if (minus)
        out.append(u'-');
    for (qsizetype i = 0; i < wholeLength; ++i) {
        // A space goes in when the digits still to be written divide by three: with seven digits,
        // before the second and the fifth. Padding zeros are grouped as well.
        if (p.grouping && i > 0 && (wholeLength - i) % 3 == 0)
            out.append(u' ');
        out.append(i < padding ? u'0' : QChar(char16_t(whole[size_t(i - padding)])));
    }
    if (!part.empty()) {
        out.append(u',');
        for (char c : part)
            out.append(QChar(char16_t(c)));
    }
    out.append(p.suffix);
    return out;
}

// The last pattern read on this thread: a loop formats many numbers with
// one pattern.
const NumberPattern* cachedPattern(const QString& pattern)
{
    thread_local QString lastText;
    thread_local NumberPattern last;
    thread_local bool valid = false;
    // A pattern that failed is parsed again each time. The returned pointer refers to this
    // thread's copy, which the next different pattern overwrites, so callers use it at once.
    if (!valid || pattern != lastText) {
        NumberPattern parsed;
        valid = readPattern(pattern, &parsed);
        lastText = pattern;
        last = std::move(parsed);
    }
    return valid ? &last : nullptr;
}

} // namespace

Value TreeWalker::format(const CallExpr& call, const Value& value, const QString& pattern) const
{
    if (value.isDate()) {
        QString latin = pattern;
        // Turns the Cyrillic letters д, М and г into the ones Qt expects: `дд.ММ.гггг` becomes
        // `dd.MM.yyyy`.
        latin.replace(QChar(0x0434), u'd').replace(QChar(0x041C), u'M').replace(QChar(0x0433), u'y');
        static const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
        return bulgarian.toString(value.date(), latin);
    }
    double x = 0;
    if (!ValueOps::tryToNumber(value, &x))
        throw runtimeError(call, formatNeedsNumber.arg(ValueOps::typeName(value)));
    const NumberPattern* parsed = cachedPattern(pattern);
    if (!parsed)
        throw runtimeError(call, formatPattern.arg(pattern));
    // A percent pattern scales by 100, which can leave the finite range.
    if (parsed->percent && !std::isfinite(x * 100))
        notFinite(x * 100, call);
    return formatWithPattern(x, *parsed);
}

// A single list argument stands for its items. Nothing values are skipped, and if no other value
// remains the result is nothing.
Value TreeWalker::minMax(const CallExpr& call, const std::vector<Value>& args, bool largest) const
{
    const std::vector<Value>& candidates =
        args.size() == 1 && args[0].isList() ? args[0].list()->items : args;
    const Value* best = nullptr;
    for (const Value& candidate : candidates) {
        if (candidate.isNothing())
            continue;
        if (!best) {
            best = &candidate;
            continue;
        }
        int order = 0;
        QString reason;
        if (!ValueOps::tryCompare(candidate, *best, &order, &reason))
            throw runtimeError(call, minMaxCompare.arg(call.name, reason));
        // The comparison is strict, so among equals the first one stays.
        if (largest ? order > 0 : order < 0)
            best = &candidate;
    }
    return best ? *best : Value();
}

Value TreeWalker::sortList(const CallExpr& call, const std::vector<Value>& args) const
{
    const ListData& source = argumentList(call, args, 0);
    bool descending = false;
    bool byField = false;
    QString field;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i].isKeyword()) {
            // Any other keyword sets ascending order, and a later argument overrides an earlier
            // one of its sort.
            descending = args[i].keyword().word == u"НАДОЛУ";
        } else {
            byField = true;
            field = limitedText(args[i], call);
        }
    }
    SortOrder::Column column;
    column.descending = descending;
    if (byField) {
        // The keys run parallel to the items, because the positions returned below index both. One
        // item that is no record, or lacks the field, fails the whole sort.
        column.keys.reserve(source.items.size());
        for (const Value& item : source.items) {
            if (!item.isRecord())
                throw runtimeError(call, sortNeedsTable.arg(field));
            const Value* key = item.record()->find(field);
            if (!key)
                throw runtimeError(call, sortFieldMissing.arg(field));
            column.keys.push_back(*key);
        }
    } else {
        column.borrowed = &source.items;
    }
    std::vector<SortOrder::Column> columns;
    columns.push_back(std::move(column));
    const std::vector<size_t> order = SortOrder::positions(columns, source.items.size());
    // The result is a new list filled in sorted order; the source keeps its own order.
    auto list = makeList(m_branchId);
    list->isTable = source.isTable;
    list->columns = source.columns;
    list->items.reserve(order.size());
    for (size_t i : order)
        list->items.push_back(source.items[i]);
    return list;
}

// Positions start at 1 and both ends are included. Negative ones count from the end: with five
// items, −2 becomes 4 and −1 becomes 5.
Value TreeWalker::slice(const CallExpr& call, const std::vector<Value>& args) const
{
    const Value& value = args[0];
    if (!value.isText() && !value.isList())
        throw runtimeError(call, sliceNeedsListOrText.arg(ValueOps::typeName(value)));
    const qint64 n = value.isText() ? qint64(value.text().size()) : qint64(value.list()->items.size());
    qint64 from = argumentInt(call, args, 1, theStart);
    qint64 to = args.size() > 2 ? argumentInt(call, args, 2, theEnd) : n;
    if (from < 0)
        from += n + 1;
    if (to < 0)
        to += n + 1;
    // Clamping lets positions outside the value shorten the result instead of failing. An empty
    // value gives first 1 and last 0, which both branches below treat as empty.
    const qint64 first = std::max<qint64>(from, 1);
    const qint64 last = std::min<qint64>(to, n);
    if (value.isText())
        return last < first ? QString() : value.text().mid(first - 1, last - first + 1);
    const ListData& source = *value.list();
    auto list = makeList(m_branchId);
    list->isTable = source.isTable;
    list->columns = source.columns;
    // The guard keeps the iterators from forming a reversed range. An empty slice of a table is
    // still a table with its columns.
    if (last >= first)
        list->items.assign(source.items.begin() + (first - 1), source.items.begin() + last);
    return list;
}

} // namespace Script
