#pragma once

#include "script/interpreter/Value.h"

#include <vector>

// The order of ПОДРЕДИ and of ВЗЕМИ … ПОДРЕДИ ПО: НИЩО last in both
// directions, then numbers, texts (by the collator), dates, yes/no values and
// other values, as ValueOps::compareForSort orders pairs. compareForSort
// alone is no strict weak order (numeric texts compare as numbers with
// numbers but as texts with texts, numbers compare with a tolerance, NaN
// with nothing), and a sort given such a comparator may crash; here every
// key is placed once in a total order, so the sort is always well defined:
// when a key column holds a number, its numeric texts sort as numbers, and
// NaN comes after every other number.
namespace Script::SortOrder {

struct Column {
    std::vector<Value> keys; // one per position
    bool descending = false;
    // When set, the keys are read from here instead of `keys`, which spares
    // copying a list whose items are the keys themselves.
    const std::vector<Value>* borrowed = nullptr;

    const std::vector<Value>& values() const { return borrowed ? *borrowed : keys; }
};

// The positions 0 … count−1 in stable order: by the first column whose keys
// differ, then the next.
std::vector<size_t> positions(const std::vector<Column>& columns, size_t count);

} // namespace Script::SortOrder
