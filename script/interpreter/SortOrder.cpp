#include "script/interpreter/SortOrder.h"

#include "script/interpreter/ValueOps.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>

namespace Script::SortOrder {

namespace {

enum Rank : quint8 { Number, Text, Date, Bool, Other, Nothing };

// A text's collation key in the column's key buffer, with its first sixteen
// bytes read as two big-endian numbers: most pairs of keys differ there, and
// comparing numbers costs far less than comparing runs of bytes. Keys hold
// no zero byte, so the zeros that pad a short key order it before every
// longer key that starts with it, as a byte-wise comparison does.
struct TextKey {
    quint64 head = 0;
    quint64 next = 0;
    quint32 offset = 0;
    quint32 size = 0;
};

constexpr size_t HeadBytes = 16;

// One key placed in the total order: its rank, then a number (a day for a
// date) or a text's collation key.
struct Placed {
    Rank rank = Other;
    bool nan = false;
    double number = 0;
    TextKey text;
    const Value* value = nullptr; // a text compared by the collator, without keys
};

struct Prepared {
    std::vector<Placed> keys;
    std::string bytes;  // the texts' collation keys, one after another
    bool byKeys = true; // false: this thread has no collation keys
    bool descending = false;
};

// Eight bytes of a key from `from` on as a big-endian number, zeros past its end.
quint64 wordOf(const char* bytes, size_t size, size_t from)
{
    if (from + 8 <= size)
        return qFromBigEndian<quint64>(bytes + from);
    quint64 word = 0;
    for (size_t i = from; i < from + 8; ++i)
        word = (word << 8) | (i < size ? quint64(quint8(bytes[i])) : 0);
    return word;
}

int compareTexts(const std::string& bytes, const TextKey& a, const TextKey& b)
{
    if (a.head != b.head)
        return a.head < b.head ? -1 : 1;
    if (a.next != b.next)
        return a.next < b.next ? -1 : 1;
    // Equal heads and one key ended inside them: the padding met the other
    // key's bytes, none of which is zero, so both ended at the same place.
    if (a.size < HeadBytes || b.size < HeadBytes)
        return 0;
    const size_t common = std::min(a.size, b.size) - HeadBytes;
    if (const int c =
            std::memcmp(bytes.data() + a.offset + HeadBytes, bytes.data() + b.offset + HeadBytes, common))
        return c;
    return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
}

// Makes the key of a text at the end of `out.bytes`; false when this thread
// has no collation keys.
bool placeText(const Value& v, Prepared& out, Placed& p)
{
    const size_t offset = out.bytes.size();
    if (!ValueOps::appendTextSortKey(v.text(), out.bytes))
        return false;
    p.text.offset = quint32(offset);
    p.text.size = quint32(out.bytes.size() - offset);
    p.text.head = wordOf(out.bytes.data() + offset, p.text.size, 0);
    p.text.next = wordOf(out.bytes.data() + offset, p.text.size, 8);
    return true;
}

Prepared prepare(const Column& column, size_t count)
{
    Prepared out;
    out.descending = column.descending;
    const std::vector<Value>& values = column.values();
    const bool numbersPresent =
        std::any_of(values.begin(), values.end(), [](const Value& v) { return v.isNumber(); });
    out.keys.resize(count);
    const Value* previousText = nullptr;
    for (size_t i = 0; i < count && i < values.size(); ++i) {
        const Value& v = values[i];
        Placed& p = out.keys[i];
        switch (v.type()) {
        case Value::Nothing:
            p.rank = Nothing;
            break;
        case Value::Number:
            p.rank = Number;
            p.number = v.number();
            break;
        case Value::Text:
            if (numbersPresent && ValueOps::tryParseNumber(v.text(), &p.number)) {
                p.rank = Number;
                break;
            }
            p.rank = Text;
            p.value = &v;
            // A text shared with the text before it has that one's key.
            if (previousText && previousText->text().constData() == v.text().constData()
                && previousText->text().size() == v.text().size()) {
                p.text = out.keys[size_t(previousText - values.data())].text;
            } else if (out.byKeys) {
                out.byKeys = placeText(v, out, p);
            }
            previousText = &v;
            break;
        case Value::Date:
            p.rank = Date;
            p.number = double(v.date().toJulianDay());
            break;
        case Value::Bool:
            p.rank = Bool;
            break;
        default:
            p.rank = Other;
            break;
        }
        if (p.rank == Number && std::isnan(p.number)) {
            p.nan = true;
            p.number = 0;
        }
    }
    // The keys must fit the 32-bit offsets; past that (gigabytes of keys),
    // the collator compares the texts.
    if (out.bytes.size() > std::numeric_limits<quint32>::max())
        out.byKeys = false;
    return out;
}

int compare(const Prepared& column, size_t x, size_t y)
{
    const Placed& a = column.keys[x];
    const Placed& b = column.keys[y];
    if (a.rank == Nothing || b.rank == Nothing)
        return int(a.rank == Nothing) - int(b.rank == Nothing);
    int c = 0;
    if (a.rank != b.rank) {
        c = a.rank < b.rank ? -1 : 1;
    } else if (a.rank == Number) {
        c = a.nan != b.nan ? (a.nan ? 1 : -1) : a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
    } else if (a.rank == Date) {
        c = a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
    } else if (a.rank == Text) {
        if (column.byKeys) {
            c = compareTexts(column.bytes, a.text, b.text);
        } else {
            QString ignored;
            ValueOps::tryCompare(*a.value, *b.value, &c, &ignored);
        }
    }
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    return column.descending ? -c : c;
}

// One column of texts, perhaps with НИЩО among them, by their keys alone:
// the commonest sort of texts, done without a lookup per comparison.
bool sortTexts(const Prepared& column, std::vector<size_t>& order)
{
    if (!column.byKeys)
        return false;
    struct Entry {
        TextKey key;
        size_t position;
    };
    std::vector<Entry> texts;
    std::vector<size_t> nothing;
    texts.reserve(column.keys.size());
    for (size_t i = 0; i < column.keys.size(); ++i) {
        const Placed& p = column.keys[i];
        if (p.rank == Text)
            texts.push_back({p.text, i});
        else if (p.rank == Nothing)
            nothing.push_back(i);
        else
            return false;
    }
    // Equal keys keep their positions' order, so an unstable sort that
    // breaks ties by position gives the stable order.
    const std::string& bytes = column.bytes;
    if (column.descending)
        std::sort(texts.begin(), texts.end(), [&](const Entry& x, const Entry& y) {
            const int c = compareTexts(bytes, y.key, x.key);
            return c != 0 ? c < 0 : x.position < y.position;
        });
    else
        std::sort(texts.begin(), texts.end(), [&](const Entry& x, const Entry& y) {
            const int c = compareTexts(bytes, x.key, y.key);
            return c != 0 ? c < 0 : x.position < y.position;
        });
    // НИЩО last in both directions, in the order it came.
    order.clear();
    for (const Entry& e : texts)
        order.push_back(e.position);
    order.insert(order.end(), nothing.begin(), nothing.end());
    return true;
}

} // namespace

std::vector<size_t> positions(const std::vector<Column>& columns, size_t count)
{
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    if (columns.empty() || count < 2)
        return order;
    std::vector<Prepared> prepared;
    prepared.reserve(columns.size());
    for (const Column& column : columns)
        prepared.push_back(prepare(column, count));

    if (prepared.size() == 1) {
        const Prepared& only = prepared.front();
        // The commonest case, one column of plain numbers, compares doubles only.
        const bool plain = std::all_of(only.keys.begin(), only.keys.end(),
                                       [](const Placed& p) { return p.rank == Number && !p.nan; });
        if (plain) {
            // Each number beside its position, so that the sort reads them
            // where it moves them.
            std::vector<std::pair<double, size_t>> numbers(count);
            for (size_t i = 0; i < count; ++i)
                numbers[i] = {only.keys[i].number, i};
            if (only.descending)
                std::stable_sort(numbers.begin(), numbers.end(),
                                 [](const auto& x, const auto& y) { return y.first < x.first; });
            else
                std::stable_sort(numbers.begin(), numbers.end(),
                                 [](const auto& x, const auto& y) { return x.first < y.first; });
            for (size_t i = 0; i < count; ++i)
                order[i] = numbers[i].second;
            return order;
        }
        if (sortTexts(only, order))
            return order;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        for (const Prepared& column : prepared) {
            const int c = compare(column, x, y);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
    return order;
}

} // namespace Script::SortOrder
