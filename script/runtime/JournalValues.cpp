// The JSON form of script values in the journal, and the call digest over it.
#include "script/runtime/Journal.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace Script {

namespace {

// readObject in the decoder spells these keys out again as literals, so the two must change
// together; lines already in a journal file keep the old spelling.
const QLatin1String dateMark("$d");
const QLatin1String wordMark("$w");
const QLatin1String numberMark("$n");
const QLatin1String tableMark("$t");
const QLatin1String itemsMark("$i");
const QLatin1String recordMark("$r");
const QLatin1String rowMark("$ro");

// JSON has no NaN or infinities; they travel as a marked text so that a replay
// gives the number the live run saw.
QJsonValue numberToJson(double x)
{
    if (std::isfinite(x))
        return x;
    // NaN is tested first: it compares false with everything, so x > 0 alone would send it out as
    // "-Infinity".
    const QString text = std::isnan(x) ? QStringLiteral("NaN")
                                       : (x > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    return QJsonObject{{numberMark, text}};
}

// Any text other than the two infinities gives NaN, as the decoder does.
double specialNumber(const QString& text)
{
    if (text == u"Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == u"-Infinity")
        return -std::numeric_limits<double>::infinity();
    return std::numeric_limits<double>::quiet_NaN();
}

// Calls toJson for each item, which calls back here for nested lists, so the recursion goes as
// deep as the value does.
QJsonArray itemsToJson(const std::vector<Value>& items)
{
    QJsonArray array;
    for (const Value& item : items)
        array.append(Journal::toJson(item));
    return array;
}

} // namespace

// Nothing, booleans, finite numbers, texts and plain lists become bare JSON; the rest becomes an
// object whose "$" key names the type. The date 5 March 2024 becomes {"$d":"2024-03-05"}, which a
// text with the same digits cannot be mistaken for.
QJsonValue Journal::toJson(const Value& value)
{
    switch (value.type()) {
    case Value::Nothing:
        return QJsonValue(QJsonValue::Null);
    case Value::Bool:
        return value.boolean();
    case Value::Number:
        return numberToJson(value.number());
    case Value::Text:
        return value.text();
    case Value::Date:
        return QJsonObject{{dateMark, value.date().toString(Qt::ISODate)}};
    case Value::Keyword:
        return QJsonObject{{wordMark, value.keyword().word}};
    case Value::List: {
        const ListData& list = *value.list();
        // A table without columns still takes the marked form: as a bare array it would read back
        // as a plain list.
        if (!list.isTable && list.columns.isEmpty())
            return itemsToJson(list.items);
        return QJsonObject{{tableMark, QJsonArray::fromStringList(list.columns)},
                           {itemsMark, itemsToJson(list.items)}};
    }
    case Value::Record: {
        const RecordData& record = *value.record();
        // Pairs rather than a JSON object, because QJsonObject sorts its keys and the field order
        // would be lost: b=1, a=2 becomes {"$r":[["b",1],["a",2]]}. A field named like a mark is
        // also no trouble this way.
        QJsonArray fields;
        for (qsizetype i = 0; i < record.keys.size(); ++i)
            fields.append(QJsonArray{record.keys.at(i), toJson(record.values[size_t(i)])});
        QJsonObject object{{recordMark, fields}};
        // Written only when true; both readers take its absence as false.
        if (record.isRow)
            object.insert(rowMark, true);
        return object;
    }
    }
    return QJsonValue(QJsonValue::Null);
}

Value Journal::fromJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::Double:
        return json.toDouble();
    case QJsonValue::String:
        return json.toString();
    case QJsonValue::Array: {
        auto list = makeList(0);
        const QJsonArray array = json.toArray();
        list->items.reserve(size_t(array.size()));
        for (const QJsonValue& item : array)
            list->items.push_back(fromJson(item));
        return list;
    }
    case QJsonValue::Object:
        break;
    // Null and Undefined both end here, so a journal line without an "r" reads as nothing.
    default:
        return Value();
    }
    const QJsonObject object = json.toObject();
    // The order of these tests decides when several marks are present; the Mark enum in the
    // decoder ranks them the same way.
    if (object.contains(dateMark))
        return QDate::fromString(object.value(dateMark).toString(), Qt::ISODate);
    if (object.contains(wordMark))
        return KeywordValue{object.value(wordMark).toString()};
    if (object.contains(numberMark))
        return specialNumber(object.value(numberMark).toString());
    if (object.contains(tableMark)) {
        auto list = makeList(0);
        list->isTable = true;
        for (const QJsonValue& column : object.value(tableMark).toArray())
            list->columns.append(column.toString());
        for (const QJsonValue& item : object.value(itemsMark).toArray())
            list->items.push_back(fromJson(item));
        return list;
    }
    auto record = makeRecord(0);
    for (const QJsonValue& field : object.value(recordMark).toArray()) {
        const QJsonArray pair = field.toArray();
        // at() past the end gives Undefined, so a lone ["a"] sets a to nothing.
        record->set(pair.at(0).toString(), fromJson(pair.at(1)));
    }
    record->isRow = object.value(rowMark).toBool(false);
    return record;
}

// The array's closing bracket parts the arguments from `extra`: the argument 1 with the extra "2"
// is digested as [1]2. The digest rests on the exact output of toJson, so a change there gives
// other digests for the same arguments.
QByteArray Journal::hash(const std::vector<Value>& args, const QString& extra)
{
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(QJsonDocument(itemsToJson(args)).toJson(QJsonDocument::Compact));
    sha1.addData(extra.toUtf8());
    return sha1.result().toHex();
}

} // namespace Script
