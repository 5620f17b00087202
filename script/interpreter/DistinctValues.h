#pragma once

#include "script/interpreter/Value.h"

#include <cstdint>
#include <vector>

namespace Script {

// The values of a sequence without repeats: a value is kept when it is equal
// (ValueOps::areEqual without patterns) to none kept before it. Equality
// within a tolerance is not transitive, so the kept values are not grouped by
// one key; instead every value is filed under a key, and a new value is
// compared exactly with the kept values under the few keys an equal value
// could have: numbers and numeric texts by magnitude band and position in
// it, other texts by their folded form, containers by their shape. Each value
// costs a handful of comparisons, not one for every value kept.
class DistinctValues
{
public:
    // Keeps `value` when it equals none kept so far; true when kept.
    bool add(const Value& value);
    std::vector<Value> take() { return std::move(m_kept); }

private:
    // The keys an equal value may have been filed under; the first one is
    // this value's own.
    void keysOf(const Value& value, std::vector<std::uint64_t>& out) const;

    static constexpr std::uint32_t None = ~0u;
    // The slot of `key` in m_slots: where it is, or the empty slot it would take.
    std::size_t slotOf(std::uint64_t key) const;
    void grow();

    std::vector<Value> m_kept;
    // The last value filed under each key, in an open table (linear probing,
    // a power of two long, at most half full: one cache line per lookup);
    // m_earlier[i] is the value filed under the same key before value i (None
    // at the first), so a key's values are a chain through kept positions and
    // cost no list of their own.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t last = None;
    };
    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
    std::vector<std::uint32_t> m_earlier;
    std::vector<std::uint64_t> m_keys;
};

} // namespace Script
