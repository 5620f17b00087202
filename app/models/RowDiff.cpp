#include "app/models/RowDiff.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace RowDiff {

namespace {

using Identity = std::pair<QString, int>; // the key and how many rows before had it

QList<Identity> identities(const QList<QString>& keys)
{
    QHash<QString, int> seen;
    QList<Identity> out;
    out.reserve(keys.size());
    for (const QString& key : keys)
        out.append({key, seen[key]++});
    return out;
}

// Whether each value belongs to one longest increasing run of `values`.
QList<bool> longestIncreasing(const QList<int>& values)
{
    const qsizetype n = values.size();
    QList<int> tails;           // for each run length, the index ending the smallest tail
    QList<int> previous(n, -1); // the index before each one in its run
    for (int i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values.at(i),
                                         [&](int index, int value) { return values.at(index) < value; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<bool> in(n, false);
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous.at(i))
        in[i] = true;
    return in;
}

} // namespace

QList<Step> plan(const QList<QString>& before, const QList<QString>& after)
{
    if (before == after)
        return {};
    const QList<Identity> from = identities(before);
    const QList<Identity> to = identities(after);
    QHash<Identity, int> target;
    target.reserve(to.size());
    for (int i = 0; i < to.size(); ++i)
        target.insert(to.at(i), i);

    QList<Step> steps;
    // Rows whose key is gone, from the end backwards so that indices hold.
    QList<int> kept; // the new index of each row left, in the old order
    kept.reserve(from.size());
    QList<std::pair<int, int>> gone;
    for (int i = 0; i < from.size(); ++i) {
        const auto it = target.constFind(from.at(i));
        if (it != target.cend()) {
            kept.append(*it);
        } else if (!gone.isEmpty() && gone.last().second == i - 1) {
            gone.last().second = i;
        } else {
            gone.append({i, i});
        }
    }
    for (auto it = gone.crbegin(); it != gone.crend(); ++it)
        steps.append({Step::Remove, it->first, it->second, 0});

    // The rows out of order go, one by one, right after the nearest row
    // before them in the new order that is already in place.
    const QList<bool> inRun = longestIncreasing(kept);
    QList<bool> placed(to.size(), false);
    QList<int> outOfOrder;
    for (int i = 0; i < kept.size(); ++i) {
        if (inRun.at(i))
            placed[kept.at(i)] = true;
        else
            outOfOrder.append(kept.at(i));
    }
    std::sort(outOfOrder.begin(), outOfOrder.end());
    for (const int row : outOfOrder) {
        const int at = int(kept.indexOf(row));
        int before = -1;
        for (int i = 0; i < kept.size(); ++i) {
            if (placed.at(kept.at(i)) && kept.at(i) < row)
                before = i;
        }
        const int dest = before < 0 ? 0 : (at > before ? before + 1 : before);
        if (dest != at) {
            steps.append({Step::Move, at, at, dest});
            kept.move(at, dest);
        }
        placed[row] = true;
    }

    // Now in order: the new rows fill the gaps.
    int k = 0;
    for (int i = 0; i < to.size();) {
        if (k < kept.size() && kept.at(k) == i) {
            ++k;
            ++i;
            continue;
        }
        const int first = i;
        while (i < to.size() && !(k < kept.size() && kept.at(k) == i))
            ++i;
        steps.append({Step::Insert, first, i - 1, 0});
    }
    return steps;
}

} // namespace RowDiff
