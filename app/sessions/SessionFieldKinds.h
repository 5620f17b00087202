#pragma once

#include "app/sessions/IndentedJson.h"
#include "app/sessions/Session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>

#include <algorithm>
#include <optional>

// The saved fields of the session records as one table per record, each
// row a JSON key, a member and the kind of value it holds. A kind knows its
// value's JSON form, how it is read back, whether two copies are the same
// without comparing them, and its text in the file; every use of the fields
// (toJson, fromJson, sameSaved and the file's text) walks the same table.
namespace SessionFieldKinds {

// What reading noticed on its way.
struct Reading {
    bool amended = false;                 // read otherwise than saved
    bool runCut = false;                  // a run saved going: the program did not see it end
    std::optional<QString> unknownStatus; // a run status the sessions do not know
};

template <typename Record>
struct Field {
    QLatin1StringView key;
    bool scriptedOnly = false; // written and read for scripted sessions only
    QJsonValue (*json)(const Record&);
    // Reads a present value over the member's start value.
    void (*read)(const QJsonValue&, Record&, Reading&);
    bool (*same)(const Record&, const Record&);
    void (*text)(IndentedJson&, const Record&, int depth);
    void (*copy)(const Record& from, Record& to);
    // Left out of the file while this holds; null: always written.
    bool (*omitted)(const Record&) = nullptr;
};

template <typename Record>
bool written(const Field<Record>& f, const Record& record)
{
    return !f.omitted || !f.omitted(record);
}

template <typename T>
struct Kind;

template <typename M>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};

// One row: the key, the member, and its kind (by default the kind of the
// member's type).
template <auto member, typename K = Kind<typename MemberOf<decltype(member)>::Type>>
Field<typename MemberOf<decltype(member)>::Record> field(QLatin1StringView key, bool scriptedOnly = false)
{
    using R = typename MemberOf<decltype(member)>::Record;
    return {key,
            scriptedOnly,
            [](const R& r) { return QJsonValue(K::json(r.*member)); },
            [](const QJsonValue& v, R& r, Reading& reading) { K::read(v, r.*member, reading); },
            [](const R& a, const R& b) { return K::same(a.*member, b.*member); },
            [](IndentedJson& out, const R& r, int depth) { K::text(out, r.*member, depth); },
            [](const R& from, R& to) { to.*member = from.*member; }};
}

// A row written only while its member differs from its type's default (a
// flag that is seldom set): the files written without it read the same.
template <auto member>
Field<typename MemberOf<decltype(member)>::Record> fieldWhenSet(QLatin1StringView key)
{
    using R = typename MemberOf<decltype(member)>::Record;
    using T = typename MemberOf<decltype(member)>::Type;
    Field<R> f = field<member>(key);
    f.omitted = [](const R& r) { return r.*member == T{}; };
    return f;
}

// The rows in key order, as the file lists them.
template <typename Record>
QList<Field<Record>> sortedByKey(QList<Field<Record>> fields)
{
    std::sort(fields.begin(), fields.end(),
              [](const Field<Record>& a, const Field<Record>& b) { return a.key < b.key; });
    return fields;
}

