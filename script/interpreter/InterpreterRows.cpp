// Fields and columns of the current query row, the messages about missing
// fields, and the named tables a host offers.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ValueOps.h"

namespace Script {

using namespace InterpreterMessages;

namespace {

// The first twelve field names, for messages.
QString fieldList(const RecordData& record)
{
    return record.keys.mid(0, 12).join(QStringLiteral(", "));
}

} // namespace

Value TreeWalker::readField(const FieldExpr& e) const
{
    const RowFrame* top = m_rows.empty() ? nullptr : &m_rows.back();
    if (top && top->row) {
        if (const Value* field = top->row->find(e.name))
            return *field;
    }
    if (e.name == u"НОВ_РЕД")
        return QStringLiteral("\n");
    if (!top)
        throw runtimeError(e, fieldOutsideQuery.arg(e.name));
    if (!top->row)
        throw runtimeError(e, emptyGroup.arg(e.name));
    throw fieldNotFound(*top->row, e.name, e, true);
}

Value TreeWalker::readColumn(const QString& name, const Node& at) const
{
    if (!m_rows.empty() && m_rows.back().row) {
        if (const Value* field = m_rows.back().row->find(name.trimmed()))
            return *field;
        throw columnNotFound(name, at);
    }
    throw runtimeError(at, columnOutsideQuery.arg(name));
}

RuntimeError TreeWalker::fieldNotFound(const RecordData& record, const QString& name, const Node& at,
                                        bool bare) const
{
    const QString near = ValueOps::closest(name, record.keys);
    if (bare)
        return runtimeError(
            at, near.isEmpty() ? bareFieldList.arg(name, fieldList(record)) : bareFieldNear.arg(name, near));
    return runtimeError(
        at, near.isEmpty() ? memberFieldList.arg(name, fieldList(record)) : memberFieldNear.arg(name, near));
}

RuntimeError TreeWalker::columnNotFound(const QString& name, const Node& at) const
{
    if (m_rows.empty() || !m_rows.back().row)
        return runtimeError(at, columnWithoutRow.arg(name));
    const RecordData& row = *m_rows.back().row;
    const QString upper = name.toUpper();
    if (row.find(upper))
        return runtimeError(at, columnIsField.arg(name, upper));
    const QString near = ValueOps::closest(name, row.keys);
    return runtimeError(
        at, near.isEmpty() ? columnMissingList.arg(name, fieldList(row)) : columnMissingNear.arg(name, near));
}

Value TreeWalker::evalTable(const TableExpr& e)
{
    Value table;
    try {
        if (m_host->table(e.name, &table))
            return table;
    } catch (const HostError& failure) {
        convertHostError(failure, e);
    }
    throw runtimeError(e, tableNotAvailable.arg(e.name));
}

} // namespace Script
