#include "research/agents/Overview.h"

#include "research/agents/AgentCall.h"
#include "research/agents/AgentContext.h"
#include "research/agents/ReplySchema.h"
#include "research/agents/prompts/OverviewPrompts.h"
#include "research/records/ContextMemory.h"
#include "research/records/Hypothesis.h"
#include "services/literature/Work.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace Agents {

namespace {

namespace Text = OverviewPrompts;

constexpr int maxWorks = 12;
constexpr int maxContacts = 4;
constexpr int abstractLength = 200;

QList<Work> usedWorks(const ContextMemory& memory, const QList<Hypothesis>& top)
{
    QList<Work> works;
    QSet<QString> taken;
    for (const Hypothesis& hypothesis : top) {
        for (const QString& id : hypothesis.evidence) {
            if (taken.contains(id))
                continue;
            const auto found = memory.works.constFind(id);
            if (found == memory.works.cend() || works.size() >= maxWorks)
                continue;
            taken.insert(id);
            works.append(*found);
        }
    }
    return works;
}

QJsonObject overviewSchema()
{
    return objectSchema({
        {QStringLiteral("summary"), stringSchema({})},
        {QStringLiteral("aims"),
         arraySchema(objectSchema({
                         {QStringLiteral("title"), stringSchema(Text::titleDescription)},
                         {QStringLiteral("hypothesis"), stringSchema(Text::hypothesisDescription)},
                         {QStringLiteral("rationale"), stringSchema({})},
                         {QStringLiteral("approach"), stringSchema({})},
                         {QStringLiteral("expected"), stringSchema({})},
                         {QStringLiteral("verification"), stringSchema({})},
                     }),
                     {})},
    });
}

// Models tend to repeat "Aim 2:" and "(H3)" that the heading already shows.
QString cleanAimTitle(const QString& title, const QString& id)
{
    static const QRegularExpression aimPrefix(Text::aimPrefixPattern,
                                              QRegularExpression::CaseInsensitiveOption
                                                  | QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = title;
    cleaned.remove(aimPrefix);
    if (!id.isEmpty()) {
        const QRegularExpression idInParentheses(
            QStringLiteral("\\s*\\(\\s*") + QRegularExpression::escape(id) + QStringLiteral("\\s*\\)"),
            QRegularExpression::UseUnicodePropertiesOption);
        cleaned.remove(idInParentheses);
    }
    return cleaned.trimmed();
}

// The literature list links a work by its DOI, else by its index page; an
// open-access copy is not a citable address.
QString citationLink(const Work& work)
{
    return work.doi.isEmpty() ? Work::pagePrefix() + work.id : work.doi;
}

} // namespace

OverviewResult overview(const AgentContext& ctx, const QList<Hypothesis>& top)
{
    QList<Work> works = usedWorks(*ctx.memory, top);

    QString prompt = ctx.goalBlock() + Text::topLabel;
    for (const Hypothesis& hypothesis : top) {
        // One pass: a review that holds "%1" stays as written.
        prompt += hypothesis.brief()
            + Text::eloLine.arg(QString::number(std::llround(hypothesis.elo)), hypothesis.review);
    }
    // An overview with no work to stand on says so, to the model and in the
    // document; else the model's text may claim support nobody saw.
    const bool noSearchResult = ctx.memory->works.isEmpty();
    prompt += Text::worksLabel + worksText(works, abstractLength);
    if (works.isEmpty())
        prompt += noSearchResult ? Text::noWorksFound : Text::noWorksCited;
    prompt += Text::instruction;
    const QJsonObject reply = callAgent(ctx, Text::role, prompt, overviewSchema(), Effort::Medium);

    OverviewResult result;
    QString& markdown = result.markdown;
    markdown = Text::documentStart + ctx.memory->goal + Text::paragraphEnd;
    if (works.isEmpty())
        markdown +=
            (noSearchResult ? Text::noLiteratureNote : Text::noCitedLiteratureNote) + Text::paragraphEnd;
    markdown += reply.value(QLatin1String("summary")).toString() + Text::paragraphEnd;

    const QJsonArray aims = reply.value(QLatin1String("aims")).toArray();
    for (int i = 0; i < aims.size(); ++i) {
        QJsonObject aim = aims.at(i).toObject();
        const QString id = aim.value(QLatin1String("hypothesis")).toString().trimmed();
        const QString title = cleanAimTitle(aim.value(QLatin1String("title")).toString(), id);
        aim.insert(QStringLiteral("hypothesis"), id);
        aim.insert(QStringLiteral("title"), title);
        result.rows.append(aim.toVariantMap());

        // Titles come from the model: all placeholders are filled in one pass,
        // so a "%2" inside a title cannot pull in another value.
        markdown += Text::aimHeading.arg(QString::number(i + 1), title, id);
        markdown +=
            Text::rationaleLead + aim.value(QLatin1String("rationale")).toString() + Text::paragraphEnd;
        markdown += Text::approachLead + aim.value(QLatin1String("approach")).toString() + Text::paragraphEnd;
        markdown += Text::expectedLead + aim.value(QLatin1String("expected")).toString() + Text::paragraphEnd;
        markdown +=
            Text::verificationLead + aim.value(QLatin1String("verification")).toString() + Text::paragraphEnd;
    }

    std::stable_sort(works.begin(), works.end(),
                     [](const Work& a, const Work& b) { return a.cited > b.cited; });

    for (const Work& work : std::as_const(works)) {
        if (work.authors.isEmpty())
            continue;
        const QString line =
            Text::contactLine.arg(work.authors.first(), work.title, QString::number(work.year));
        if (result.contacts.size() < maxContacts && !result.contacts.contains(line))
            result.contacts.append(line);
    }
    if (!result.contacts.isEmpty()) {
        markdown += Text::contactsHeading + result.contacts.join(Text::contactSeparator) + Text::paragraphEnd;
    }

    if (!works.isEmpty()) {
        markdown += Text::literatureHeading;
        for (const Work& work : std::as_const(works))
            markdown += Text::literatureLine.arg(work.title, QString::number(work.year), citationLink(work));
    }
    return result;
}

} // namespace Agents
