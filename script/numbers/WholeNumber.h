#pragma once

#include <cmath>

// The whole-number rule, below both the front end (header values that must
// be whole) and the interpreter (indexes, counts, ranges), so that neither
// reaches into the other for it.
namespace Script::WholeNumber {

// What rounding may leave between a number and the whole number it stands for.
inline constexpr double slack = 1e-9;

// Within rounding of a whole number (NaN is not). An index, a count or a
// number of decimals must be one.
inline bool isWhole(double x)
{
    return std::fabs(x - std::round(x)) <= slack;
}

} // namespace Script::WholeNumber
