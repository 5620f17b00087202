#pragma once

#include "script/interpreter/TreeWalker.h"

namespace Script {

// A ЗА ВСЕКИ loop walking a list where it lies (TreeWalker::walkList), kept
// in TreeWalker::m_walks while it runs so that a change to the list first
// copies it for the loop.
struct TreeWalker::ListWalk {
    // Held while its items are walked in place; null once copied.
    std::shared_ptr<ListData> list;
    std::vector<Value> copy;
    const std::vector<Value>* items = nullptr;
    size_t position = 0;
    // A list of the caller's, walked by a branch: it outlives the branch's
    // variables.
    bool frozen = false;
    // The loop variable: a slot of the loop's frame, or a global by number
    // (the globals may grow while the loop runs).
    Slot* local = nullptr;
    int global = -1;

    Slot& slot(const TreeWalker& in) const { return local ? *local : in.globalSlot(global); }
};

} // namespace Script
