// Quiet arithmetic: the parts of QuietArithmetic.h that are not inline.
#include "script/interpreter/QuietArithmetic.h"

#include "script/interpreter/InterpreterMessages.h"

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
        // A field of a record a variable holds. The steps of the reads are
        // gathered in a local, kept in a register, and added once.
        const auto& member = static_cast<const MemberExpr&>(e);
        if (member.object->kind != ExprKind::Name)
            return false;
        int read = 0;
        const Value* target = nameInPlace(static_cast<const NameExpr&>(*member.object), &read);
        if (!target || !target->isRecord())
            return false;
        const Value* field = fieldInPlace(*target->record(), member.name, &read);
        if (!field || !field->isNumber())
            return false;
        *out = field->number();
        *steps += read;
        return true;
    }
    case ExprKind::Index: {
        // An item of a list a variable holds, at a position worked out quietly.
        const auto& index = static_cast<const IndexExpr&>(e);
        if (index.object->kind != ExprKind::Name || depth >= quietDepth)
            return false;
        int read = 0;
        const Value* target = nameInPlace(static_cast<const NameExpr&>(*index.object), &read);
        if (!target || !target->isList())
            return false;
        double d = 0;
        if (!quietNumber(*index.index, &d, steps, depth + 1))
            return false;
        const Value* item = itemInPlace(*target->list(), d, &read);
        if (!item || !item->isNumber())
            return false;
        *out = item->number();
        *steps += read;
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
        if (!quietNumber(*binary.left, &x, steps, depth + 1)
            || !quietNumber(*binary.right, &y, steps, depth + 1) || !quietArithmetic(binary.op, x, y, out))
            return false;
        *steps += 1;
        return true;
    }
    default:
        return false;
    }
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
