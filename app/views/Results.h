#pragma once

#include "app/views/ViewContext.h"
#include "research/records/ContextMemory.h"

#include <QDateTime>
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
};

// The results map of the session; refreshes the cache as needed.
QVariantMap build(const Views::Context& ctx, MemoryCache& cache);
QVariantMap hypothesis(const Views::Context& ctx, const MemoryCache& cache, const QVariantMap& results,
                       const QString& id);
QString overview(const Views::Context& ctx, const MemoryCache& cache);

} // namespace Results
