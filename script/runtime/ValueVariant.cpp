/*
 * Copies a script value into a variant, calling itself for the items of lists and the fields of
 * records, so the result nests as the value does.
 */
#include "script/runtime/ValueVariant.h"

#include <QVariantList>
#include <QVariantMap>

namespace Script {

QVariant toVariant(const Value& value)
{
    switch (value.type()) {
    case Value::Nothing:
        return {};
    case Value::Bool:
        return value.boolean();
    case Value::Number:
        return value.number();
    case Value::Text:
        return value.text();
    case Value::Keyword:
        return value.keyword().word;
    case Value::Date:
        return value.date().toString(Qt::ISODate);
    case Value::List: {
        QVariantList items;
        items.reserve(qsizetype(value.list()->items.size()));
        for (const Value& item : value.list()->items)
            items.append(toVariant(item));
        return items;
    }
    case Value::Record: {
        const RecordData& record = *value.record();
        // keys and values run in parallel. The map sorts its fields by name, so their own order
        // survives only in "__keys".
        QVariantMap map;
        for (qsizetype i = 0; i < record.keys.size(); ++i)
            map.insert(record.keys.at(i), toVariant(record.values[size_t(i)]));
        // Written last: the field order wins over a field of that name.
        map.insert(QStringLiteral("__keys"), record.keys);
        return map;
    }
    }
    // Reached only for a type the switch does not list; the result then looks like nothing.
    return {};
}

} // namespace Script
