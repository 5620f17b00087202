#include "research/agents/Configuration.h"

#include "research/agents/AgentCall.h"
#include "research/agents/AgentContext.h"
#include "research/agents/KeptCalls.h"
#include "research/agents/ReplySchema.h"
#include "research/agents/prompts/ConfigurationPrompts.h"
#include "services/literature/OpenAlex.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QList>
#include <QSet>

#include <algorithm>

namespace Agents {

namespace {

namespace Text = ConfigurationPrompts;

constexpr int maxTopics = 15;
constexpr int topicsPerSearch = 5;
constexpr int maxPairSearches = 6;

QJsonObject stringArraySchema()
{
    return arraySchema(stringSchema({}), {});
}

QJsonObject directionSchema()
{
    return objectSchema({
        {QStringLiteral("title"), stringSchema({})},
        {QStringLiteral("rationale"), stringSchema({})},
        {QStringLiteral("topic"), stringSchema(Text::topicDescription)},
        {QStringLiteral("query"), stringSchema(Text::queryDescription)},
        {QStringLiteral("more_queries"), arraySchema(stringSchema(Text::moreQueriesDescription), {})},
    });
}

// Attached files reach the model by name only: their local paths carry the
// user's name and folders.
QStringList fileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

Direction directionFrom(const QJsonObject& object, double value)
{
    Direction direction;
    direction.title = object.value(QLatin1String("title")).toString();
    direction.rationale = object.value(QLatin1String("rationale")).toString();
    direction.topic = object.value(QLatin1String("topic")).toString();
    direction.query = object.value(QLatin1String("query")).toString();
    direction.moreQueries = stringList(object.value(QLatin1String("more_queries")));
    direction.source = QStringLiteral("config");
    direction.value = value;
    return direction;
}

// Topic searches of one configuration call: keeps the distinct topics found
// and counts the word-pair fallbacks, which are capped per call.
class TopicGathering
{
public:
    explicit TopicGathering(const OpenAlex& openAlex) : m_openAlex(openAlex) {}

    bool lookup(const QString& query)
    {
        const QList<Topic> found = searchTopics(m_openAlex, query, topicsPerSearch);
        for (const Topic& topic : found) {
            if (m_ids.contains(topic.id) || m_topics.size() >= maxTopics)
                continue;
            m_ids.insert(topic.id);
            m_topics.append(topic);
        }
        return !found.isEmpty();
    }

    // Long queries rarely match a topic name; their neighbouring word pairs may.
    void lookupPairs(const QString& query)
    {
        const QStringList words = query.split(QLatin1Char(' '));
        if (words.size() < 2 || m_pairSearches > maxPairSearches - 1)
            return;
        for (int i = 0; i + 1 < words.size(); ++i) {
            lookup(words.at(i) + QLatin1Char(' ') + words.at(i + 1));
            if (++m_pairSearches >= maxPairSearches)
                return;
        }
    }

