/*
 * Builds script values from literature works. workRow, fileRow and worksTable share rowOf, which
 * sets the fields in the order of workColumns, so a row and the header of a table agree. Each call
 * makes new records.
 */
#include "script/runtime/WorkRows.h"

namespace Script::Bridge {

namespace {

Value texts(const QStringList& items)
{
    auto list = makeList(0);
    for (const QString& item : items)
        list->items.emplace_back(item);
    return Value(list);
}

std::shared_ptr<RecordData> rowOf(const WorkFields& work)
{
    // Fields are matched to columns by position: a column added or moved in workColumns must be
    // moved here too, or values land under the wrong name.
    const QStringList& c = workColumns();
    auto row = makeRecord(0);
    row->set(c[0], work.id);
    row->set(c[1], work.doi);
    row->set(c[2], work.title);
    row->set(c[3], work.abstract);
    row->set(c[4], work.topic);
    // The default year 0 becomes nothing, while 1 and above stay numbers.
    row->set(c[5], work.year < 1 ? Value() : Value(work.year));
    row->set(c[6], work.cited);
    row->set(c[7], texts(work.authors));
    row->set(c[8], texts(work.referenced));
    row->set(c[9], texts(work.related));
    row->set(c[10], work.retracted);
    row->set(c[11], work.oaPdf);
    row->set(c[12], work.link);
    row->isRow = true;
    return row;
}

} // namespace

const QStringList& workColumns()
{
    static const QStringList columns{"ИД",        "DOI",       "ЗАГЛАВИЕ", "РЕЗЮМЕ", "ТЕМА",
                                     "ГОДИНА",    "ЦИТИРАНИЯ", "АВТОРИ",   "ЦИТИРА", "СРОДНИ",
                                     "ОТТЕГЛЕНА", "PDF",       "ВРЪЗКА"};
    return columns;
}

Value workRow(const WorkFields& work)
{
    return Value(rowOf(work));
}

Value fileRow(const WorkFields& work, const QString& fileName, const QString& text)
{
    auto row = rowOf(work);
    // These two come after the 13 shared fields and are not in workColumns, so a file row has 15.
    row->set(QStringLiteral("ФАЙЛ"), fileName);
    row->set(QStringLiteral("ТЕКСТ"), text);
    return Value(row);
}

Value worksTable(const QList<WorkFields>& works)
{
    auto table = makeList(0);
    table->isTable = true;
    // Set even when `works` is empty, so a table without rows still has its header.
    table->columns = workColumns();
    for (const WorkFields& work : works)
        table->items.emplace_back(rowOf(work));
    return Value(table);
}

} // namespace Script::Bridge
