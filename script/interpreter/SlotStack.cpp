/*
 * Supplies slots when the current block lacks room, moving on to the next one, so the slots of one
 * push lie together and the cells left over wait until pops return to their block.
 */
#include "script/interpreter/SlotStack.h"

#include <algorithm>

namespace Script {

namespace {

constexpr int BlockSize = 4096;

} // namespace

Slot* SlotStack::pushToNextBlock(int count)
{
    if (m_blocks.empty()) {
        m_blocks.push_back({std::make_unique<Slot[]>(BlockSize), BlockSize, 0});
    } else {
        // The blocks after the current one are all unused.
        ++m_current;
        // A push of 5000 replaces an unused 4096-slot block here; no frame points into it.
        if (size_t(m_current) == m_blocks.size() || m_blocks[size_t(m_current)].size < count) {
            const int size = std::max(count, BlockSize);
            Block fresh{std::make_unique<Slot[]>(size_t(size)), size, 0};
            if (size_t(m_current) == m_blocks.size())
                m_blocks.push_back(std::move(fresh));
            else
                m_blocks[size_t(m_current)] = std::move(fresh);
        }
    }
    Block& block = m_blocks[size_t(m_current)];
    Slot* base = block.cells.get() + block.used;
    block.used += count;
    return base;
}

} // namespace Script
