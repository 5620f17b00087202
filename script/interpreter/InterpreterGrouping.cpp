// Grouping and the aggregates СУМА, БРОЙ, СРЕДНО, НАЙ-МАЛКО and НАЙ-МНОГО.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ValueOps.h"

#include <bit>
#include <cmath>

namespace Script {

using namespace InterpreterMessages;

QString TreeWalker::aggregateName(AggregateKind kind)
{
    switch (kind) {
    case AggregateKind::Count:
        return QStringLiteral("БРОЙ");
    case AggregateKind::Average:
        return QStringLiteral("СРЕДНО");
    case AggregateKind::Minimum:
        return QStringLiteral("НАЙ-МАЛКО");
    case AggregateKind::Maximum:
        return QStringLiteral("НАЙ-МНОГО");
    default:
        return QStringLiteral("СУМА");
    }
}

// Evaluates the expression once per row and skips nothing values. When none are left, a sum is 0,
// while the average, minimum and maximum are nothing.
Value TreeWalker::aggregate(const AggregateExpr& e, const Rows& rows)
{
    // Counts rows without evaluating anything, so a row whose value is nothing counts too.
    if (e.aggregate == AggregateKind::Count)
        return qint64(rows.size());
    const bool numeric = e.aggregate == AggregateKind::Sum || e.aggregate == AggregateKind::Average;
    const bool largest = e.aggregate == AggregateKind::Maximum;
    double total = 0;
    qint64 counted = 0;
    Value best;
    for (const auto& row : rows) {
        Value value;
        {
            // The row is current only while its value is computed. Its frame has no group, so
            // `evalGroupAggregate` looks past it to an outer one.
            RowScope current(*this, RowFrame{row, nullptr});
            value = e.value ? eval(*e.value) : Value();
        }
        if (value.isNothing())
            continue;
        if (numeric) {
            double x = 0;
            if (!ValueOps::tryToNumber(value, &x))
                throw runtimeError(e,
                                   aggregateNotNumber.arg(aggregateName(e.aggregate),
                                                          ValueOps::typeName(value), limitedText(value, e)));
            // Each step fails as `+` would, so an overflow never becomes Infinity.
            total = finite(total + x, e);
            ++counted;
            continue;
        }
        // The first value is taken without a comparison; type mismatches surface only from the
        // second on.
        if (best.isNothing()) {
            best = std::move(value);
            continue;
        }
        int order = 0;
        QString reason;
        if (!ValueOps::tryCompare(value, best, &order, &reason))
            throw runtimeError(e, aggregateCompare.arg(aggregateName(e.aggregate), reason));
        if (largest ? order > 0 : order < 0)
            best = std::move(value);
    }
    if (e.aggregate == AggregateKind::Sum)
        return total;
    // Divides by the values counted, not by the rows: 10, nothing and 20 average 15.
    if (e.aggregate == AggregateKind::Average)
        return counted == 0 ? Value() : Value(total / double(counted));
    return best;
}

Value TreeWalker::evalGroupAggregate(const AggregateExpr& e)
{
    // Searches from the innermost frame outwards, so the nearest group wins.
    for (auto frame = m_rows.rbegin(); frame != m_rows.rend(); ++frame) {
        if (frame->group)
            return aggregate(e, *frame->group);
    }
    // Outside a group a bare БРОЙ is read as a field of that name. Only the `Node` part is copied
    // from the aggregate.
    if (e.bareCount) {
        FieldExpr count;
        static_cast<Node&>(count) = static_cast<const Node&>(e);
        count.name = QStringLiteral("БРОЙ");
        return readField(count);
    }
    throw runtimeError(e, aggregateWithoutSource.arg(aggregateName(e.aggregate)));
}

// Tells whether the expression holds an aggregate over the surrounding rows. One with its own
// source does not count, nor does a nested selection, and a bare count needs a grouping, since
// otherwise it may be a field.
bool TreeWalker::hasGroupAggregate(const Expr* e, bool hasGroupBy)
{
    if (!e)
        return false;
    switch (e->kind) {
    case ExprKind::Aggregate: {
        const auto* a = static_cast<const AggregateExpr*>(e);
        if (a->source)
            return false;
        return !(a->bareCount && !hasGroupBy);
    }
    case ExprKind::Select:
    case ExprKind::Distinct:
        return false;
    default:
        break;
    }
    std::vector<const Expr*> children;
    e->collectChildren(children);
    for (const Expr* child : children) {
        if (hasGroupAggregate(child, hasGroupBy))
            return true;
    }
    return false;
}

// Gathers the names an expression uses outside aggregates and nested selections. Columns are
// stored in upper case within brackets, which makes their case irrelevant and keeps them apart
// from fields of the same name.
void TreeWalker::collectReferences(const Expr* e, QSet<QString>& into)
{
    if (!e)
        return;
    switch (e->kind) {
    case ExprKind::Field:
        into.insert(static_cast<const FieldExpr*>(e)->name);
        return;
    case ExprKind::Column:
        into.insert(u'[' + static_cast<const ColumnExpr*>(e)->name.toUpper() + u']');
        return;
    case ExprKind::List: {
        const auto* list = static_cast<const ListExpr*>(e);
        // A list with a column name and at most one item is taken as a reference to that column;
        // otherwise its items are searched.
        if (!list->column.isEmpty() && list->items.size() <= 1) {
            into.insert(u'[' + list->column.toUpper() + u']');
            return;
        }
        break;
    }
    case ExprKind::Aggregate:
    case ExprKind::Select:
    case ExprKind::Distinct:
        return;
    default:
        break;
    }
    std::vector<const Expr*> children;
    e->collectChildren(children);
    for (const Expr* child : children)
        collectReferences(child, into);
}

// Every name a projection uses outside an aggregate must also occur in the grouping keys. Without
// keys nothing is allowed, so any such name is an error.
void TreeWalker::checkGroupedProjections(const SelectExpr& s) const
{
    QSet<QString> allowed;
    for (const ExprPtr& key : s.groupBy)
        collectReferences(key.get(), allowed);
    for (const SelectExpr::Column& column : s.columns) {
        QSet<QString> used;
        collectReferences(column.expr.get(), used);
        QStringList missing;
        for (const QString& reference : std::as_const(used)) {
            if (!allowed.contains(reference))
                missing.append(reference);
        }
        if (missing.isEmpty())
            continue;
        // The same name whatever the set's order.
        missing.sort();
        throw runtimeError(*column.expr,
                           s.groupBy.empty() ? mixedAggregates.arg(missing.first())
                                             : notGrouped.arg(missing.first()));
    }
}

// Each key starts with a mark of its type, so the number 1 and the text `1` form separate groups.
// Texts are trimmed and upper-cased: ` Иван` and `иван` fall together.
QString TreeWalker::groupKey(const Value& value)
{
    switch (value.type()) {
    case Value::Nothing:
        return QString(QChar(0));
    case Value::Number: {
        // + 0.0 makes −0 and 0 one group. round leaves numbers too large to
        // scale as they are, so huge magnitudes keep keys of their own. The
        // key is the rounded number's bits, which name it as exactly as its
        // digits and cost no conversion to text.
        const double x = ValueOps::round(value.number(), 9) + 0.0;
        // All NaN values get one pattern and so share a group. The explicit length below matters,
        // because any of the four 16-bit pieces may be zero.
        const quint64 bits = std::isnan(x) ? ~quint64(0) : std::bit_cast<quint64>(x);
        const QChar key[5] = {QChar(0x0447), QChar(char16_t(bits >> 48)), QChar(char16_t(bits >> 32)),
                              QChar(char16_t(bits >> 16)), QChar(char16_t(bits))};
        return QString(key, 5);
    }
    case Value::Text:
        return QChar(0x0442) + value.text().trimmed().toUpper();
    default:
        return ValueOps::typeName(value) + ValueOps::toText(value);
    }
}

// Without keys all rows form one group, even when there are none, so an aggregate over no rows
// still has a group to work on. With keys, no rows give no groups. Groups stand in order of first
// appearance, and rows keep their order within them.
std::vector<TreeWalker::Rows> TreeWalker::groupRows(const SelectExpr& s, const Rows& rows)
{
    std::vector<Rows> groups;
    if (s.groupBy.empty()) {
        groups.push_back(rows);
        return groups;
    }
    QHash<QString, size_t> groupOf;
    for (const auto& row : rows) {
        QString key;
        {
            RowScope current(*this, RowFrame{row, nullptr});
            for (const ExprPtr& expr : s.groupBy) {
                key += groupKey(eval(*expr));
                // Ends each part, so the texts `аб`, `в` and `а`, `бв` do not run together into
                // similar keys.
                key += QChar(1);
            }
        }
        const auto found = groupOf.constFind(key);
        if (found != groupOf.constEnd()) {
            groups[*found].push_back(row);
        } else {
            // The index is taken before the push, when the size equals the position the new group
            // will get.
            groupOf.insert(key, groups.size());
            groups.push_back(Rows{row});
        }
    }
    return groups;
}

} // namespace Script
