#pragma once

#include "app/views/ResultsView.h"
#include "app/views/ViewContext.h"
#include "research/records/ContextMemory.h"
#include "research/records/Hypothesis.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The results panel and the hypothesis reader: the ranking of a session from
// its research memory (with the run's live hypotheses laid over it), the
// reader's record of one hypothesis, and the overview.
namespace Results {

// The research memory last read for the results, so that the file is parsed
// again only when it changed.
struct MemoryCache {
    std::optional<ContextMemory> memory;
    QString path;
    QDateTime modified;
    // The run's live hypotheses as last read, so that a rebuild that did not
    // bring a new live list does not read the same list again. `source`
    // shares the session's list: any change to that list detaches it. A new
    // list mostly repeats the last one, so each element is read again only
    // where it differs from the element of its id last read.
    struct Live {
        QVariantList source;
        QList<Hypothesis> parsed;
        QHash<QString, qsizetype> indexOf; // id → its place in `source` and `parsed`
    };
    mutable Live live;

    // Forgets the memory and its file.
    void clear() { *this = {}; }
};

// The results of the session; refreshes the cache from the session's memory
// file as needed.
View build(const Views::Context& ctx, MemoryCache& cache);
// The same for a memory file at `memoryPath`.
View build(const Views::Context& ctx, MemoryCache& cache, const QString& memoryPath);

// The row of one ranked hypothesis, which the results panel and the reader share.
ResultRow hypothesisRow(const Hypothesis& h, int rank, int cycle);
// The session's hypotheses as known now: the cached memory's, with the run's
// newer live hypotheses laid over them; `cycle` receives the current cycle.
QList<Hypothesis> currentHyps(const Views::Context& ctx, const MemoryCache& cache, int* cycle = nullptr);
// The demo's ranking, once its playback has reached the tournament.
View demoResults(const Views::Context& ctx);

// The reader's record of one hypothesis of `results`: its row's roles and
// what the reader shows beyond them; empty for an id not shown.
QVariantMap hypothesis(const Views::Context& ctx, const MemoryCache& cache, const View& results,
                       const QString& id);
QString overview(const Views::Context& ctx, const MemoryCache& cache);

} // namespace Results