// Same data, or both empty: an implicitly shared container changed through
// any copy detaches first, so shared data is unchanged data.
template <typename Container>
bool sameArray(const Container& a, const Container& b)
{
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

template <typename Container>
bool sameShared(const Container& a, const Container& b)
{
    return a.isSharedWith(b) || (a.isEmpty() && b.isEmpty());
}

template <>
struct Kind<QString> {
    static QJsonValue json(const QString& v) { return v; }
    static void read(const QJsonValue& j, QString& v, Reading&) { v = j.toString(); }
    static bool same(const QString& a, const QString& b) { return sameArray(a, b); }
    static void text(IndentedJson& out, const QString& v, int) { out.text(v); }
};

template <>
struct Kind<bool> {
    static QJsonValue json(bool v) { return v; }
    static void read(const QJsonValue& j, bool& v, Reading&) { v = j.toBool(v); }
    static bool same(bool a, bool b) { return a == b; }
    static void text(IndentedJson& out, bool v, int) { out.boolean(v); }
};

template <>
struct Kind<int> {
    static QJsonValue json(int v) { return v; }
    static void read(const QJsonValue& j, int& v, Reading&) { v = j.toInt(v); }
    static bool same(int a, int b) { return a == b; }
    static void text(IndentedJson& out, int v, int) { out.integer(v); }
};

// A size in bytes, a JSON number (a double, as every JSON number).
template <>
struct Kind<qint64> {
    static QJsonValue json(qint64 v) { return double(v); }
    static void read(const QJsonValue& j, qint64& v, Reading&) { v = qint64(j.toDouble()); }
    static bool same(qint64 a, qint64 b) { return a == b; }
    static void text(IndentedJson& out, qint64 v, int) { out.number(double(v)); }
};

template <>
struct Kind<QStringList> {
    static QJsonValue json(const QStringList& v) { return QJsonArray::fromStringList(v); }
    static void read(const QJsonValue& j, QStringList& v, Reading&)
    {
        v.clear();
        for (const QJsonValue& element : j.toArray())
            v.append(element.toString());
    }
    static bool same(const QStringList& a, const QStringList& b) { return sameArray(a, b); }
    static void text(IndentedJson& out, const QStringList& v, int depth) { out.variant(v, depth); }
};

template <>
struct Kind<QDateTime> {
    static QJsonValue json(const QDateTime& v) { return v.toString(Qt::ISODate); }
    static void read(const QJsonValue& j, QDateTime& v, Reading&)
    {
        v = QDateTime::fromString(j.toString(), Qt::ISODate);
    }
    static bool same(const QDateTime& a, const QDateTime& b) { return a == b; }
    static void text(IndentedJson& out, const QDateTime& v, int) { out.text(v.toString(Qt::ISODate)); }
};

// A map read member by member over its start value, so keys the file lacks
// keep their defaults.
template <>
struct Kind<QVariantMap> {
    static QJsonValue json(const QVariantMap& v) { return QJsonObject::fromVariantMap(v); }
    static void read(const QJsonValue& j, QVariantMap& v, Reading&)
    {
        const QJsonObject object = j.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            v.insert(it.key(), it.value().toVariant());
    }
    static bool same(const QVariantMap& a, const QVariantMap& b) { return sameShared(a, b); }
    static void text(IndentedJson& out, const QVariantMap& v, int depth) { out.variant(v, depth); }
};

// A map whose values are read as yes/no.
struct Flags : Kind<QVariantMap> {
    static void read(const QJsonValue& j, QVariantMap& v, Reading&)
    {
        const QJsonObject object = j.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            v.insert(it.key(), it.value().toVariant().toBool());
    }
};

template <>
struct Kind<QVariantList> {
    static QJsonValue json(const QVariantList& v) { return QJsonArray::fromVariantList(v); }
    static void read(const QJsonValue& j, QVariantList& v, Reading&) { v = j.toArray().toVariantList(); }
    static bool same(const QVariantList& a, const QVariantList& b) { return sameArray(a, b); }
    static void text(IndentedJson& out, const QVariantList& v, int depth) { out.variant(v, depth); }
};

template <>
struct Kind<QJsonObject> {
    static QJsonValue json(const QJsonObject& v) { return v; }
    static void read(const QJsonValue& j, QJsonObject& v, Reading&) { v = j.toObject(); }
    static bool same(const QJsonObject& a, const QJsonObject& b) { return a == b; }
    static void text(IndentedJson& out, const QJsonObject& v, int depth) { out.json(v, depth); }
};

template <>
struct Kind<RunStatus> {
    static QJsonValue json(RunStatus v) { return RunStatuses::text(v); }
    static void read(const QJsonValue& j, RunStatus& v, Reading& reading)
    {
        if (!j.isString())
            return; // idle
        const std::optional<RunStatus> status = RunStatuses::parse(j.toString());
        if (!status) {
            // A stopped run can be played again; an idle one with its cards
            // confirmed could not start.
            reading.unknownStatus = j.toString();
            v = RunStatus::Stopped;
            reading.amended = true;
        } else if (*status == RunStatus::Running || *status == RunStatus::Paused) {
            v = RunStatus::Stopped; // no engine runs after a restart
            reading.amended = true;
            reading.runCut = true;
        } else {
            v = *status;
        }
    }
    static bool same(RunStatus a, RunStatus b) { return a == b; }
    static void text(IndentedJson& out, RunStatus v, int) { out.text(RunStatuses::text(v)); }
};

template <typename Value>
Value valueFrom(const QJsonValue& j);
template <>
inline QString valueFrom<QString>(const QJsonValue& j)
{
    return j.toString();
}
template <>
inline QVariantMap valueFrom<QVariantMap>(const QJsonValue& j)
{
    return j.toObject().toVariantMap();
}
template <>
inline QVariantList valueFrom<QVariantList>(const QJsonValue& j)
{
    return j.toArray().toVariantList();
}

// A hash from node id to a value, an object keyed by node id.
template <typename Value>
struct ByNode {
    using Hash = QHash<QString, Value>;
    static QJsonValue json(const Hash& v)
    {
        QJsonObject out;
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            out.insert(it.key(), QJsonValue::fromVariant(QVariant::fromValue(it.value())));
        return out;
    }
    static void read(const QJsonValue& j, Hash& v, Reading&)
    {
        const QJsonObject object = j.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            v.insert(it.key(), valueFrom<Value>(it.value()));
    }
    static bool same(const Hash& a, const Hash& b) { return sameShared(a, b); }
    static void text(IndentedJson& out, const Hash& v, int depth)
    {
        QStringList keys = v.keys(); // a hash's own order is random
        std::sort(keys.begin(), keys.end());
        IndentedJson::Container object(out, '{', depth);
        for (const QString& key : std::as_const(keys)) {
            object.key(QStringView(key));
            out.variant(QVariant::fromValue(v.value(key)), object.inner());
        }
        object.close();
    }
};

template <>
struct Kind<QHash<QString, QVariantMap>> : ByNode<QVariantMap> {};
template <>
struct Kind<QHash<QString, QVariantList>> : ByNode<QVariantList> {};
template <>
struct Kind<QHash<QString, QString>> : ByNode<QString> {};

// The fields of an element record, in key order; defined with the tables.
template <typename Record>
const QList<Field<Record>>& fieldsOf();

template <typename Record>
QJsonObject objectOf(const Record& record)
{
    QJsonObject out;
    for (const Field<Record>& f : fieldsOf<Record>()) {
        if (written(f, record))
            out.insert(f.key, f.json(record));
    }
    return out;
}

template <typename Record>
Record recordFrom(const QJsonObject& object, Reading& reading)
{
    Record record;
    for (const Field<Record>& f : fieldsOf<Record>()) {
        const auto found = object.constFind(f.key);
        if (found != object.constEnd())
            f.read(*found, record, reading);
    }
    return record;
}

template <typename Record>
void textOf(IndentedJson& out, const Record& record, int depth)
{
    IndentedJson::Container object(out, '{', depth);
    for (const Field<Record>& f : fieldsOf<Record>()) {
        if (!written(f, record))
            continue;
        object.key(f.key);
        f.text(out, record, object.inner());
    }
    object.close();
}

// A list of element records; `kept` says which are saved, `fixUp` what
// reading does to each read (false drops it, the reading amended).
template <typename Record>
struct Records {
    using List = QList<Record>;
    static bool kept(const Record&) { return true; }
    static bool fixUp(Record&) { return true; }
};

template <typename Record, typename Rules = Records<Record>>
struct ListOf {
    using List = QList<Record>;
    static QJsonValue json(const List& v)
    {
        QJsonArray out;
        for (const Record& r : v) {
            if (Rules::kept(r))
                out.append(objectOf(r));
        }
        return out;
    }
    static void read(const QJsonValue& j, List& v, Reading& reading)
    {
        const QJsonArray array = j.toArray();
        v.clear();
        v.reserve(array.size());
        for (const QJsonValue& element : array) {
            Record r = recordFrom<Record>(element.toObject(), reading);
            if (Rules::fixUp(r))
                v.append(std::move(r));
            else
                reading.amended = true;
        }
    }
    static bool same(const List& a, const List& b) { return sameArray(a, b); }
    static void text(IndentedJson& out, const List& v, int depth)
    {
        IndentedJson::Container list(out, '[', depth);
        for (const Record& r : v) {
            if (!Rules::kept(r))
                continue;
            list.item();
            textOf(out, r, list.inner());
        }
        list.close();
    }
};

} // namespace SessionFieldKinds
