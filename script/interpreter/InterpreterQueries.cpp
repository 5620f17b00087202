// Table queries: the source of a query, КЪДЕТО, ВЗЕМИ with its column
// names, ordering and ПЪРВИТЕ, and СТОЙНОСТИТЕ НА. Rows are passed on as
// shared records and never copied.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/DistinctValues.h"
#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/NumberRules.h"
#include "script/interpreter/SortOrder.h"
#include "script/interpreter/ValueOps.h"

#include <cmath>

namespace Script {

using namespace InterpreterMessages;

namespace {

// Raises the filter depth while a КЪДЕТО condition is evaluated.
struct FilterScope {
    int& depth;
    explicit FilterScope(int& d) : depth(d) { ++depth; }
    ~FilterScope() { --depth; }
    FilterScope(const FilterScope&) = delete;
    FilterScope& operator=(const FilterScope&) = delete;
};

bool truthy(const Value& v)
{
    return v.isBool() ? v.boolean() : ValueOps::isTruthy(v);
}

} // namespace

Value TreeWalker::evalQuery(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::Table:
        return evalTable(static_cast<const TableExpr&>(e));
    case ExprKind::Aggregate: {
        const auto& a = static_cast<const AggregateExpr&>(e);
        if (!a.source)
            return evalGroupAggregate(a);
        return aggregate(a, queryRows(*a.source, a.condition.get()));
    }
    case ExprKind::Select:
        return evalSelect(static_cast<const SelectExpr&>(e));
    case ExprKind::Distinct:
        return evalDistinct(static_cast<const DistinctExpr&>(e));
    default:
        throw runtimeError(e, unknownExpression);
    }
}

TreeWalker::Rows TreeWalker::sourceRows(const QuerySource& source)
{
    if (!source.expr)
        throw runtimeError(source, shortFormSource);
    const Value value = eval(*source.expr);
    Rows rows;
    switch (value.type()) {
    case Value::List: {
        const auto& items = value.list()->items;
        rows.reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].isRecord())
                throw runtimeError(source,
                                   sourceItemNotRecord.arg(qint64(i) + 1).arg(ValueOps::typeName(items[i])));
            rows.push_back(items[i].record());
        }
        return rows;
    }
    case Value::Record:
        rows.push_back(value.record());
        return rows;
    case Value::Nothing:
        throw runtimeError(source, sourceIsNothing);
    default:
        throw runtimeError(source, sourceNotTable.arg(ValueOps::typeName(value)));
    }
}

TreeWalker::Rows TreeWalker::queryRows(const QuerySource& source, const Expr* condition)
{
    Rows rows = sourceRows(source);
    if (!condition)
        return rows;
    FilterScope filtering(m_queryDepth);
    Rows kept;
    for (auto& row : rows) {
        bool keep = false;
        {
            RowScope current(*this, RowFrame{row, nullptr});
            keep = truthy(eval(*condition));
        }
        if (keep)
            kept.push_back(std::move(row));
    }
    return kept;
}

QString TreeWalker::defaultColumnName(const Expr* e)
{
    if (!e)
        return QString();
    switch (e->kind) {
    case ExprKind::List:
        return static_cast<const ListExpr*>(e)->column;
    case ExprKind::Name:
        return static_cast<const NameExpr*>(e)->name;
    case ExprKind::Field:
        return static_cast<const FieldExpr*>(e)->name;
    case ExprKind::Column:
        return static_cast<const ColumnExpr*>(e)->name;
    case ExprKind::Member:
        return static_cast<const MemberExpr*>(e)->name;
    case ExprKind::Aggregate: {
        const auto* a = static_cast<const AggregateExpr*>(e);
        return a->bareCount ? QStringLiteral("БРОЙ") : QString();
    }
    default:
        return QString();
    }
}

QStringList TreeWalker::projectionNames(const SelectExpr& s) const
{
    QStringList names;
    for (size_t i = 0; i < s.columns.size(); ++i) {
        const SelectExpr::Column& column = s.columns[i];
        QString name = column.alias;
        if (name.isEmpty())
            name = defaultColumnName(column.expr.get());
        if (name.isEmpty())
            name = columnNumbered.arg(qint64(i) + 1);
        if (names.contains(name))
            throw runtimeError(*column.expr, columnTwice.arg(name));
        names.append(name);
    }
    return names;
}

