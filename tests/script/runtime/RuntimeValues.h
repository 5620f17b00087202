/*
 * Builds script lists, tables and records in one expression; a table is a list whose items are
 * records made with row set.
 */
#pragma once

#include "script/interpreter/Value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Script values built in a line, for the method runtime's tests.
namespace RuntimeValues {

inline Script::Value list(std::vector<Script::Value> items, QStringList columns = {}, bool table = false)
{
    auto l = Script::makeList(0);
    l->items = std::move(items);
    l->columns = std::move(columns);
    l->isTable = table;
    return l;
}

inline Script::Value record(const QList<std::pair<QString, Script::Value>>& fields, bool row = false)
{
    auto r = Script::makeRecord(0);
    // Fields are added one by one, so the order in the braces becomes the record's field order.
    for (const auto& [name, value] : fields)
        r->set(name, value);
    r->isRow = row;
    return r;
}

} // namespace RuntimeValues
