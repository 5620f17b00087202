#pragma once
// Numbers as every view shows them: the script's text form of a number
// (decimal comma, no grouping) with the typographic minus, as the built-in
// methods write it in their badges, reports and tables.

#include <QString>

namespace NumberText {

// `value` in the script's text form, with − for a negative number.
QString of(double value);

// A text that is one plain decimal number ("-57,02", "-3.5", "−2") with the
// minus written as −; every other text as it is (ranges, ids, dates).
QString typographic(const QString& text);

} // namespace NumberText
