/*
 * Chooses who meets in a round and moves the Elo ratings after a verdict. choose collects id pairs
 * through Pairings::add, whose 0 or 1 result both filters repeats and counts towards a newcomer's
 * three. apply then turns one verdict into new ratings with the help of expected.
 */
#include "research/supervisor/Tournament.h"

#include <algorithm>
#include <cmath>

namespace Tournament {

namespace {

constexpr int pairingsPerNewcomer = 3;

} // namespace

int Pairings::add(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    const QString key = a < b ? a + b : b + a;
    if (keys.contains(key))
        return 0;
    keys.insert(key);
    list.append(IdPair(a, b));
    return 1;
}

Pairings choose(const QList<Hypothesis>& ranked, const QList<IdPair>& similar, int topN)
{
    Pairings pairings;
    for (const Hypothesis& q : ranked) {
        if (q.matches > 0)
            continue;
        // Counts only pairs new to the round, so a newcomer already drawn by an earlier one can
        // end up in more than three.
        int added = 0;
        for (const IdPair& pair : similar) {
            if (added >= pairingsPerNewcomer)
                break;
            if (pair.first == q.id || pair.second == q.id)
                added += pairings.add(pair.first, pair.second);
        }
        for (const Hypothesis& s : ranked) {
            if (added >= pairingsPerNewcomer)
                break;
            added += pairings.add(q.id, s.id);
        }
    }
    if (pairings.list.isEmpty()) {
        const int m = std::min<int>(topN, int(ranked.size()));
        for (int i = 1; i < m; ++i)
            pairings.add(ranked.at(i - 1).id, ranked.at(i).id);
    }
    return pairings;
}

double expected(double ratingA, double ratingB)
{
    return 1.0 / (std::pow(10.0, (ratingB - ratingA) / 400.0) + 1.0);
}

void apply(Hypothesis& a, Hypothesis& b, const QString& winner, double k)
{
    // Taken before either rating changes, so the two moves mirror each other: equal ratings with k
    // = 32 give +16 and -16.
    const double e = expected(a.elo, b.elo);
    const double s = winner == a.id ? 1.0 : 0.0;
    a.elo += k * (s - e);
    b.elo += k * ((1.0 - s) - (1.0 - e));
    ++a.matches;
    ++b.matches;
    ++(s == 1.0 ? a : b).wins;
}

} // namespace Tournament
