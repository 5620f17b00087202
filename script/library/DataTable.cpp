#include "script/library/DataTable.h"

#include "script/interpreter/ValueOps.h"
#include "script/library/DataTableMessages.h"
#include "script/library/DataTableText.h"

#include <QSet>

namespace Script {

namespace {

// Distinct texts a column's summary keeps before it calls them many.
constexpr int DistinctTexts = 40;

Value cellValue(const DataTableText::Cell& cell)
{
    if (const double* number = std::get_if<double>(&cell))
        return *number;
    if (const QString* text = std::get_if<QString>(&cell))
        return *text;
    return Value();
}

QString columnLine(const QString& column, const ListData& rows)
{
    int empty = 0;
    int numbers = 0;
    int texts = 0;
    double smallest = 0;
    double largest = 0;
    double sum = 0;
    QStringList distinct;
    QSet<QString> seen;
    for (const Value& item : rows.items) {
        const Value* cell = item.isRecord() ? item.record()->find(column) : nullptr;
        if (!cell || cell->isNothing()) {
            ++empty;
        } else if (cell->isNumber()) {
            const double x = cell->number();
            smallest = numbers == 0 ? x : qMin(smallest, x);
            largest = numbers == 0 ? x : qMax(largest, x);
            sum += x;
            ++numbers;
        } else {
            ++texts;
            if (distinct.size() < DistinctTexts) {
                const QString text = ValueOps::toText(*cell);
                if (!seen.contains(text)) {
                    seen.insert(text);
                    distinct.append(text);
                }
            }
        }
    }
    auto shown = [](double x) { return ValueOps::formatNumber(ValueOps::round(x, 3)); };
    QString line = DataTableMessages::columnLine.arg(column);
    if (numbers > 0 && texts == 0)
        line += DataTableMessages::numberColumn.arg(shown(smallest), shown(largest), shown(sum / numbers));
    else if (texts > 0 && numbers == 0 && distinct.size() < DistinctTexts)
        line += DataTableMessages::textColumn.arg(QString::number(distinct.size()),
                                                  distinct.mid(0, 8).join(QStringLiteral("; ")).left(300));
    else if (texts > 0 && numbers == 0)
        line += DataTableMessages::manyTextsColumn.arg(distinct.first().left(80));
    else if (texts == 0 && numbers == 0)
        line += DataTableMessages::emptyColumn;
    else
        line += DataTableMessages::mixedColumn.arg(QString::number(numbers), QString::number(texts));
    if (empty > 0 && (numbers > 0 || texts > 0))
        line += DataTableMessages::emptyCells.arg(empty);
    return line;
}

} // namespace

Value DataTable::parse(const QString& text, QString* error)
{
    DataTableText::Table table;
    if (!DataTableText::read(text, &table, error))
        return Value();
    auto list = makeList(0);
    list->isTable = true;
    list->columns = table.columns;
    list->items.reserve(size_t(table.rows.size()));
    for (const QList<DataTableText::Cell>& cells : std::as_const(table.rows)) {
        auto row = makeRecord(0);
        row->isRow = true;
        for (qsizetype i = 0; i < table.columns.size(); ++i)
            row->set(table.columns.at(i), cellValue(cells.at(i)));
        list->items.emplace_back(std::move(row));
    }
    return Value(std::move(list));
}

QString DataTable::fieldName(const QString& cell, int index)
{
    return DataTableText::fieldName(cell, index);
}

Value DataTable::describe(const QString& name, const Value& table)
{
    const std::shared_ptr<const ListData> rows = table.isList() ? table.list() : makeList(0);
    QStringList lines;
    for (const QString& column : rows->columns)
        lines.append(columnLine(column, *rows));
    auto columns = makeList(0);
    for (const QString& column : rows->columns)
        columns->items.emplace_back(column);
    const int count = int(rows->items.size());
    const QString summary = DataTableMessages::tableSummary.arg(name, QString::number(count),
                                                                QString::number(rows->columns.size()))
        + lines.join(u'\n');
    auto description = makeRecord(0);
    description->set(QStringLiteral("ИМЕ"), name);
    description->set(QStringLiteral("КОЛОНИ"), Value(std::move(columns)));
    description->set(QStringLiteral("РЕДОВЕ"), table.isList() ? table : Value(makeList(0)));
    description->set(QStringLiteral("БРОЙ"), count);
    description->set(QStringLiteral("ОПИСАНИЕ"), summary);
    description->isRow = true;
    return Value(std::move(description));
}

} // namespace Script
