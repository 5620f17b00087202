#pragma once

#include <QStringView>

// Where an inline formula between dollars ends, as the protection pass and
// the table cells find it.
namespace MathDelimiters {

// The closing "$" of an inline formula opened at `open`, searched before
// `limit`; -1 with `stop` set to where the search gave up (a blank line or
// the limit).
qsizetype inlineCloser(QStringView text, qsizetype open, qsizetype limit, qsizetype* stop);

} // namespace MathDelimiters
