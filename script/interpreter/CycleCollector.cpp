#include "script/interpreter/CycleCollector.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

namespace Script {

namespace {

const void* identity(const Value& v)
{
    return v.isList() ? static_cast<const void*>(v.list().get()) : static_cast<const void*>(v.record().get());
}

long strongCount(const Value& v)
{
    return v.isList() ? v.list().use_count() : v.record().use_count();
}

int ownerOf(const Value& v)
{
    return v.isList() ? v.list()->owner : v.record()->owner;
}

template <typename Each>
void forEachChild(const Value& v, Each&& each)
{
    const std::vector<Value>& children = v.isList() ? v.list()->items : v.record()->values;
    for (const Value& child : children) {
        if (child.isList() || child.isRecord())
            each(child);
    }
}

template <typename T>
void dropExpired(std::vector<std::weak_ptr<T>>& noted)
{
    noted.erase(
        std::remove_if(noted.begin(), noted.end(), [](const std::weak_ptr<T>& w) { return w.expired(); }),
        noted.end());
}

} // namespace

void CycleCollector::note(const Value& target)
{
    if (target.isList())
        m_lists.push_back(target.list());
    else if (target.isRecord())
        m_records.push_back(target.record());
    else
        return;
    // Weak references keep the memory of a freed container until dropped.
    if (m_lists.size() + m_records.size() >= m_pruneAt) {
        dropExpired(m_lists);
        dropExpired(m_records);
        m_pruneAt = std::max<size_t>(1024, 2 * (m_lists.size() + m_records.size()));
    }
}

void CycleCollector::collect(int owner)
{
    // Trial deletion: every container reachable from a noted one, with the
    // number of references it gets from the others. One that has more
    // references than that (and than the one this walk holds) is held from
    // outside; whatever such a container reaches lives, the rest is garbage.
    struct Node {
        Value handle;
        long inside = 0;
        bool alive = false;
    };
    std::unordered_map<const void*, Node> nodes;
    std::vector<Value> pending;
    for (const auto& weak : m_lists) {
        if (auto list = weak.lock())
            pending.emplace_back(std::move(list));
    }
    for (const auto& weak : m_records) {
        if (auto record = weak.lock())
            pending.emplace_back(std::move(record));
    }
    m_lists.clear();
    m_records.clear();
    while (!pending.empty()) {
        Value v = std::move(pending.back());
        pending.pop_back();
        const void* key = identity(v);
        if (nodes.count(key))
            continue;
        forEachChild(v, [&](const Value& child) {
            if (!nodes.count(identity(child)))
                pending.push_back(child);
        });
        nodes.emplace(key, Node{std::move(v)});
    }
    for (auto& [key, node] : nodes) {
        forEachChild(node.handle, [&](const Value& child) { ++nodes.at(identity(child)).inside; });
    }
    std::vector<const Value*> alive;
    for (auto& [key, node] : nodes) {
        const bool held = strongCount(node.handle) - 1 > node.inside;
        const bool notOurs = owner != AnyOwner && ownerOf(node.handle) != owner;
        if (held || notOurs) {
            node.alive = true;
            alive.push_back(&node.handle);
        }
    }
    while (!alive.empty()) {
        const Value* v = alive.back();
        alive.pop_back();
        forEachChild(*v, [&](const Value& child) {
            Node& reached = nodes.at(identity(child));
            if (!reached.alive) {
                reached.alive = true;
                alive.push_back(&reached.handle);
            }
        });
    }
    // Emptying the garbage drops the references that kept it; the values it
    // held are released once nothing here refers to them.
    std::vector<Value> released;
    for (auto& [key, node] : nodes) {
        if (node.alive)
            continue;
        if (node.handle.isList()) {
            auto& items = node.handle.list()->items;
            std::move(items.begin(), items.end(), std::back_inserter(released));
            items.clear();
        } else {
            RecordData& record = *node.handle.record();
            std::move(record.values.begin(), record.values.end(), std::back_inserter(released));
            record.clear();
        }
    }
}

} // namespace Script
