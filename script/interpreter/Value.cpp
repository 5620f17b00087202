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
    // The outermost release ends its own containers where they lie: each
    // one's destructor hands the containers it holds to `released`, so the
    // nesting goes no deeper than one, and a list of flat records is freed
    // without moving any of them.
    forEachValue([](Value& v) {
        if (v.isList() || v.isRecord())
            v.reset();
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

namespace {

constexpr qsizetype ScanLimit = 12;

// FNV-1a over the UTF-16 code units, then mixed so that the low bits, which
// pick the slot, depend on every unit.
quint32 keyHash(const QChar* data, qsizetype size)
{
    quint64 h = 0xcbf29ce484222325ull;
    for (qsizetype i = 0; i < size; ++i)
        h = (h ^ data[i].unicode()) * 0x100000001b3ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return quint32(h);
}

// Field names are short: a loop over their code units costs less than a
// call of memcmp.
bool sameKey(const QString& key, const QChar* data, qsizetype size)
{
    if (key.size() != size)
        return false;
    const QChar* k = key.constData();
    if (k == data)
        return true;
    for (qsizetype i = 0; i < size; ++i) {
        if (k[i] != data[i])
            return false;
    }
    return true;
}

} // namespace

struct RecordData::Index {
    struct Slot {
        quint32 hash;
        quint32 position; // the key's position + 1; 0 for an empty slot
    };
    std::vector<Slot> table; // a power of two in size

    void insert(quint32 hash, qsizetype position)
    {
        const size_t mask = table.size() - 1;
        size_t i = hash & mask;
        while (table[i].position != 0)
            i = (i + 1) & mask;
        table[i] = {hash, quint32(position + 1)};
    }
};

RecordData::RecordData() = default;

RecordData::~RecordData()
{
    releaseNested([this](auto&& keep) {
        for (Value& v : values)
            keep(v);
    });
}

RecordData::RecordData(const RecordData& other)
    : keys(other.keys), values(other.values), isRow(other.isRow), owner(other.owner),
      m_index(other.m_index ? std::make_unique<Index>(*other.m_index) : nullptr)
{}

RecordData& RecordData::operator=(const RecordData& other)
{
    if (this != &other) {
        keys = other.keys;
        values = other.values;
        isRow = other.isRow;
        owner = other.owner;
        m_index = other.m_index ? std::make_unique<Index>(*other.m_index) : nullptr;
    }
    return *this;
}

qsizetype RecordData::search(const QString& name) const
{
    const QChar* data = name.constData();
    const qsizetype size = name.size();
    const quint32 hash = keyHash(data, size);
    const auto& table = m_index->table;
    const size_t mask = table.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Index::Slot& slot = table[i];
        if (slot.position == 0)
            return -1;
        if (slot.hash == hash && sameKey(keys.at(qsizetype(slot.position) - 1), data, size))
            return qsizetype(slot.position) - 1;
    }
}

bool RecordData::sameChars(const QChar* a, const QChar* b, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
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
    m_index.reset();
}

void RecordData::addToIndex(qsizetype position)
{
    if (keys.size() <= ScanLimit)
        return;
    // Rebuilt at twice the size whenever it would be more than half full.
    if (!m_index || size_t(keys.size()) * 2 > m_index->table.size()) {
        size_t size = 32;
        while (size < size_t(keys.size()) * 4)
            size *= 2;
        if (!m_index)
            m_index = std::make_unique<Index>();
        m_index->table.assign(size, Index::Slot{0, 0});
        for (qsizetype k = 0; k < keys.size(); ++k)
            m_index->insert(keyHash(keys.at(k).constData(), keys.at(k).size()), k);
        return;
    }
    m_index->insert(keyHash(keys.at(position).constData(), keys.at(position).size()), position);
}

bool RecordData::namesAsTheyAre(const QStringList& names)
{
    if (names.size() > ScanLimit)
        return false;
    for (qsizetype i = 1; i < names.size(); ++i) {
        for (qsizetype k = 0; k < i; ++k) {
            if (sameKey(names.at(k), names.at(i).constData(), names.at(i).size()))
                return false;
        }
    }
    return true;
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
    addToIndex(keys.size() - 1);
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
