#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Script {

struct ListData;
struct RecordData;

// A keyword that stands as a value, such as НАДОЛУ.
struct KeywordValue {
    QString word;
};

// The one value type of the script language: a tagged union of eight
// alternatives. Texts and dates are copied by value (implicitly shared);
// lists and records are shared payloads, so two variables can name the same
// list. Numbers, yes/no and nothing copy without touching a reference count,
// which keeps arithmetic loops cheap.
class Value
{
    static_assert(sizeof(double) == 8 && sizeof(QDate) == 8 && std::is_trivially_copyable_v<QDate>);

public:
    // The alternatives in their fixed order; type names, comparison ranks and
    // every dispatch follow it.
    enum Type : quint8 { Nothing, Bool, Number, Text, Date, List, Record, Keyword };

    Value() noexcept : m_type(Nothing), m_number(0) {}
    Value(bool b) noexcept : m_type(Bool), m_number(0) { m_bool = b; }
    Value(double n) noexcept : m_type(Number), m_number(n) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Value(T n) noexcept : m_type(Number), m_number(double(n))
    {}
    Value(const QString& t) : m_type(Text) { new (&m_text) QString(t); }
    Value(QString&& t) noexcept : m_type(Text) { new (&m_text) QString(std::move(t)); }
    Value(QDate d) noexcept : m_type(Date) { new (&m_date) QDate(d); }
    Value(std::shared_ptr<ListData> l) noexcept : m_type(List)
    {
        new (&m_list) std::shared_ptr<ListData>(std::move(l));
    }
    Value(std::shared_ptr<RecordData> r) noexcept : m_type(Record)
    {
        new (&m_record) std::shared_ptr<RecordData>(std::move(r));
    }
    Value(KeywordValue k) noexcept : m_type(Keyword) { new (&m_keyword) KeywordValue(std::move(k)); }
    // A pointer would silently become a yes/no value.
    template <typename T>
    Value(const T*) = delete;

