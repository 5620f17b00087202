#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace Script {

// Bounds of an attached data table, one table for the file reader and the
// table reader so that the two never disagree.
namespace DataTableLimits {
constexpr qint64 fileBytes = 8000000;
constexpr int textCharacters = 2000000;
constexpr int dataRows = 5000;
constexpr int columns = 60;
} // namespace DataTableLimits

// The text format of data tables: delimited values, the first row naming the
// columns. Reads text that is already decoded into named columns and typed
// cells; the script value of a table is made from this.
namespace DataTableText {

// Nothing (a missing or blank cell), a number or a text.
using Cell = std::variant<std::monostate, double, QString>;

struct Table {
    QStringList columns;     // field names, unique, in header order
    QList<QList<Cell>> rows; // data rows in text order; a short row is padded with nothing
};

// False with `*error` set when the text is no table; `*out` is then untouched.
bool read(const QString& text, Table* out, QString* error);

// The field name of the header cell at 0-based `index`.
QString fieldName(const QString& cell, int index);

} // namespace DataTableText

} // namespace Script
