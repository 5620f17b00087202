#include "research/agents/Review.h"

#include "research/agents/AgentCall.h"
#include "research/agents/AgentContext.h"
#include "research/agents/DetailRows.h"
#include "research/agents/KeptCalls.h"
#include "research/agents/ReplySchema.h"
#include "research/agents/prompts/ReviewPrompts.h"

#include <QJsonArray>

namespace Agents {

namespace {

namespace Text = ReviewPrompts;

constexpr int similarWanted = 5;
constexpr int relatedLookups = 2;
constexpr int abstractLimit = 400;

// A boolean of the reply, or the fallback when missing or of another type.
bool flag(const QJsonObject& reply, const char* key, bool fallback)
{
    const QJsonValue value = reply.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

QStringList texts(const QJsonValue& value)
{
    QStringList list;
    for (const QJsonValue& element : value.toArray())
        list.append(element.toString());
    return list;
}

QJsonObject ask(const AgentContext& ctx, const QString& prompt, const QJsonObject& schema,
                Effort effort = Effort::Low)
{
    return callAgent(ctx, Text::role, prompt, schema, effort);
}

// Positions of the assumptions in the order they should be checked: those
// the others depend on first, the rest in their natural order.
QList<int> dependencyOrder(const AgentContext& ctx, const QString& hypothesisBlock,
                           const QStringList& assumptions)
{
    const int n = int(assumptions.size());
    QString prompt = hypothesisBlock + Text::assumptionsLabel;
    for (int i = 0; i < n; ++i)
        prompt += Text::assumptionLine.arg(QString::number(i + 1), assumptions.at(i));
    prompt += Text::orderInstruction;
    const QJsonObject schema = objectSchema({
        {QStringLiteral("order"), arraySchema(integerSchema(Text::orderItemDescription))},
    });
    const QJsonObject reply = ask(ctx, prompt, schema);

    QList<int> order;
    for (const QJsonValue& value : reply.value(QLatin1String("order")).toArray()) {
        const int v = value.toInt(0);
        if (v >= 1 && v <= n && !order.contains(v - 1))
            order.append(v - 1);
    }
    for (int i = 0; i < n; ++i) {
        if (!order.contains(i))
            order.append(i);
    }
    return order;
}

} // namespace

ReviewResult reflect(const AgentContext& ctx, const Hypothesis& hypothesis)
{
    const RunParams& params = *ctx.params;
    ReviewResult result;
    const QString hypothesisBlock = ctx.goalBlock() + Text::hypothesisLabel + hypothesis.brief()
        + Text::rationaleLabel + hypothesis.rationale + u'\n';

    // Initial review: a plain error ends the review before any literature is read.
    const QJsonObject screening = ask(ctx, hypothesisBlock + Text::screeningInstruction,
                                      objectSchema({
                                          {QStringLiteral("pass"), booleanSchema()},
                                          {QStringLiteral("issues"), arraySchema(stringSchema())},
                                          {QStringLiteral("summary"), stringSchema()},
                                      }));
    if (!flag(screening, "pass", true)) {
        result.screenedOut = true;
        result.verdict = QStringLiteral("reject");
        result.summary = screening.value(QLatin1String("summary")).toString();
        result.weaknesses = texts(screening.value(QLatin1String("issues")));
        return result;
    }

    // Similar works: the search hits and up to two works related to the first.
    const QString searchText = hypothesis.query.isEmpty() ? hypothesis.title : hypothesis.query;
    const AgentContext::FoundWorks found = ctx.findWorks(searchText, similarWanted);
    result.similarTotal = found.total;
    result.similarWorks = found.works;
    if (!found.works.isEmpty()) {
        for (const QString& id : found.works.first().related.mid(0, relatedLookups)) {
            const Work related = fetchWork(*ctx.openAlex, id);
            if (related.id.isEmpty() || (params.noRetr && related.retracted))
                continue;
            if (ctx.relevant(searchText, related))
                result.similarWorks.append(related);
        }
    }
    const QString literatureBlock = Text::literatureHeading.arg(QString::number(result.similarTotal))
        + worksText(result.similarWorks, abstractLimit);

    QStringList assumptions = hypothesis.assumptions;
    if (assumptions.isEmpty()) {
        const QJsonObject reply =
            ask(ctx, hypothesisBlock + Text::decomposeInstruction,
                objectSchema({{QStringLiteral("assumptions"), arraySchema(stringSchema())}}));
        assumptions = texts(reply.value(QLatin1String("assumptions")));
    }
    const int n = int(assumptions.size());

    QList<int> order;
    if (n >= 2 && params.t3) {
        order = dependencyOrder(ctx, hypothesisBlock, assumptions);
    } else {
        for (int i = 0; i < n; ++i)
            order.append(i);
    }

    // Deep verification, one call per assumption.
    const QJsonObject verifySchema = objectSchema({
        {QStringLiteral("valid"), booleanSchema()},
        {QStringLiteral("fundamental"), booleanSchema()},
        {QStringLiteral("note"), stringSchema()},
    });
    QStringList findings;
    bool fundamentalFound = false;
    for (int p = 0; p < n; ++p) {
        const QString& assumption = assumptions.at(order.at(p));
        const QJsonObject reply = ask(
            ctx, hypothesisBlock + literatureBlock + Text::verifyLabel + assumption + Text::verifyInstruction,
            verifySchema);
        const bool valid = flag(reply, "valid", true);
        const bool fundamental = !valid && flag(reply, "fundamental", false);
        const QString note = reply.value(QLatin1String("note")).toString();

        const QString tag = valid ? Text::validTag : fundamental ? Text::fundamentalTag : Text::doubtfulTag;
        const QString tone = valid ? QStringLiteral("ok")
            : fundamental          ? QStringLiteral("cut")
                                   : QStringLiteral("warn");
        result.rows.append(resultItem(assumption,
                                      {
                                          {QStringLiteral("sub"), note},
                                          {QStringLiteral("tag"), tag},
                                          {QStringLiteral("tone"), tone},
                                          {QStringLiteral("cut"), fundamental},
                                      }));
        findings.append(Text::finding.arg(assumption, valid ? Text::validWord : Text::invalidWord, note));

        if (!fundamental)
            continue;
        fundamentalFound = true;
        if (params.t3) {
            result.stoppedAt = p;
            result.savedCalls = n - p;
            result.verdict = QStringLiteral("reject");
            result.summary = Text::stopLine.arg(QString::number(p + 1), note);
            result.weaknesses.append(result.summary);
            for (int later = p + 1; later < n; ++later) {
                result.rows.append(resultItem(assumptions.at(order.at(later)),
                                              {
                                                  {QStringLiteral("tag"), Text::uncheckedTag},
                                                  {QStringLiteral("tone"), QStringLiteral("muted")},
                                              }));
            }
            return result;
        }
    }

    // Full review.
    const QString prompt = hypothesisBlock + literatureBlock + Text::findingsLabel
        + findings.join(Text::findingSeparator) + (fundamentalFound ? Text::fundamentalNote : QString())
        + Text::fullReviewInstruction;
    const QJsonObject review =
        ask(ctx, prompt,
            objectSchema({
                {QStringLiteral("novelty"), numberSchema()},
                {QStringLiteral("testability"), numberSchema()},
                {QStringLiteral("applicability"), numberSchema()},
                {QStringLiteral("cost"), numberSchema()},
                {QStringLiteral("verdict"),
                 enumSchema({QStringLiteral("accept"), QStringLiteral("revise"), QStringLiteral("reject")})},
                {QStringLiteral("summary"), stringSchema()},
                {QStringLiteral("weaknesses"), arraySchema(stringSchema())},
            }),
            Effort::Medium);
    result.novelty = review.value(QLatin1String("novelty")).toDouble(0.0);
    result.testability = review.value(QLatin1String("testability")).toDouble(0.0);
    result.applicability = review.value(QLatin1String("applicability")).toDouble(0.0);
    result.cost = review.value(QLatin1String("cost")).toDouble(0.0);
    result.score = params.weighted(result.novelty, result.testability, result.applicability, result.cost);
    result.verdict =
        fundamentalFound ? QStringLiteral("reject") : review.value(QLatin1String("verdict")).toString();
    result.summary = review.value(QLatin1String("summary")).toString();
    result.weaknesses += texts(review.value(QLatin1String("weaknesses")));
    return result;
}

} // namespace Agents
