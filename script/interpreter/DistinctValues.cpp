#include "script/interpreter/DistinctValues.h"

#include "script/interpreter/NumberRules.h"
#include "script/interpreter/ValueOps.h"

#include <QHashFunctions>

#include <cmath>

namespace Script {

namespace {

std::uint64_t mix(std::uint64_t a, std::uint64_t b)
{
    // The finaliser of splitmix64 over the pair.
    std::uint64_t x = a * 0x9E3779B97F4A7C15ull + b + 0x632BE59BD9B4E019ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

enum Tag : std::uint64_t {
    NothingTag = 1,
    BoolTag,
    NumberTag,
    TextTag,
    DateTag,
    KeywordTag,
    ListTag,
    RecordTag,
    OddTag
};

QString folded(const QString& text)
{
    return text.trimmed().toUpper();
}

// A number's band is the binary exponent of max(|x|, 1); within a band the
// key is the number's position in steps of eight times the equality's
// tolerance at the top of the band. Two equal numbers are at most one band
// apart and, in the band of either, less than one step apart.
double bandStep(int band)
{
    return std::ldexp(8 * NumberRules::tolerance, band);
}

int bandOf(double x)
{
    return std::ilogb(std::max(std::fabs(x), 1.0));
}

std::uint64_t numberKey(int band, double position)
{
    return mix(mix(NumberTag, std::uint64_t(band)), std::uint64_t(std::int64_t(position)));
}

// A summary of a value that equal values share: numbers and numeric texts
// are alike (their equality has a tolerance), other texts by folded form,
// containers by their size and, near the top, their items.
std::uint64_t shape(const Value& value, int depth)
{
    switch (value.type()) {
    case Value::Nothing:
        return NothingTag;
    case Value::Bool:
        return mix(BoolTag, value.boolean());
    case Value::Number:
        return NumberTag;
    case Value::Text: {
        double parsed = 0;
        if (ValueOps::tryParseNumber(value.text(), &parsed))
            return NumberTag;
        return mix(TextTag, qHash(folded(value.text())));
    }
    case Value::Date:
        return mix(DateTag, std::uint64_t(value.date().toJulianDay()));
    case Value::Keyword:
        return mix(KeywordTag, qHash(value.keyword().word));
    case Value::List: {
        const auto& items = value.list()->items;
        std::uint64_t h = mix(ListTag, items.size());
        if (depth < 2) {
            for (const Value& item : items)
                h = mix(h, shape(item, depth + 1));
        }
        return h;
    }
    case Value::Record: {
        const RecordData& record = *value.record();
        // Field order does not matter to equality: the fields are summed.
        std::uint64_t sum = 0;
        for (qsizetype i = 0; i < record.keys.size(); ++i) {
            const std::uint64_t field = qHash(record.keys.at(i));
            sum += depth < 2 && size_t(i) < record.values.size()
                ? mix(field, shape(record.values[size_t(i)], depth + 1))
                : mix(field, 0);
        }
        return mix(mix(RecordTag, std::uint64_t(record.keys.size())), sum);
    }
    }
    return OddTag;
}

} // namespace

void DistinctValues::keysOf(const Value& value, std::vector<std::uint64_t>& out) const
{
    out.clear();
    double x = 0;
    const bool numeric = value.isNumber() ? (x = value.number(), true)
        : value.isText()                  ? ValueOps::tryParseNumber(value.text(), &x)
                                          : false;
    if (!numeric) {
        out.push_back(shape(value, 0));
        return;
    }
    if (!std::isfinite(x)) {
        out.push_back(mix(NumberTag, OddTag));
        return;
    }
    // An equal value lies within `reach` of x (with room for rounding), so
    // only the bands and positions that interval touches can hold one:
    // mostly x's own key alone, two or three near a cell's or band's edge.
    const double reach = 2 * NumberRules::tolerance * std::max(std::fabs(x), 1.0);
    const int own = bandOf(x);
    out.push_back(numberKey(own, std::floor(x / bandStep(own))));
    const int lowest = bandOf(std::fabs(x) - reach);
    const int highest = bandOf(std::fabs(x) + reach);
    for (int band = lowest; band <= highest; ++band) {
        const double step = bandStep(band);
        const double first = std::floor((x - reach) / step);
        const double last = std::floor((x + reach) / step);
        for (double at = first; at <= last; ++at) {
            const std::uint64_t key = numberKey(band, at);
            if (key != out.front())
                out.push_back(key);
        }
    }
}

std::size_t DistinctValues::slotOf(std::uint64_t key) const
{
    // The keys are mixed already: their low bits spread well.
    const std::size_t mask = m_slots.size() - 1;
    std::size_t at = std::size_t(key) & mask;
    while (m_slots[at].last != None && m_slots[at].key != key)
        at = (at + 1) & mask;
    return at;
}

void DistinctValues::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    for (const Slot& slot : old) {
        if (slot.last != None)
            m_slots[slotOf(slot.key)] = slot;
    }
}

bool DistinctValues::add(const Value& value)
{
    if (2 * (m_used + 1) > m_slots.size())
        grow();
    keysOf(value, m_keys);
    for (const std::uint64_t key : m_keys) {
        for (std::uint32_t at = m_slots[slotOf(key)].last; at != None; at = m_earlier[at]) {
            if (ValueOps::areEqual(value, m_kept[at], false))
                return false;
        }
    }
    const auto index = std::uint32_t(m_kept.size());
    Slot& slot = m_slots[slotOf(m_keys.front())];
    if (slot.last == None) {
        slot.key = m_keys.front();
        ++m_used;
    }
    m_earlier.push_back(slot.last);
    slot.last = index;
    m_kept.push_back(value);
    return true;
}

} // namespace Script
