#include "research/agents/KeptCalls.h"

#include "research/records/AnswerJournal.h"
#include "services/llm/LlmClient.h"

#include <QJsonArray>

namespace Agents {

namespace {

AnswerJournal::Usage modelCost()
{
    const LlmCost cost = LlmClient::lastCallCost();
    AnswerJournal::Usage usage;
    usage.calls = cost.calls;
    usage.inputTokens = cost.inputTokens;
    usage.outputTokens = cost.outputTokens;
    return usage;
}

// A search counts once it has been answered.
AnswerJournal::Usage searchCost()
{
    AnswerJournal::Usage usage;
    usage.searches = OpenAlex::lastStatus() == 200 ? 1 : 0;
    return usage;
}

AnswerJournal::Usage noCost()
{
    return {};
}

template <typename Record>
QJsonArray arrayOf(const QList<Record>& records)
{
    QJsonArray array;
    for (const Record& record : records)
        array.append(record.toJson());
    return array;
}

template <typename Record>
QList<Record> listOf(const QJsonValue& value)
{
    QList<Record> records;
    for (const QJsonValue& v : value.toArray())
        records.append(Record::fromJson(v.toObject()));
    return records;
}

} // namespace

QJsonObject askModel(const LlmClient& llm, const QString& system, const QString& prompt,
                     const QJsonObject& schema, Effort effort)
{
    return AnswerJournal::answer({QStringLiteral("model"),
                                  {system, prompt, schema, LlmClient::effortWord(effort)},
                                  [&] { return QJsonValue(llm.json(system, prompt, schema, effort)); },
                                  modelCost})
        .toObject();
}

OpenAlex::WorksPage searchWorks(const OpenAlex& openAlex, const QString& query, int n, const QString& filter)
{
    const QJsonObject kept =
        AnswerJournal::answer({QStringLiteral("search"),
                               {query, n, filter},
                               [&] {
                                   const OpenAlex::WorksPage page = openAlex.searchWorks(query, n, filter);
                                   return QJsonValue(
                                       QJsonObject{{QStringLiteral("total"), page.total},
                                                   {QStringLiteral("works"), arrayOf(page.works)}});
                               },
                               searchCost})
            .toObject();
    OpenAlex::WorksPage page;
    page.total = kept.value(QLatin1StringView("total")).toInt(0);
    page.works = listOf<Work>(kept.value(QLatin1StringView("works")));
    return page;
}

QList<Topic> searchTopics(const OpenAlex& openAlex, const QString& query, int n)
{
    return listOf<Topic>(
        AnswerJournal::answer({QStringLiteral("topics"),
                               {query, n},
                               [&] { return QJsonValue(arrayOf(openAlex.searchTopics(query, n))); },
                               searchCost}));
}

QList<Work> fetchWorks(const OpenAlex& openAlex, const QList<QString>& ids)
{
    return listOf<Work>(
        AnswerJournal::answer({QStringLiteral("works"), QJsonArray::fromStringList(ids),
                               [&] { return QJsonValue(arrayOf(openAlex.works(ids))); }, noCost}));
}

Work fetchWork(const OpenAlex& openAlex, const QString& id)
{
    return Work::fromJson(
        AnswerJournal::answer(
            {QStringLiteral("work"), {id}, [&] { return QJsonValue(openAlex.work(id).toJson()); }, noCost})
            .toObject());
}

} // namespace Agents
