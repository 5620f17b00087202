#pragma once

#include "research/records/CycleProgress.h"
#include "research/records/Direction.h"
#include "research/records/Hypothesis.h"
#include "research/records/Match.h"
#include "services/literature/Topic.h"
#include "services/literature/Work.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The whole state of one run of the built-in method, saved as one JSON file
// so that a stopped run continues where it was. No lock of its own: the
// supervisor owns its instance, every other reader loads its own copy.
class ContextMemory
{
public:
    QString goal;
    QStringList constraints;
    QStringList preferences;
    QStringList anchors;
    QStringList attachments;
    QList<Work> seedWorks;
    QList<Topic> topics;
    QList<Direction> directions;
    QList<Hypothesis> hyps;     // creation order, whatever the status
    QList<Match> matches;       // order played
    QHash<QString, Work> works; // every work seen, by id
    QStringList reviewNotes;
    QString metaFeedback;
    QStringList guidance;
    QStringList lastTop;
    int cycle = 0;
    int nextId = 1;
    QString overview; // Markdown
    QStringList contacts;
    // The run's usage counters as of this save: what the answers kept here
    // cost, so that a run resumed after a crash counts on from them.
    QVariantMap usage;
    CycleProgress progress; // of the cycle `cycle` while it is open

    QJsonObject toJson() const;
    // Replaces every member from the object; missing keys give defaults.
    void fromJson(const QJsonObject& object);

    // Writes the memory atomically (the old file stays whole on failure),
    // creating the folder when needed. On failure the reason goes to *error.
    bool save(const QString& path, QString* error = nullptr) const;
    // False, with the memory unchanged, for a missing or malformed file.
    bool load(const QString& path);

    // The first hypothesis with exactly this id, or null. Valid until hyps changes.
    Hypothesis* find(const QString& id);
    QList<Hypothesis> active() const; // status "new" or "reviewed"
    QList<Hypothesis> ranked() const; // active, by rating, stable
    QStringList topIds(int n) const;  // negative n: all
};