    QList<Topic> topics() const { return m_topics; }

private:
    const OpenAlex& m_openAlex;
    QList<Topic> m_topics;
    QSet<QString> m_ids;
    int m_pairSearches = 0;
};

QString topicListText(const QList<Topic>& topics)
{
    if (topics.isEmpty())
        return Text::noTopics;
    QString text;
    for (const Topic& topic : topics)
        text += Text::topicLine.arg(topicPath(topic), QString::number(topic.works));
    return text;
}

QString planText(const QJsonArray& plans)
{
    QString text;
    for (int i = 0; i < plans.size(); ++i) {
        const QJsonObject plan = plans.at(i).toObject();
        text += Text::planLine.arg(QString::number(i + 1), plan.value(QLatin1String("summary")).toString());
        const QJsonArray directions = plan.value(QLatin1String("directions")).toArray();
        for (const QJsonValue& value : directions) {
            const QJsonObject direction = value.toObject();
            text += Text::planDirectionLine.arg(direction.value(QLatin1String("title")).toString(),
                                                direction.value(QLatin1String("rationale")).toString());
        }
    }
    return text;
}

void configureSingle(const AgentContext& ctx, const QString& topics, Configuration& result)
{
    const QString prompt = ctx.goalBlock() + Text::singleTopicsLabel + topics + Text::singleInstruction;
    const QJsonObject reply = callAgent(ctx, Text::singleRole, prompt, directionSchema(), Effort::Low);
    result.directions.append(directionFrom(reply, 1.0));
}

void configurePlans(const AgentContext& ctx, const QString& topics, int n, Configuration& result)
{
    const QString plansPrompt = ctx.goalBlock() + Text::plansTopicsLabel + topics
        + Text::plansInstruction.arg(QString::number(ctx.params->k), QString::number(n));
    const QJsonObject plansSchema = objectSchema({
        {QStringLiteral("plans"),
         arraySchema(objectSchema({
                         {QStringLiteral("summary"), stringSchema({})},
                         {QStringLiteral("directions"), arraySchema(directionSchema(), {})},
                     }),
                     {})},
    });
    const QJsonArray plans = callAgent(ctx, Text::plansRole, plansPrompt, plansSchema, Effort::Medium)
                                 .value(QLatin1String("plans"))
                                 .toArray();
    const int planCount = int(plans.size());

    const int voters = ctx.params->runMode() == RunMode::Fast ? 1 : 3;
    const QString votePrompt = ctx.goalBlock() + Text::voteLabel + planText(plans) + Text::voteInstruction;
    const QJsonObject voteSchema = objectSchema({
        {QStringLiteral("votes"),
         arraySchema(objectSchema({
                         {QStringLiteral("plan"), integerSchema({})},
                         {QStringLiteral("score"), numberSchema({})},
                         {QStringLiteral("reason"), stringSchema({})},
                     }),
                     {})},
        {QStringLiteral("best"), integerSchema({})},
    });

    // Votes may name plans that do not exist (or there may be no plans at
    // all): such votes are dropped instead of being counted out of range.
    QList<int> bestCounts(planCount, 0);
    QList<double> scoreSums(planCount, 0.0);
    QStringList reasons(planCount);
    for (int voter = 0; voter < voters; ++voter) {
        const QJsonObject vote = callAgent(ctx, Text::voteRole, votePrompt, voteSchema, Effort::Low);
        const int best = std::clamp(vote.value(QLatin1String("best")).toInt(1), 1, std::max(planCount, 1));
        if (best <= planCount)
            ++bestCounts[best - 1];
        const QJsonArray votes = vote.value(QLatin1String("votes")).toArray();
        for (const QJsonValue& value : votes) {
            const QJsonObject entry = value.toObject();
            const int index = entry.value(QLatin1String("plan")).toInt(0) - 1;
            if (index < 0 || index >= planCount)
                continue;
            scoreSums[index] += entry.value(QLatin1String("score")).toDouble(0.0) / voters;
            if (reasons.at(index).isEmpty())
                reasons[index] = entry.value(QLatin1String("reason")).toString();
        }
    }

    // Named best most often, then the higher summed score, then the earlier plan.
    int chosen = 0;
    for (int i = 1; i < planCount; ++i) {
        if (bestCounts.at(i) > bestCounts.at(chosen)
            || (bestCounts.at(i) == bestCounts.at(chosen) && scoreSums.at(i) > scoreSums.at(chosen)))
            chosen = i;
    }
    result.chosen = chosen;

    for (int i = 0; i < planCount; ++i) {
        result.plans.append(QVariantMap{
            {QStringLiteral("summary"), plans.at(i).toObject().value(QLatin1String("summary")).toString()},
            {QStringLiteral("score"), scoreSums.at(i)},
            {QStringLiteral("reason"), reasons.at(i)},
            {QStringLiteral("chosen"), i == chosen},
        });
    }
    if (planCount == 0)
        return;
    const QJsonArray directions = plans.at(chosen).toObject().value(QLatin1String("directions")).toArray();
    for (const QJsonValue& value : directions)
        result.directions.append(directionFrom(value.toObject(), scoreSums.at(chosen)));
}

} // namespace

QString topicPath(const Topic& topic)
{
    return QStringList{topic.domain, topic.field, topic.subfield, topic.name}.join(Text::topicPathSeparator);
}

Configuration configure(const AgentContext& ctx, int n)
{
    Configuration result;

    const QStringList attachments = fileNames(ctx.memory->attachments);
    const QString setupPrompt = ctx.goalBlock() + Text::attachmentsLabel
        + (attachments.isEmpty() ? Text::noAttachments : attachments.join(QStringLiteral(", ")))
        + Text::setupInstruction;
    const QJsonObject setupSchema = objectSchema({
        {QStringLiteral("preferences"), stringArraySchema()},
        {QStringLiteral("queries"), stringArraySchema()},
        {QStringLiteral("anchors"), stringArraySchema()},
    });
    const QJsonObject setup = callAgent(ctx, Text::setupRole, setupPrompt, setupSchema, Effort::Low);

    // Preferences stay as the model wrote them; anchors feed the relevance
    // test, so blanks are trimmed and empty ones dropped.
    for (const QJsonValue& value : setup.value(QLatin1String("preferences")).toArray())
        result.preferences.append(value.toString());
    for (const QJsonValue& value : setup.value(QLatin1String("anchors")).toArray()) {
        const QString anchor = value.toString().trimmed();
        if (!anchor.isEmpty())
            result.anchors.append(anchor);
    }

    TopicGathering gathering(*ctx.openAlex);
    for (const QJsonValue& value : setup.value(QLatin1String("queries")).toArray()) {
        const QString query = value.toString().simplified();
        if (query.isEmpty())
            continue;
        if (!gathering.lookup(query))
            gathering.lookupPairs(query);
    }
    result.topics = gathering.topics();

    const QString topics = topicListText(result.topics);
    if (ctx.params->t4)
        configurePlans(ctx, topics, n, result);
    else
        configureSingle(ctx, topics, result);
    return result;
}

} // namespace Agents
