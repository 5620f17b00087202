// Reading in place: the parts of InPlaceReads.h that are not inline.
#include "script/interpreter/InPlaceReads.h"

namespace Script {

bool TreeWalker::isPlain(const Expr* e)
{
    if (!e)
        return true;
    switch (e->kind) {
    case ExprKind::Literal:
    case ExprKind::Name:
    case ExprKind::Keyword:
        return true;
    case ExprKind::Text:
        for (const TextExpr::Part& part : static_cast<const TextExpr*>(e)->parts) {
            if (!isPlain(part.expr.get()))
                return false;
        }
        return true;
    case ExprKind::List:
        for (const ExprPtr& item : static_cast<const ListExpr*>(e)->items) {
            if (!isPlain(item.get()))
                return false;
        }
        return true;
    case ExprKind::Record:
        for (const ExprPtr& value : static_cast<const RecordExpr*>(e)->values) {
            if (!isPlain(value.get()))
                return false;
        }
        return true;
    case ExprKind::Unary:
        return isPlain(static_cast<const UnaryExpr*>(e)->operand.get());
    case ExprKind::Binary: {
        const auto* b = static_cast<const BinaryExpr*>(e);
        return isPlain(b->left.get()) && isPlain(b->right.get());
    }
    case ExprKind::Between: {
        const auto* b = static_cast<const BetweenExpr*>(e);
        return isPlain(b->value.get()) && isPlain(b->low.get()) && isPlain(b->high.get());
    }
    case ExprKind::Member:
        return isPlain(static_cast<const MemberExpr*>(e)->object.get());
    case ExprKind::Index: {
        const auto* i = static_cast<const IndexExpr*>(e);
        return isPlain(i->object.get()) && isPlain(i->index.get());
    }
    default:
        return false;
    }
}

const Value* TreeWalker::reachValue(const Expr& e, int* steps, bool* fixed)
{
    switch (e.kind) {
    case ExprKind::Name: {
        const auto& name = static_cast<const NameExpr&>(e);
        const Value* value = nameInPlace(name, steps);
        if (fixed && value) {
            const SiteRef* ref = siteOf(name.site);
            if (ref->kind == SiteRef::Local && walksOwnList(m_frame->variables[ref->index]))
                *fixed = false;
        }
        return value;
    }
    case ExprKind::Member: {
        checkStack(e);
        const auto& m = static_cast<const MemberExpr&>(e);
        const Value* target = reachValue(*m.object, steps, fixed);
        if (!target || !target->isRecord())
            return nullptr;
        if (fixed && target->record()->owner == m_branchId)
            *fixed = false;
        return fieldInPlace(*target->record(), m.name, steps);
    }
    case ExprKind::Index:
        checkStack(e);
        return reachElement(static_cast<const IndexExpr&>(e), steps, fixed);
    default:
        return nullptr;
    }
}

const Value* TreeWalker::reachElement(const IndexExpr& e, int* steps, bool* fixed)
{
    const Value* target = reachValue(*e.object, steps, fixed);
    if (!target || !(target->isList() || target->isRecord()))
        return nullptr;
    if (fixed && (target->isList() ? target->list()->owner : target->record()->owner) == m_branchId)
        *fixed = false;
    // The index: a number or a text written out, or a value reached in place.
    const Value* index = nullptr;
    double number = 0;
    const QString* name = nullptr;
    if (e.index->kind == ExprKind::Literal) {
        const auto& literal = static_cast<const LiteralExpr&>(*e.index);
        if (literal.literal != LiteralKind::Number)
            return nullptr;
        number = literal.number;
        *steps += 1;
    } else if (e.index->kind == ExprKind::Text) {
        const auto& text = static_cast<const TextExpr&>(*e.index);
        if (text.parts.size() != 1 || text.parts.front().expr)
            return nullptr;
        name = &text.parts.front().text;
        *steps += 1;
    } else {
        index = reachValue(*e.index, steps, nullptr);
        if (!index)
            return nullptr;
        if (index->isNumber())
            number = index->number();
        else if (index->isText())
            name = &index->text();
        else
            return nullptr;
    }
    if (target->isRecord())
        return name ? fieldInPlace(*target->record(), *name, steps) : nullptr;
    return name ? nullptr : itemInPlace(*target->list(), number, steps);
}

// A list, record or text no call made now in this branch can change: one
// outside the branch's own containers and variables, or in a variable of
// the current frame (a call runs in frames of its own), unless that variable
// names an item of a list the branch made and a loop walks.
const Value* TreeWalker::borrowFixed(const Expr& e)
{
    if (m_branchId == 0)
        return nullptr;
    int steps = 0;
    bool fixed = true;
    const Value* value = reachValue(e, &steps, &fixed);
    if (!value || !fixed || !lentInBranch(*value))
        return nullptr;
    addSteps(steps);
    return value;
}

// A variable of the caller's, or a field or an element reached from one:
// nothing can change it or let it go while the branch runs, so a loop may
// walk it without holding it.
const Value* TreeWalker::frozenValue(const Expr& e)
{
    if (m_branchId == 0)
        return nullptr;
    const Expr* root = &e;
    while (root->kind == ExprKind::Member || root->kind == ExprKind::Index) {
        root = root->kind == ExprKind::Member ? static_cast<const MemberExpr*>(root)->object.get()
                                              : static_cast<const IndexExpr*>(root)->object.get();
    }
    if (root->kind != ExprKind::Name)
        return nullptr;
    const SiteRef* ref = siteOf(static_cast<const NameExpr&>(*root).site);
    if (!ref || (ref->kind != SiteRef::Outer && ref->kind != SiteRef::Global))
        return nullptr;
    return borrowValue(e);
}

Value TreeWalker::compareInPlace(const BinaryExpr& e)
{
    // The left operand is read in place only when evaluating the right one
    // cannot change it.
    Value leftCopy;
    const Value& left = isPlain(e.right.get()) ? evalInPlace(*e.left, leftCopy) : (leftCopy = eval(*e.left));
    Value rightCopy;
    const Value& right = evalInPlace(*e.right, rightCopy);
    if (left.isNumber() && right.isNumber() && e.op <= BinaryOp::GreaterEqual)
        return numbers(e.op, left.number(), right.number(), e);
    return operate(e, left, right);
}

} // namespace Script
