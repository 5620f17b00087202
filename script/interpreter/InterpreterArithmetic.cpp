// Arithmetic and comparisons over numbers read from variables, literals,
// record fields and list items, worked out without a value made for each
// operand and partial result. Such an expression changes nothing, so it is
// first worked out quietly; anything unusual (an operand that is not a
// number, a division by zero, an index outside its list, a result out of
// range, a deep expression) sends it back to the general path, which
// evaluates it again from the start and gives the same errors at the same
// step. The steps its nodes count are added once it is done.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"

#include <cmath>

namespace Script {

namespace {

// Deeper expressions take the general path: retrying the quiet one at every
// level of a long chain must not cost more than a bounded walk.
constexpr int quietDepth = 24;

} // namespace

bool TreeWalker::quietNested(const Expr& e, double* out, int* steps, int depth) const
{
    switch (e.kind) {
    case ExprKind::Member: {
        // A field of a record a variable holds: the member's step and the name's.
        const auto& member = static_cast<const MemberExpr&>(e);
        if (member.object->kind != ExprKind::Name)
            return false;
        const Value* target = borrowSite(static_cast<const NameExpr&>(*member.object));
        if (!target || !target->isRecord())
            return false;
        const Value* field = target->record()->find(member.name);
        if (!field || !field->isNumber())
            return false;
        *out = field->number();
        *steps += 2;
        return true;
    }
    case ExprKind::Index: {
        // An item of a list a variable holds: the index's step, the list's
        // and those of the position.
        const auto& index = static_cast<const IndexExpr&>(e);
        if (index.object->kind != ExprKind::Name || depth >= quietDepth)
            return false;
        const Value* target = borrowSite(static_cast<const NameExpr&>(*index.object));
        if (!target || !target->isList())
            return false;
        double d = 0;
        if (!quietNumber(*index.index, &d, steps, depth + 1))
            return false;
        // listIndex's whole-number case; anything else takes the general path.
        const std::vector<Value>& items = target->list()->items;
        const qint64 at = wholePosition(d, qint64(items.size()));
        if (at < 0)
            return false;
        const Value& item = items[size_t(at)];
        if (!item.isNumber())
            return false;
        *out = item.number();
        *steps += 2;
        return true;
    }
    case ExprKind::Unary: {
        const auto& unary = static_cast<const UnaryExpr&>(e);
        if (unary.logicalNot || depth >= quietDepth)
            return false;
        double x = 0;
        if (!quietNumber(*unary.operand, &x, steps, depth + 1))
            return false;
        *out = -x;
        *steps += 1;
        return true;
    }
    case ExprKind::Binary: {
        const auto& binary = static_cast<const BinaryExpr&>(e);
        if (!isArithmetic(binary.op) || depth >= quietDepth)
            return false;
        double x = 0;
        double y = 0;
        if (!quietNumber(*binary.left, &x, steps, depth + 1) || !quietNumber(*binary.right, &y, steps, depth + 1)
            || !quietArithmetic(binary.op, x, y, out))
            return false;
        *steps += 1;
        return true;
    }
    default:
        return false;
    }
}

void TreeWalker::stepsCrossed(int added)
{
    // The checkpoints tick() would have reached on the way, each seeing the
    // step count it would have seen.
    const qint64 end = steps();
    const qint64 before = end - added;
    for (qint64 at = (before | 1023) + 1; at <= end; at += 1024) {
        setSteps(at);
        m_host->checkpoint();
    }
    setSteps(end);
}

void TreeWalker::arithmeticFailed(BinaryOp op, double b, double result, const Node& at) const
{
    if ((op == BinaryOp::Divide || op == BinaryOp::Modulo) && b == 0)
        failDivisionByZero(at);
    if (!isArithmetic(op))
        throw runtimeError(at, InterpreterMessages::unknownOperator);
    notFinite(result, at);
}

} // namespace Script
