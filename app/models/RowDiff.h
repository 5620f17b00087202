#pragma once

#include <QList>
#include <QString>

// How a list of rows becomes another, told by the rows' keys: the steps that
// keep every row whose key stays, in place or moved, so that a view keeps
// its delegates for them. A key may repeat: its n-th row before is its n-th
// row after. The fewest rows are moved: those outside the longest run of
// rows already in their order.
namespace RowDiff {

struct Step {
    enum Kind { Remove, Move, Insert };
    Kind kind;
    // Remove: the rows first … last of the list as it stands.
    // Move: the row `first` goes to index `to`.
    // Insert: the new rows first … last, at their own indices.
    int first = 0;
    int last = 0;
    int to = 0;

    bool operator==(const Step&) const = default;
};

// The steps, in the order they apply, from `before` to `after`: removals
// from the end backwards, then moves, then insertions front to back. Rows
// that stand where they were need no step.
QList<Step> plan(const QList<QString>& before, const QList<QString>& after);

} // namespace RowDiff