    Value(const Value& other) : m_type(other.m_type) { copyFrom(other); }
    Value(Value&& other) noexcept : m_type(other.m_type) { moveFrom(std::move(other)); }
    ~Value() { destroy(); }
    Value& operator=(const Value& other)
    {
        if (this != &other) {
            if (isPlain() && other.isPlain()) {
                m_type = other.m_type;
                copyPlain(other);
            } else {
                Value copy(other);
                destroy();
                m_type = copy.m_type;
                moveFrom(std::move(copy));
            }
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept
    {
        if (this != &other) {
            if (isPlain()) {
                m_type = other.m_type;
                moveFrom(std::move(other));
            } else {
                // The old value may own `other` (an element of this list):
                // keep it alive until the move is done.
                Value old(std::move(*this));
                destroy();
                m_type = other.m_type;
                moveFrom(std::move(other));
            }
        }
        return *this;
    }

    // A number in place of what the value held, without a value made to be
    // moved in.
    void setNumber(double n) noexcept
    {
        destroy();
        m_type = Number;
        m_number = n;
    }
    // The same for a value known to own nothing (nothing, yes/no, a number,
    // a date), which needs no test of what it held.
    void setNumberOverPlain(double n) noexcept
    {
        Q_ASSERT(isPlain());
        m_type = Number;
        m_number = n;
    }
    // Back to nothing, without a value made to be moved in.
    void reset() noexcept
    {
        destroy();
        m_type = Nothing;
        m_number = 0;
    }

    Type type() const { return m_type; }
    int index() const { return int(m_type); }
    bool isNothing() const { return m_type == Nothing; }
    bool isBool() const { return m_type == Bool; }
    bool isNumber() const { return m_type == Number; }
    bool isText() const { return m_type == Text; }
    bool isDate() const { return m_type == Date; }
    bool isList() const { return m_type == List; }
    bool isRecord() const { return m_type == Record; }
    bool isKeyword() const { return m_type == Keyword; }

    // Each accessor may be called only for its own alternative.
    bool boolean() const { return m_bool; }
    double number() const { return m_number; }
    const QString& text() const { return m_text; }
    // For growing a text that no other value shares.
    QString& mutableText() { return m_text; }
    QDate date() const { return m_date; }
    const std::shared_ptr<ListData>& list() const { return m_list; }
    const std::shared_ptr<RecordData>& record() const { return m_record; }
    const KeywordValue& keyword() const { return m_keyword; }

private:
    // Nothing, yes/no, numbers and dates own no resources: one bit each of
    // a mask, tested without a branch.
    bool isPlain() const { return (0x17u >> m_type) & 1u; }
    static_assert(Nothing == 0 && Bool == 1 && Number == 2 && Text == 3 && Date == 4 && Keyword == 7);
    // Yes/no, numbers and dates fit in the first eight bytes and are
    // trivially copyable: copying those bytes copies any of them.
    void copyPlain(const Value& other) noexcept
    {
        std::memcpy(static_cast<void*>(&m_number), &other.m_number, 8);
    }
    void copyFrom(const Value& other)
    {
        if (isPlain())
            copyPlain(other);
        else
            copyShared(other);
    }
    void copyShared(const Value& other);
    void moveFrom(Value&& other) noexcept
    {
        if (isPlain())
            copyPlain(other);
        else
            moveShared(std::move(other));
    }
    void moveShared(Value&& other) noexcept;
    void destroy() noexcept
    {
        if (!isPlain())
            destroyShared();
    }
    void destroyShared() noexcept;

    Type m_type;
    union {
        bool m_bool;
        double m_number;
        QString m_text;
        QDate m_date;
        std::shared_ptr<ListData> m_list;
        std::shared_ptr<RecordData> m_record;
        KeywordValue m_keyword;
    };
};

// The payload of a list. Scripts index the items from 1.
struct ListData {
    std::vector<Value> items;
    bool isTable = false; // a list of rows from a data table, a query or a host
    QStringList columns;  // the column names of a table
    int owner = 0;        // see makeList

    ListData() = default;
    ListData(const ListData&) = default;
    ListData& operator=(const ListData&) = default;
    ~ListData();
};

// The payload of a record: its field names in the order each was first set,
// and their values at the same positions (fill it with set, which keeps the
// two in step). Records are small as a rule, and a
// field is found by comparing names in order, which costs less than hashing
// the name; a record of many fields also keeps an index by name.
//
// Read `keys` (and a list's `columns`) only as const: records a script writes
// out share one list of names, and ПАРАЛЕЛНО branches read the caller's
// records on several threads at once, where a non-const begin() or first()
// would copy the shared list and free the names twice.
struct RecordData {
    QStringList keys;
    std::vector<Value> values; // values[i] belongs to keys[i]
    bool isRow = false;        // a row of a table: scripts cannot set its fields
    int owner = 0;

    RecordData();
    RecordData(const RecordData& other);
    RecordData& operator=(const RecordData& other);
    ~RecordData();

    bool tryGet(const QString& name, Value* out) const;
    // Appends a new name at the end of keys; an existing one keeps its place.
    void set(const QString& name, const Value& value);
    // The value of a field, or null; valid until the record changes.
    const Value* find(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    // The position of a field in keys, or -1.
    qsizetype indexOf(const QString& name) const
    {
        if (m_index)
            return search(name);
        // Names written alike in one script share their characters, so most
        // lookups in a small record end at a key's address, and the
        // characters are compared only for keys of the same length.
        const QChar* data = name.constData();
        const qsizetype size = name.size();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const QString& key = keys.at(i);
            if (key.size() == size && (key.constData() == data || sameChars(key.constData(), data, size)))
                return i;
        }
        return -1;
    }
    // Removes every field.
    void clear();
    // Whether `names` may be the keys of a record as they are, the list
    // shared: no name twice, and few enough to need no index.
    static bool namesAsTheyAre(const QStringList& names);

private:
    // Built once a record has more fields than a scan handles well: an open
    // table of each key's hash and position, at most half full, so that a
    // lookup mostly reads one slot and compares one key.
    struct Index;
    std::unique_ptr<Index> m_index;
    // indexOf through the index.
    qsizetype search(const QString& name) const;
    static bool sameChars(const QChar* a, const QChar* b, qsizetype size);
    void addToIndex(qsizetype position);
};

// Owners of containers: -1 is the read-only input of evaluated code, 0 the
// main interpreter and everything outside the interpreter, k >= 1 the
// ПАРАЛЕЛНО branch with that id.
std::shared_ptr<ListData> makeList(int owner);
std::shared_ptr<RecordData> makeRecord(int owner);

} // namespace Script
