#include "services/literature/OpenAlex.h"

#include "services/http/Endpoints.h"
#include "services/http/Http.h"
#include "services/llm/Cancelled.h"
#include "services/llm/RunPause.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

constexpr int tries = 3;
constexpr int batchLimit = 50;

// What a refused id leaves as the last status: a request the service would
// have rejected as bad.
constexpr int refusedIdStatus = 400;

thread_local int t_lastStatus = 200;

// An id that stays the one segment after "/works/": an empty one, "." or ".."
// would name the list of works or a parent path, and a slash (or a backslash,
// which some servers read as one) another path once a proxy decodes "%2F".
bool segmentId(const QString& id)
{
    return !id.isEmpty() && id != u"." && id != u".." && !id.contains(u'/') && !id.contains(u'\\');
}

// An id that stays one value of the batch filter: "," would start another
// filter and "|" another alternative.
bool batchableId(const QString& id)
{
    return !id.isEmpty() && !id.contains(u',') && !id.contains(u'|');
}

QByteArray encodedQuery(const OpenAlex::QueryItems& items)
{
    QByteArray query;
    for (const auto& [key, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return query;
}

} // namespace

const QString OpenAlex::selectFields =
    QStringLiteral("id,doi,display_name,publication_year,cited_by_count,abstract_inverted_index,"
                   "primary_topic,referenced_works,related_works,is_retracted,authorships,open_access,"
                   "best_oa_location");

OpenAlex::OpenAlex(QString apiKey, OpenAlexUsage* usage, const std::atomic<bool>* cancel)
    : m_apiKey(std::move(apiKey)), m_usage(usage), m_cancel(cancel)
{}

int OpenAlex::lastStatus()
{
    return t_lastStatus;
}

QJsonObject OpenAlex::request(const QString& path, const QueryItems& items, Kind kind) const
{
    if (m_usage->limited.load(std::memory_order_acquire)) {
        t_lastStatus = 429;
        return {};
    }

    // The key travels only inside the address; it is never logged or shown.
    QueryItems all = items;
    if (!m_apiKey.isEmpty())
        all.append({QStringLiteral("api_key"), m_apiKey});
    const QUrl url = QUrl::fromEncoded(
        Endpoints::openalex().toUtf8() + path.toUtf8() + '?' + encodedQuery(all), QUrl::StrictMode);
    const Http::Headers headers = {{"accept", "application/json"}};

    Http::Response response;
    for (int i = 0; i < tries; ++i) {
        response = Http::get(url, headers, Http::literature, m_cancel);
        if (response.cancelled || (m_cancel && m_cancel->load()))
            throw Cancelled();
        if (response.tooLarge) {
            t_lastStatus = replyTooLarge;
            return {};
        }
        if (response.status == 429) {
            m_usage->limited.store(true, std::memory_order_release);
            t_lastStatus = 429;
            return {};
        }
        if (Http::retryable(response) && i + 1 < tries) {
            // Sliced like every other wait of a run, so a stop ends it within a slice.
            RunPause::wait(1000 << i, m_cancel);
            continue;
        }
        break;
    }

    t_lastStatus = response.status;
    if (response.status != 200)
        return {};
    switch (kind) {
    case Search:
        m_usage->searches.fetch_add(1);
        break;
    case Batch:
        m_usage->batches.fetch_add(1);
        break;
    case Single:
        m_usage->singles.fetch_add(1);
        break;
    }
    return QJsonDocument::fromJson(response.body).object();
}

OpenAlex::WorksPage OpenAlex::searchWorks(const QString& query, int n, const QString& filter) const
{
    QueryItems items;
    if (!query.isEmpty())
        items.append({QStringLiteral("search"), query});
    items.append({QStringLiteral("per-page"), QString::number(n)});
    items.append({QStringLiteral("select"), selectFields});
    if (!filter.isEmpty())
        items.append({QStringLiteral("filter"), filter});

    const QJsonObject reply = request(QStringLiteral("/works"), items, Search);
    WorksPage page;
    page.total = reply.value("meta").toObject().value("count").toInt(0);
    for (const QJsonValue& v : reply.value("results").toArray())
        page.works.append(parseWork(v.toObject()));
    return page;
}

QList<Topic> OpenAlex::searchTopics(const QString& query, int n) const
{
    const QueryItems items = {
        {QStringLiteral("search"), query},
        {QStringLiteral("per-page"), QString::number(n)},
        {QStringLiteral("select"), QStringLiteral("id,display_name,subfield,field,domain,works_count")},
    };
    const QJsonObject reply = request(QStringLiteral("/topics"), items, Search);
    QList<Topic> topics;
    for (const QJsonValue& v : reply.value("results").toArray())
        topics.append(parseTopic(v.toObject()));
    return topics;
}

QList<Work> OpenAlex::works(const QList<QString>& ids) const
{
    QList<QString> kept;
    for (const QString& id : ids.mid(0, batchLimit)) {
        if (batchableId(id))
            kept.append(id);
    }
    if (kept.isEmpty())
        return {};
    const QueryItems items = {
        {QStringLiteral("filter"), QStringLiteral("openalex:") + QStringList(kept).join(u'|')},
        {QStringLiteral("per-page"), QString::number(kept.size())},
        {QStringLiteral("select"), selectFields},
    };
    const QJsonObject reply = request(QStringLiteral("/works"), items, Batch);
    QList<Work> result;
    for (const QJsonValue& v : reply.value("results").toArray())
        result.append(parseWork(v.toObject()));
    return result;
}

Work OpenAlex::work(const QString& id) const
{
    // The id comes from replies and the model: it stays one path segment,
    // whatever it holds, and one that would name another path is never sent.
    if (!segmentId(id)) {
        t_lastStatus = refusedIdStatus;
        return {};
    }
    const QString path = QStringLiteral("/works/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
    const QJsonObject reply = request(path, {{QStringLiteral("select"), selectFields}}, Single);
    if (reply.isEmpty())
        return {};
    return parseWork(reply);
}
