#pragma once

#include "script/interpreter/Value.h"

#include <memory>
#include <vector>

namespace Script {

// Lists and records are freed by reference counting, which never frees a
// container that a store made reachable from itself (л[1] = л). The
// interpreter notes every container a list or record was stored into, and
// at its end frees the cycles among them that nothing outside holds any
// more: a cycle that is still reachable, from the run's result say, stays.
class CycleCollector
{
public:
    // A container a list or record was just stored into.
    void note(const Value& target);
    // Empties every container that only other containers of cycles hold.
    // Only containers of `owner` are touched (a branch frees its own);
    // AnyOwner frees whatever the main interpreter may.
    void collect(int owner);

    static constexpr int AnyOwner = -2;

private:
    std::vector<std::weak_ptr<ListData>> m_lists;
    std::vector<std::weak_ptr<RecordData>> m_records;
    size_t m_pruneAt = 1024;
};

} // namespace Script
