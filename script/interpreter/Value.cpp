#include "script/interpreter/Value.h"

#include <cstring>

namespace Script {

void Value::copyShared(const Value& other)
{
    switch (m_type) {
    case Text:
        new (&m_text) QString(other.m_text);
        break;
    case List:
        new (&m_list) std::shared_ptr<ListData>(other.m_list);
        break;
    case Record:
        new (&m_record) std::shared_ptr<RecordData>(other.m_record);
        break;
    case Keyword:
        new (&m_keyword) KeywordValue(other.m_keyword);
        break;
    default:
        break;
    }
}

void Value::moveShared(Value&& other) noexcept
{
    switch (m_type) {
    case Text:
        new (&m_text) QString(std::move(other.m_text));
        break;
    case List:
        new (&m_list) std::shared_ptr<ListData>(std::move(other.m_list));
        break;
    case Record:
        new (&m_record) std::shared_ptr<RecordData>(std::move(other.m_record));
        break;
    case Keyword:
        new (&m_keyword) KeywordValue(std::move(other.m_keyword));
        break;
    default:
        break;
    }
}

void Value::destroyShared() noexcept
{
    switch (m_type) {
    case Text:
        m_text.~QString();
        break;
    case List:
        m_list.~shared_ptr();
        break;
    case Record:
        m_record.~shared_ptr();
        break;
    case Keyword:
        m_keyword.~KeywordValue();
        break;
    default:
        break;
    }
}

namespace {

// Containers released while another release runs on this thread; the
// outermost release empties it in a loop. A list nested a million levels
// deep would otherwise free itself by a million nested destructor calls and
// overflow the stack.
thread_local std::vector<Value>* t_released = nullptr;

template <typename Each>
void releaseNested(Each&& forEachValue)
{
    if (t_released) {
        forEachValue([](Value& v) {
            if (v.isList() || v.isRecord())
                t_released->push_back(std::move(v));
        });
        return;
    }
    std::vector<Value> released;
    t_released = &released;
    forEachValue([&released](Value& v) {
        if (v.isList() || v.isRecord())
            released.push_back(std::move(v));
    });
    while (!released.empty()) {
        Value last = std::move(released.back());
        released.pop_back();
        // Dropping `last` may run a nested destructor, which appends its own
        // containers to `released` instead of recursing.
        last = Value();
    }
    t_released = nullptr;
}

} // namespace

ListData::~ListData()
{
    releaseNested([this](auto&& keep) {
        for (Value& v : items)
            keep(v);
    });
}

RecordData::~RecordData()
{
    releaseNested([this](auto&& keep) {
        for (Value& v : values)
            keep(v);
    });
}

namespace {

constexpr qsizetype ScanLimit = 12;

} // namespace

qsizetype RecordData::indexOf(const QString& name) const
{
    if (!m_index.isEmpty())
        return m_index.value(name, -1);
    // Names written alike in one script share their characters, so most
    // lookups end at the first loop.
    const QChar* data = name.constData();
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys.at(i).constData() == data && keys.at(i).size() == size)
            return i;
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString& key = keys.at(i);
        if (key.size() == size && std::memcmp(key.constData(), data, size_t(size) * sizeof(QChar)) == 0)
            return i;
    }
    return -1;
}

bool RecordData::tryGet(const QString& name, Value* out) const
{
    const qsizetype i = indexOf(name);
    if (i < 0)
        return false;
    *out = values[size_t(i)];
    return true;
}

const Value* RecordData::find(const QString& name) const
{
    const qsizetype i = indexOf(name);
    return i < 0 ? nullptr : &values[size_t(i)];
}

void RecordData::clear()
{
    keys.clear();
    values.clear();
    m_index.clear();
}

void RecordData::set(const QString& name, const Value& value)
{
    const qsizetype i = indexOf(name);
    if (i >= 0) {
        values[size_t(i)] = value;
        return;
    }
    keys.append(name);
    values.push_back(value);
    if (keys.size() > ScanLimit) {
        if (m_index.isEmpty()) {
            for (qsizetype k = 0; k < keys.size(); ++k)
                m_index.insert(keys.at(k), k);
        } else {
            m_index.insert(name, keys.size() - 1);
        }
    }
}

std::shared_ptr<ListData> makeList(int owner)
{
    auto list = std::make_shared<ListData>();
    list->owner = owner;
    return list;
}

std::shared_ptr<RecordData> makeRecord(int owner)
{
    auto record = std::make_shared<RecordData>();
    record->owner = owner;
    return record;
}

} // namespace Script
