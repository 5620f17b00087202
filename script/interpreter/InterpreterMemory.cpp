// The memory bound of a run. Lists, records and texts are freed by reference
// counting, so what a run keeps is what its variables reach: the bytes made
// are only summed until they could pass the bound, and then the reachable
// values are measured, which costs time in proportion to what is kept and
// happens once per eighth of the bound made.
#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/TreeWalker.h"
#include "script/interpreter/compact/CallStack.h"

#include <unordered_set>

namespace Script {

using namespace InterpreterMessages;

namespace {

class MemoryWalk
{
public:
    void add(const Value& value)
    {
        if (value.isText() || value.isList() || value.isRecord())
            m_pending.push_back(&value);
    }

    // For a value that lives only as long as the call.
    void measureNow(const Value& value) { measure(value); }

    qint64 finish()
    {
        while (!m_pending.empty()) {
            const Value* value = m_pending.back();
            m_pending.pop_back();
            measure(*value);
        }
        return m_bytes;
    }

private:
    void measure(const Value& value)
    {
        switch (value.type()) {
        case Value::Text:
            if (value.text().isEmpty() || !m_seen.insert(value.text().constData()).second)
                return;
            m_bytes += qint64(value.text().capacity()) * 2 + 16;
            return;
        case Value::List: {
            const ListData* list = value.list().get();
            if (!m_seen.insert(list).second)
                return;
            m_bytes += qint64(sizeof(ListData) + list->items.capacity() * sizeof(Value));
            for (const Value& item : list->items)
                add(item);
            return;
        }
        case Value::Record: {
            const RecordData* record = value.record().get();
            if (!m_seen.insert(record).second)
                return;
            m_bytes += qint64(sizeof(RecordData) + record->values.capacity() * sizeof(Value)
                              + record->keys.size() * (sizeof(QString) + 16));
            for (const QString& key : record->keys)
                m_bytes += key.size() * 2;
            for (const Value& field : record->values)
                add(field);
            return;
        }
        default:
            return;
        }
    }

    std::unordered_set<const void*> m_seen;
    std::vector<const Value*> m_pending;
    qint64 m_bytes = 0;
};

} // namespace

qint64 TreeWalker::liveBytes() const
{
    MemoryWalk walk;
    for (const TreeWalker* at = this; at; at = at->m_parent) {
        at->m_stack.forEachValue([&walk](const Value& value) { walk.add(value); });
        if (at->m_calls)
            at->m_calls->forEachVariable([&walk](const Value& value) { walk.add(value); });
        for (const RowFrame& row : at->m_rows) {
            if (row.row)
                walk.measureNow(Value(row.row));
        }
    }
    for (const Slot& slot : *m_globalSlots)
        walk.add(slot.current());
    // Read only: branch threads measure at the same time, and a non-const
    // walk would detach the shared table on each of them.
    for (const Value& preset : std::as_const(m_shared->presets))
        walk.add(preset);
    return walk.finish();
}

void TreeWalker::chargeMemorySlow(const Node& at, qint64 bytes) const
{
    const qint64 most = m_shared->limits.memory;
    m_made += bytes;
    if (m_made < most / 8 && m_lastLive + m_made <= most)
        return;
    const qint64 live = liveBytes();
    m_measureTrace = m_measureTrace * 1000003 + quint64(steps()) + 1;
    m_lastLive = live;
    m_made = 0;
    if (live + bytes > most)
        throw limitError(at, memoryExceeded.arg(most >> 20));
}

} // namespace Script
