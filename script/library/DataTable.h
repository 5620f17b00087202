#pragma once

#include "script/interpreter/Value.h"

#include <QString>

namespace Script {

// A data table attached to a session, as a script value: a list of read-only
// row records, and its description for the method (the predefined ДАННИ).
class DataTable
{
public:
    // The table, or nothing with `*error` set.
    static Value parse(const QString& text, QString* error);
    static QString fieldName(const QString& cell, int index);
    // ИМЕ, КОЛОНИ, РЕДОВЕ, БРОЙ and ОПИСАНИЕ; a value that is no list is an empty table.
    static Value describe(const QString& name, const Value& table);
};

} // namespace Script
