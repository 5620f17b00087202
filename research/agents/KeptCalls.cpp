#include "research/agents/KeptCalls.h"

#include "research/records/AnswerJournal.h"
#include "research/records/RecordArrays.h"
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
        AnswerJournal::answer(
            {QStringLiteral("search"),
             {query, n, filter},
             [&] {
                 const OpenAlex::WorksPage page = openAlex.searchWorks(query, n, filter);
                 return QJsonValue(QJsonObject{{QStringLiteral("total"), page.total},
                                               {QStringLiteral("works"), RecordArrays::toJson(page.works)}});
             },
             searchCost})
            .toObject();
    OpenAlex::WorksPage page;
    page.total = kept.value(QLatin1StringView("total")).toInt(0);
    page.works = RecordArrays::fromJson<Work>(kept.value(QLatin1StringView("works")));
    return page;
}

QList<Topic> searchTopics(const OpenAlex& openAlex, const QString& query, int n)
{
    return RecordArrays::fromJson<Topic>(AnswerJournal::answer(
        {QStringLiteral("topics"),
         {query, n},
         [&] { return QJsonValue(RecordArrays::toJson(openAlex.searchTopics(query, n))); },
         searchCost}));
}

QList<Work> fetchWorks(const OpenAlex& openAlex, const QList<QString>& ids)
{
    return RecordArrays::fromJson<Work>(AnswerJournal::answer(
        {QStringLiteral("works"), QJsonArray::fromStringList(ids),
         [&] { return QJsonValue(RecordArrays::toJson(openAlex.works(ids))); }, noCost}));
}

Work fetchWork(const OpenAlex& openAlex, const QString& id)
{
    return Work::fromJson(
        AnswerJournal::answer(
            {QStringLiteral("work"), {id}, [&] { return QJsonValue(openAlex.work(id).toJson()); }, noCost})
            .toObject());
}

} // namespace Agents
