#pragma once

// Quiet arithmetic: arithmetic and comparisons over numbers read from
// variables, number literals, record fields and list items, worked out
// without a value made for each operand and partial result, and without
// counting a step until it is done. Such an expression changes nothing (the
// parser marks it `numeric`), so it is first worked out quietly and its
// steps are added at the end, with the checkpoints they cross. Anything
// unusual (an operand that is not a number, a division by zero, an index
// outside its list, a result out of range, an expression deeper than a
// bounded walk) makes these give false having counted nothing, and the
// caller evaluates the expression again from the start on the general path,
// which gives the same errors at the same step.
#include "script/interpreter/NumberRules.h"
#include "script/interpreter/TreeWalker.h"

#include <cmath>

namespace Script {

inline bool TreeWalker::quietNumber(const Expr& e, double* out, int* steps, int depth) const
{
    if (e.kind == ExprKind::Name) {
        const Value* value = nameInPlace(static_cast<const NameExpr&>(e), steps);
        if (!value || !value->isNumber())
            return false;
        *out = value->number();
        return true;
    }
    if (e.kind == ExprKind::Literal) {
        const auto& literal = static_cast<const LiteralExpr&>(e);
        if (literal.literal != LiteralKind::Number)
            return false;
        *out = literal.number;
        *steps += 1;
        return true;
    }
    return quietNested(e, out, steps, depth);
}

inline bool TreeWalker::quietKind(const Expr& e)
{
    return e.kind == ExprKind::Name || e.kind == ExprKind::Literal || e.numeric;
}

inline bool TreeWalker::quietOperands(const BinaryExpr& e, double* x, double* y)
{
    if (!quietKind(*e.left) || !quietKind(*e.right))
        return false;
    int steps = 0;
    if (!quietNumber(*e.left, x, &steps, 1) || !quietNumber(*e.right, y, &steps, 1))
        return false;
    addSteps(steps);
    return true;
}

inline bool TreeWalker::plainNumber(const Expr& e, double* out)
{
    int steps = 0;
    if (!quietKind(e) || !quietNumber(e, out, &steps, 0))
        return false;
    addSteps(steps);
    return true;
}

inline bool TreeWalker::quietArithmetic(BinaryOp op, double a, double b, double* out)
{
    double r = 0;
    switch (op) {
    case BinaryOp::Add:
        r = a + b;
        break;
    case BinaryOp::Subtract:
        r = a - b;
        break;
    case BinaryOp::Multiply:
        r = a * b;
        break;
    case BinaryOp::Divide:
        if (b == 0) [[unlikely]]
            return false;
        r = a / b;
        break;
    case BinaryOp::Modulo:
        if (b == 0) [[unlikely]]
            return false;
        // Whole numbers below 2^31 take the integer remainder, which is
        // exactly what the general form gives them, without its fma.
        // Both fit 32 bits, whose division costs less than one of 64.
        if (std::fabs(a) < 2147483648.0 && std::fabs(b) < 2147483648.0 && a == double(qint64(a))
            && b == double(qint64(b))) {
            const qint32 x = qint32(a);
            const qint32 y = qint32(b);
            qint32 m = x % y;
            if (m != 0 && (m < 0) != (y < 0))
                m += y;
            *out = double(m);
            return true;
        }
        r = std::fma(-b, std::floor(a / b), a);
        break;
    case BinaryOp::Power:
        r = std::pow(a, b);
        break;
    default:
        return false;
    }
    *out = r;
    return std::isfinite(r);
}

inline Value TreeWalker::numbers(BinaryOp op, double a, double b, const Node& at) const
{
    switch (op) {
    case BinaryOp::Equal:
    case BinaryOp::NotEqual:
    case BinaryOp::Less:
    case BinaryOp::LessEqual:
    case BinaryOp::Greater:
    case BinaryOp::GreaterEqual:
        return NumberRules::compare(op, a, b);
    default: {
        double r = 0;
        if (quietArithmetic(op, a, b, &r)) [[likely]]
            return r;
        arithmeticFailed(op, b, r, at);
    }
    }
}

} // namespace Script
