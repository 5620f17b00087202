#pragma once

#include "script/frontend/Expr.h"
#include "script/numbers/WholeNumber.h"

#include <algorithm>
#include <cmath>

// The language's rules for numbers, written once: equality within a
// tolerance, the order and comparison operators built on it, whole numbers
// (WholeNumber.h), and the values of a counted range. The operators, list membership,
// СЪДЪРЖА, ИЗБЕРИ, the queries and the interpreter's shortcuts all call
// these, so that no two of them can disagree on a pair of numbers.
namespace Script::NumberRules {

// Two numbers are equal when they differ by at most this part of the larger
// of them (or of 1, near zero).
inline constexpr double tolerance = 1e-9;
inline constexpr double wholeSlack = WholeNumber::slack;
using WholeNumber::isWhole;

inline bool equal(double a, double b)
{
    return std::fabs(a - b) <= std::max(std::max(std::fabs(a), std::fabs(b)), 1.0) * tolerance;
}

// -1, 0 or 1; 0 for numbers that are equal.
inline int order(double a, double b)
{
    if (equal(a, b))
        return 0;
    return a < b ? -1 : 1;
}

// Whether an order (-1, 0, 1) satisfies the comparison = <> < <= > or >=.
inline bool satisfies(BinaryOp op, int order)
{
    switch (op) {
    case BinaryOp::Equal:
        return order == 0;
    case BinaryOp::NotEqual:
        return order != 0;
    case BinaryOp::Less:
        return order < 0;
    case BinaryOp::LessEqual:
        return order <= 0;
    case BinaryOp::Greater:
        return order > 0;
    default:
        return order >= 0;
    }
}

// The yes/no of a comparison operator = <> < <= > >= for two numbers:
// satisfies(op, order(a, b)), with the order's second test made only
// when the operator needs it.
inline bool compare(BinaryOp op, double a, double b)
{
    switch (op) {
    case BinaryOp::Equal:
        return equal(a, b);
    case BinaryOp::NotEqual:
        return !equal(a, b);
    case BinaryOp::Less:
        return a < b && !equal(a, b);
    case BinaryOp::LessEqual:
        return a < b || equal(a, b);
    case BinaryOp::Greater:
        return !(a < b) && !equal(a, b);
    default:
        return !(a < b) || equal(a, b);
    }
}

// How many values a range from `from` to `to` by a step other than 0 has
// (ЗА … ОТ … ДО, ПАРАЛЕЛНО ЗА … ОТ … ДО, РЕДИЦА): a `to` that the steps miss
// by rounding alone is reached. Zero or less, or NaN: none.
inline double rangeCount(double from, double to, double step)
{
    return std::floor((to - from) / step + wholeSlack) + 1;
}

// Value `k` (from 0) of that range, with no error carried from one value to
// the next.
inline double rangeValue(double from, double step, double k)
{
    return std::fma(k, step, from);
}

} // namespace Script::NumberRules
