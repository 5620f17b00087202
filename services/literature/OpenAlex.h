#pragma once

#include "services/literature/OpenAlexUsage.h"
#include "services/literature/Topic.h"
#include "services/literature/Work.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <atomic>
#include <utility>

// Client of the OpenAlex REST API for one run. Immutable and callable from
// several worker threads at once; failures give empty results (see
// lastStatus), only a stop throws (Cancelled).
class OpenAlex
{
public:
    enum Kind { Search = 0, Batch = 1, Single = 2 };

    struct WorksPage {
        int total = 0;
        QList<Work> works;
    };

    using QueryItems = QList<std::pair<QString, QString>>;

    static const QString selectFields;

    OpenAlex(QString apiKey, OpenAlexUsage* usage, const std::atomic<bool>* cancel);

    WorksPage searchWorks(const QString& query, int n, const QString& filter) const;
    QList<Topic> searchTopics(const QString& query, int n) const;
    // At most the first 50 ids; an empty one or one holding "," or "|" is left
    // out rather than read as filter syntax.
    QList<Work> works(const QList<QString>& ids) const;
    // A default Work without a request for an empty id, "." or "..", or one
    // holding a slash or a backslash.
    Work work(const QString& id) const;

    // HTTP status of the calling thread's last finished request (200 on a
    // fresh thread, 429 when the run is limited, 0 without a connection,
    // replyTooLarge for a reply past Http::maxReplyBytes).
    static int lastStatus();
    static constexpr int replyTooLarge = -1;

    static QString reconstructAbstract(const QJsonObject& invertedIndex);
    static Work parseWork(const QJsonObject& object);
    static Topic parseTopic(const QJsonObject& object);

    QJsonObject request(const QString& path, const QueryItems& items, Kind kind) const;

private:
    QString m_apiKey;
    OpenAlexUsage* m_usage;
    const std::atomic<bool>* m_cancel;
};
