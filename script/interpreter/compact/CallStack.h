#pragma once

#include "script/interpreter/ListWalk.h"
#include "script/interpreter/TreeWalker.h"

#include <memory>
#include <vector>

namespace Script::Compact {

struct CompactBody;
struct Ins;

// One loop of a running body.
struct LoopState {
    enum Kind : quint8 { Range, Walk, Items, While };
    Kind kind = While;
    bool started = false;
    // Range.
    double k = 0;
    double count = 0;
    double from = 0;
    double step = 1;
    // Walk: the list walked where it lies. Items: the values walked.
    TreeWalker::ListWalk walk;
    std::vector<Value> items;
    size_t position = 0;
};

// What one activation of compact code holds: the body that runs run()
// was given (the base), or a call of a compact function from compact code,
// which runs in the same loop of the runner, with no C++ call of its own.
// Records are reused, so their values stay made between calls: a call
// writes its arguments straight into the callee's variables and costs no
// allocation once the records for its depth exist.
struct CallRecord {
    static constexpr int inlineSlots = 6;
    static constexpr int inlineTemps = 8;

    // A call's frame, current while its body runs; unused by a base. The
    // function it was last made for.
    TreeWalker::Frame frame;
    const TreeWalker::Callee* callee = nullptr;
    // The frame current before the call.
    TreeWalker::Frame* saved = nullptr;
    // The variables: a call's own slots, or a base's frame's.
    Slot* vars = nullptr;
    int slotCount = 0;
    bool call = false;
    bool slotsOnStack = false;
    bool hasLoops = false;
    // A call that leave() must end: its loops or its variables on the stack.
    bool slowLeave = false;
    // Temporaries are values C++ holds for a moment, as the tree walker's
    // locals are: a memory bound does not see them.
    Value* temps = nullptr;
    int tempCount = 0;
    // The loops of the body, those begun and not ended innermost last, and
    // the frame's loop depth to give back.
    std::vector<LoopState> loops;
    std::vector<int> open;
    int loopDepth = 0;
    // Where the caller goes on once a call returns, and where the value of
    // a ВЪРНИ goes: the caller's temporary, or the frame's value when the
    // caller takes none (and for a base, whose frame is the tree walker's).
    const CompactBody* callerBody = nullptr;
    const Ins* resume = nullptr;
    Value* result = nullptr;

    Slot ownSlots[inlineSlots];
    Value inlineTempStore[inlineTemps];
    std::vector<Value> moreTemps;
    // The records beside it, in the order of the stack.
    CallRecord* below = nullptr;
    CallRecord* above = nullptr;
};

// The records of the compact code running in one interpreter, innermost
// last, in blocks that never move: frames and loops keep pointers into them.
class CallStack
{
public:
    CallRecord& top() { return *m_top; }
    const CallRecord* topOrNull() const { return m_top; }
    // The next record, made the innermost.
    CallRecord& push()
    {
        CallRecord* next = m_top ? m_top->above : m_first;
        if (!next) [[unlikely]]
            next = grow();
        m_top = next;
        return *next;
    }
    // push() when `top` is the innermost.
    CallRecord& pushAbove(CallRecord& top)
    {
        CallRecord* next = top.above;
        if (!next) [[unlikely]]
            next = grow();
        m_top = next;
        return *next;
    }
    void pop() { m_top = m_top->below; }

    // The variables of every call record in use, for a memory bound.
    template <typename F>
    void forEachVariable(F&& visit) const
    {
        for (const CallRecord* record = m_top; record; record = record->below) {
            if (!record->call || record->slotsOnStack)
                continue;
            for (int k = 0; k < record->slotCount; ++k)
                visit(record->vars[k].current());
        }
    }

private:
    static constexpr int blockSize = 32;
    CallRecord* grow()
    {
        auto block = std::make_unique<CallRecord[]>(size_t(blockSize));
        CallRecord* last = m_last;
        for (int i = 0; i < blockSize; ++i) {
            block[size_t(i)].below = last;
            if (last)
                last->above = &block[size_t(i)];
            last = &block[size_t(i)];
        }
        CallRecord* first = block.get();
        if (!m_first)
            m_first = first;
        m_last = last;
        m_blocks.push_back(std::move(block));
        return first;
    }
    std::vector<std::unique_ptr<CallRecord[]>> m_blocks;
    CallRecord* m_first = nullptr;
    CallRecord* m_last = nullptr;
    CallRecord* m_top = nullptr;
};

} // namespace Script::Compact
