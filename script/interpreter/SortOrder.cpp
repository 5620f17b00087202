#include "script/interpreter/SortOrder.h"

#include "script/interpreter/ValueOps.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace Script::SortOrder {

namespace {

enum Rank : quint8 { Number, Text, Date, Bool, Other, Nothing };

// One key placed in the total order: its rank, then a number (a day for a
// date) or a text's collation key.
struct Placed {
    Rank rank = Other;
    bool nan = false;
    double number = 0;
    int text = -1;
};

struct Prepared {
    std::vector<Placed> keys;
    std::vector<QCollatorSortKey> texts;
    bool descending = false;
};

Prepared prepare(const Column& column, size_t count)
{
    Prepared out;
    out.descending = column.descending;
    const bool numbersPresent =
        std::any_of(column.keys.begin(), column.keys.end(), [](const Value& v) { return v.isNumber(); });
    out.keys.resize(count);
    for (size_t i = 0; i < count && i < column.keys.size(); ++i) {
        const Value& v = column.keys[i];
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
            } else {
                p.rank = Text;
                p.text = int(out.texts.size());
                out.texts.push_back(ValueOps::textSortKey(v.text()));
            }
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
    return out;
}

int compare(const Prepared& column, size_t x, size_t y)
{
    const Placed& a = column.keys[x];
    const Placed& b = column.keys[y];
    if (a.rank == Nothing || b.rank == Nothing)
        return int(a.rank == Nothing) - int(b.rank == Nothing);
    int c = 0;
    if (a.rank != b.rank)
        c = a.rank < b.rank ? -1 : 1;
    else if (a.rank == Number)
        c = a.nan != b.nan ? (a.nan ? 1 : -1) : a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
    else if (a.rank == Date)
        c = a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
    else if (a.rank == Text)
        c = column.texts[size_t(a.text)].compare(column.texts[size_t(b.text)]);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    return column.descending ? -c : c;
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

    // The commonest case, one column of plain numbers, compares doubles only.
    if (prepared.size() == 1) {
        const Prepared& only = prepared.front();
        const bool plain = std::all_of(only.keys.begin(), only.keys.end(),
                                       [](const Placed& p) { return p.rank == Number && !p.nan; });
        if (plain) {
            const auto& keys = only.keys;
            if (only.descending)
                std::stable_sort(order.begin(), order.end(),
                                 [&](size_t x, size_t y) { return keys[y].number < keys[x].number; });
            else
                std::stable_sort(order.begin(), order.end(),
                                 [&](size_t x, size_t y) { return keys[x].number < keys[y].number; });
            return order;
        }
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
