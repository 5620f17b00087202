#pragma once

#include "app/views/ResultRow.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

namespace Results {

// What the results panel shows above and beside the ranking.
struct Summary {
    Q_GADGET
    Q_PROPERTY(QString sessionId MEMBER sessionId)
    Q_PROPERTY(bool demo MEMBER demo)
    Q_PROPERTY(bool scripted MEMBER scripted)
    Q_PROPERTY(bool running MEMBER running)
    Q_PROPERTY(int cycle MEMBER cycle)
    Q_PROPERTY(QString cycleLabel MEMBER cycleLabel)
    Q_PROPERTY(int reviewed MEMBER reviewed)
    Q_PROPERTY(int matches MEMBER matches)
    Q_PROPERTY(QVariantList tiles MEMBER tiles)
    Q_PROPERTY(QString measure MEMBER measure)
    Q_PROPERTY(QString unit MEMBER unit)
    Q_PROPERTY(bool hasOverview MEMBER hasOverview)
    Q_PROPERTY(QString overviewTitle MEMBER overviewTitle)
    Q_PROPERTY(QString overviewSub MEMBER overviewSub)

public:
    QString sessionId;
    bool demo = false;
    bool scripted = false;
    bool running = false; // the run goes on: the ranking may change
    int cycle = 0;        // the cycle (a script's round) the ranking is of
    QString cycleLabel;   // how the panel names it
    int reviewed = 0;
    int matches = 0;
    // The figures over the ranking, {"k", "v"} each; none for the built-in
    // method's, which the panel counts itself.
    QVariantList tiles;
    // What a scripted ranking is ordered by: the field and its unit.
    QString measure;
    QString unit;
    bool hasOverview = false;
    QString overviewTitle;
    QString overviewSub;

    bool operator==(const Summary&) const = default;
};

// The results of a session: the ranking best first, the hypotheses that
// dropped out, and the summary.
struct View {
    QList<ResultRow> rows;
    QList<ResultRow> dropped;
    Summary summary;

    bool operator==(const View&) const = default;
};

} // namespace Results
