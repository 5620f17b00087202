#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// How far the cycle in progress has come, saved with the research memory so
// that a run stopped or killed inside a cycle goes on with its next phase:
// the phases done and what they hand to the phases still to come, which the
// memory's own records do not hold.
struct CycleProgress {
    // The literature one direction's search found this cycle: the works by
    // id (their records are the memory's known works).
    struct Found {
        QString direction; // the direction's title
        int total = 0;     // matches reported for its first query
        QStringList works;

        QJsonObject toJson() const;
        static Found fromJson(const QJsonObject& object);
    };

    bool open = false;                           // the memory's cycle has begun and is not closed yet
    int phasesDone = 0;                          // of the cycle's phases, in order
    QStringList notes;                           // for the meta-review
    QList<QPair<QString, QString>> similarPairs; // for the tournament
    QList<Found> literature;                     // for the generation

    QJsonObject toJson() const;
    // Missing keys give a closed cycle: an older memory resumes with a new one.
    static CycleProgress fromJson(const QJsonObject& object);
};
