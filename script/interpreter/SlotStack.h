#pragma once

#include "script/interpreter/Value.h"

#include <memory>
#include <vector>

namespace Script {

// A variable of a frame: its value and whether it was ever written.
struct Slot {
    Value value;
    bool defined = false;
};

// The variables of the running frames of one interpreter, taken and given
// back in call order. Blocks never move, so a frame keeps a plain pointer to
// its slots while deeper calls take more; a call costs no allocation once the
// blocks exist.
class SlotStack
{
public:
    // `count` fresh slots, none defined.
    Slot* push(int count)
    {
        if (m_current < int(m_blocks.size())) {
            Block& block = m_blocks[size_t(m_current)];
            if (block.size - block.used >= count) {
                Slot* base = block.cells.get() + block.used;
                block.used += count;
                return base;
            }
        }
        return pushToNextBlock(count);
    }
    // Gives back the slots of the last push, clearing them.
    void pop(Slot* base, int count)
    {
        for (int i = 0; i < count; ++i) {
            base[i].value.reset();
            base[i].defined = false;
        }
        Block& block = m_blocks[size_t(m_current)];
        block.used -= count;
        if (block.used == 0 && m_current > 0)
            --m_current;
    }

    // Every slot in use; slots given back are cleared, so all cells may be seen.
    template <typename F>
    void forEachValue(F&& visit) const
    {
        for (const Block& block : m_blocks) {
            for (int i = 0; i < block.size; ++i)
                visit(block.cells[size_t(i)].value);
        }
    }

private:
    Slot* pushToNextBlock(int count);

    struct Block {
        std::unique_ptr<Slot[]> cells;
        int size = 0;
        int used = 0;
    };
    std::vector<Block> m_blocks;
    int m_current = 0;
};

} // namespace Script
