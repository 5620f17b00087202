#include "script/frontend/Expr.h"

#include "script/frontend/Stmt.h"

namespace Script {

namespace {

void add(std::vector<const Expr*>& out, const ExprPtr& e)
{
    if (e)
        out.push_back(e.get());
}

void addAll(std::vector<const Expr*>& out, const ExprList& list)
{
    for (const auto& e : list)
        add(out, e);
}

} // namespace

Expr::~Expr() = default;

void Expr::collectChildren(std::vector<const Expr*>&) const {}

namespace {

bool numericOperand(const Expr& e)
{
    return e.kind == ExprKind::Name
        || (e.kind == ExprKind::Literal && static_cast<const LiteralExpr&>(e).literal == LiteralKind::Number)
        || e.numeric;
}

} // namespace

void markNumeric(Expr& e)
{
    switch (e.kind) {
    case ExprKind::Binary: {
        const auto& b = static_cast<const BinaryExpr&>(e);
        e.numeric = b.op <= BinaryOp::Power && numericOperand(*b.left) && numericOperand(*b.right);
        break;
    }
    case ExprKind::Unary: {
        const auto& u = static_cast<const UnaryExpr&>(e);
        e.numeric = !u.logicalNot && numericOperand(*u.operand);
        break;
    }
    case ExprKind::Member:
        e.numeric = static_cast<const MemberExpr&>(e).object->kind == ExprKind::Name;
        break;
    case ExprKind::Index: {
        const auto& i = static_cast<const IndexExpr&>(e);
        e.numeric = i.object->kind == ExprKind::Name && numericOperand(*i.index);
        break;
    }
    default:
        e.numeric = false;
    }
}

void TextExpr::collectChildren(std::vector<const Expr*>& out) const
{
    for (const auto& part : parts)
        add(out, part.expr);
}

void ListExpr::collectChildren(std::vector<const Expr*>& out) const
{
    addAll(out, items);
}

void RecordExpr::collectChildren(std::vector<const Expr*>& out) const
{
    addAll(out, values);
}

void MemberExpr::collectChildren(std::vector<const Expr*>& out) const
{
    add(out, object);
}

void IndexExpr::collectChildren(std::vector<const Expr*>& out) const
{
    add(out, object);
    add(out, index);
}

void CallExpr::collectChildren(std::vector<const Expr*>& out) const
{
    addAll(out, args);
}

void UnaryExpr::collectChildren(std::vector<const Expr*>& out) const
{
    add(out, operand);
}

void BinaryExpr::collectChildren(std::vector<const Expr*>& out) const
{
    add(out, left);
    add(out, right);
}

void BetweenExpr::collectChildren(std::vector<const Expr*>& out) const
{
    add(out, value);
    add(out, low);
    add(out, high);
}

void AggregateExpr::collectChildren(std::vector<const Expr*>& out) const
{
    add(out, value);
    if (source) {
        add(out, source->expr);
        addAll(out, source->tables);
    }
    add(out, condition);
}

void SelectExpr::collectChildren(std::vector<const Expr*>& out) const
{
    for (const auto& column : columns)
        add(out, column.expr);
    if (source) {
        add(out, source->expr);
        addAll(out, source->tables);
    }
    add(out, where);
    addAll(out, groupBy);
    for (const auto& order : orderBy)
        add(out, order.expr);
    add(out, limit);
}

void DistinctExpr::collectChildren(std::vector<const Expr*>& out) const
{
    add(out, value);
    if (source)
        add(out, source->expr);
    add(out, condition);
}

void WidgetExpr::collectChildren(std::vector<const Expr*>& out) const
{
    add(out, label);
    add(out, choices);
    add(out, min);
    add(out, max);
    add(out, step);
    add(out, initial);
}

void WaitExpr::collectChildren(std::vector<const Expr*>& out) const
{
    add(out, question);
    add(out, choices);
}

void ParallelExpr::collectChildren(std::vector<const Expr*>& out) const
{
    add(out, items);
    add(out, from);
    add(out, to);
    add(out, step);
    add(out, atOnce);
}

} // namespace Script
