#pragma once

#include <QJsonArray>
#include <QJsonValue>
#include <QList>

// A list of records in its JSON form and back, as the stored records write
// them: each record's toJson in list order; Record::fromJson of each
// element (one that is no object gives a default record).
namespace RecordArrays {

template <typename Record>
QJsonArray toJson(const QList<Record>& records)
{
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

template <typename Record>
QList<Record> fromJson(const QJsonValue& value)
{
    QList<Record> records;
    for (const QJsonValue& v : value.toArray())
        records.append(Record::fromJson(v.toObject()));
    return records;
}

} // namespace RecordArrays