Value TreeWalker::evalSelect(const SelectExpr& s)
{
    const Rows rows = queryRows(*s.source, s.where.get());
    const QStringList names = projectionNames(s);
    bool grouped = !s.groupBy.empty();
    for (size_t i = 0; i < s.columns.size() && !grouped; ++i)
        grouped = hasGroupAggregate(s.columns[i].expr.get(), false);

    auto table = makeList(m_branchId);
    table->isTable = true;
    table->columns = names;
    std::vector<RowFrame> frames;
    const auto project = [&](const RowFrame& frame) {
        auto record = makeRecord(m_branchId);
        {
            RowScope current(*this, frame);
            for (size_t i = 0; i < s.columns.size(); ++i)
                record->set(names.at(qsizetype(i)), eval(*s.columns[i].expr));
        }
        table->items.emplace_back(std::move(record));
        frames.push_back(frame);
    };
    if (grouped) {
        checkGroupedProjections(s);
        const std::vector<Rows> groups = groupRows(s, rows);
        table->items.reserve(groups.size());
        frames.reserve(groups.size());
        for (const Rows& group : groups)
            project(RowFrame{group.empty() ? nullptr : group.front(), &group});
        // The frames point at the groups, which end here: order first.
        if (!s.orderBy.empty())
            orderRecords(s, names, *table, frames);
    } else {
        checkList(s, qint64(rows.size()));
        table->items.reserve(rows.size());
        frames.reserve(rows.size());
        for (const auto& row : rows)
            project(RowFrame{row, nullptr});
        if (!s.orderBy.empty())
            orderRecords(s, names, *table, frames);
    }

    if (s.limit) {
        const double n = number(eval(*s.limit), *s.limit, QStringLiteral("ПЪРВИТЕ"));
        if (n < 0)
            throw runtimeError(*s.limit, firstNegative);
        const double k = std::floor(n + NumberRules::wholeSlack);
        if (k < double(table->items.size()))
            table->items.resize(size_t(k));
    }
    return table;
}

void TreeWalker::orderRecords(const SelectExpr& s, const QStringList& names, ListData& table,
                              const std::vector<RowFrame>& frames)
{
    const size_t count = table.items.size();
    std::vector<SortOrder::Column> columns(s.orderBy.size());
    for (size_t k = 0; k < s.orderBy.size(); ++k) {
        const SelectExpr::Order& order = s.orderBy[k];
        columns[k].descending = order.descending;
        columns[k].keys.reserve(count);
        // A key that names a projected column reads the record; any other
        // key (a member access always) is evaluated on the remembered row.
        const QString name =
            order.expr->kind == ExprKind::Member ? QString() : defaultColumnName(order.expr.get());
        const qsizetype projected = name.isEmpty() ? -1 : names.indexOf(name);
        for (size_t i = 0; i < count; ++i) {
            if (projected >= 0) {
                columns[k].keys.push_back(table.items[i].record()->values[size_t(projected)]);
            } else {
                RowScope current(*this, frames[i]);
                columns[k].keys.push_back(eval(*order.expr));
            }
        }
    }
    const std::vector<size_t> order = SortOrder::positions(columns, count);
    std::vector<Value> sorted;
    sorted.reserve(count);
    for (size_t i : order)
        sorted.push_back(std::move(table.items[i]));
    table.items = std::move(sorted);
}

Value TreeWalker::evalDistinct(const DistinctExpr& d)
{
    const Rows rows = queryRows(*d.source, d.condition.get());
    DistinctValues collected;
    for (const auto& row : rows) {
        Value value;
        {
            RowScope current(*this, RowFrame{row, nullptr});
            value = eval(*d.value);
        }
        if (value.isNothing() || (value.isText() && value.text().trimmed().isEmpty()))
            continue;
        collected.add(value);
    }
    auto list = makeList(m_branchId);
    list->items = ValueOps::sortNatural(collected.take());
    return list;
}

} // namespace Script
