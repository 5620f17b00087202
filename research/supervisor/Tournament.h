#pragma once

#include "research/records/Hypothesis.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

// The pairing and rating rules of one round of the Elo tournament.
namespace Tournament {

using IdPair = QPair<QString, QString>;

// The pairings of one round, (A, B) in the order chosen, never one pair twice.
struct Pairings {
    QList<IdPair> list;
    QSet<QString> keys; // unordered pairs, smaller id first

    // 0 for a self pair or a repeat; else adds (a, b) and gives 1.
    int add(const QString& a, const QString& b);
};

// Every hypothesis that has never played starts up to three pairings: its
// similar partners first, then the strongest in rank order. When none has
// that, neighbours among the top `topN` play: 1st–2nd, 2nd–3rd, ...
Pairings choose(const QList<Hypothesis>& ranked, const QList<IdPair>& similar, int topN);

// A's expected score against B.
double expected(double ratingA, double ratingB);

// Applies one verdict: ratings by K·(S − E), both match counts, the winner's
// wins. Any winner but A's id counts as B's win (there are no draws).
void apply(Hypothesis& a, Hypothesis& b, const QString& winner, double k);

} // namespace Tournament
