/*
 * Runs one literature search per direction and turns the answers into stored works, display rows
 * and totals. phaseTools starts the searches through parallel, then walks the results in direction
 * order, filling m_literature and m_memory.works while Counters adds up the sums. The same
 * Counters object feeds the metrics, the sections for removed works and the closing text, so their
 * numbers agree. The helpers in the unnamed namespace format text and rows and leave the
 * supervisor's state alone.
 */
#include "research/supervisor/Supervisor.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/SupervisorMessages.h"

#include <algorithm>

namespace Text = SupervisorMessages;
using Agents::resultItem;
using Agents::resultSection;
using EventRows::countText;
using EventRows::metricItem;

namespace {

struct Counters {
    int directions = 0; // searches that gave a result
    int queries = 0;
    int works = 0; // a work found for two directions counts twice
    // Sum of the ids sizes over the directions; like works, it adds up per direction and does not
    // look for repeats.
    int viaCitations = 0;
    int retracted = 0;
    int offTopic = 0;
};

// With no queries the join gives an empty string, so the text then starts with the count of
// similar works.
QString queriesSub(const Agents::Literature& found)
{
    QStringList quoted;
    for (const QString& query : found.queries)
        quoted.append(Text::quoted.arg(query));
    QString sub = quoted.join(Text::dot) + Text::similarWorks.arg(found.total);
    if (!found.ids.isEmpty())
        sub += Text::viaCitationsCount.arg(found.ids.size());
    return sub;
}

// The number is the place of the direction counted from 1, the same one its query row carries, so
// that a reader can match the two.
QVariantMap articlesSection(int number, const Agents::Literature& found)
{
    // Free copies first; the stored result keeps its own order.
    QList<Work> works = found.works;
    // The non-const begin() detaches this copy from found.works, which is why the stored list is
    // not reordered. The partition is stable: works A, B, C, D with an address on B and D alone
    // come out as B, D, A, C.
    std::stable_partition(works.begin(), works.end(), [](const Work& w) { return !w.oaUrl.isEmpty(); });
    const int free =
        int(std::count_if(works.cbegin(), works.cend(), [](const Work& w) { return !w.oaUrl.isEmpty(); }));
    QVariantList rows;
    for (const Work& work : std::as_const(works))
        rows.append(EventRows::workItem(work, found.ids.contains(work.id)));
    // The count of free works goes in first and the count of all rows second; for the four works
    // above that is 2 and 4.
    return resultSection(Text::articlesSection.arg(number), rows, Text::freeNote.arg(free).arg(rows.size()));
}

// Builds a section with a single row that tells how many works were removed and why; phaseTools
// calls it for counts above zero.
QVariantMap siftedSection(const QString& heading, const QString& row, const QString& sub, int count,
                          const QString& tag)
{
    return resultSection(heading,
                         {resultItem(row,
                                     {{QStringLiteral("sub"), sub},
                                      {QStringLiteral("val"), QString::number(count)},
                                      {QStringLiteral("tag"), tag},
                                      {QStringLiteral("tone"), QStringLiteral("cut")}})});
}

// Counts only the searches that gave a result.
QString closingText(const Counters& c, int allDirections)
{
    // The three texts go in with one call of arg, so a percent sign inside one of them is not
    // taken for a marker of the next.
    QString text = Text::literatureDone.arg(
        countText(c.queries, Text::queryOne, Text::queryMany),
        EventRows::partCountText(c.directions, allDirections, Text::directionOne, Text::directionMany),
        countText(c.works, Text::workOne, Text::workMany));
    // Exactly one of the two endings is added, so the first sentence is closed before the optional
    // ones follow.
    text += c.viaCitations > 0 ? Text::viaCitationsSentence.arg(c.viaCitations) : Text::fullStop;
    if (c.retracted > 0)
        text += Text::retractedSentence.arg(countText(c.retracted, Text::retractedOne, Text::retractedMany));
    if (c.offTopic > 0)
        text += Text::offTopicSentence.arg(countText(c.offTopic, Text::workOne, Text::workMany));
    return text;
}

} // namespace

// Once per cycle: one literature search per direction on the task runner,
// kept per direction for the generation and added to the known works.
void Supervisor::phaseTools()
{
    checkpoint();
    emitStep(QStringLiteral("tools"), Text::searching, true, QString(), {});

    // A const copy: the tasks and the loop below index the same list, so result i belongs to
    // direction i whatever order the searches end in.
    const QList<Direction> directions = m_memory.directions;
    const AgentContext ctx = context();
    const QList<std::optional<Agents::Literature>> results = parallel<Agents::Literature>(
        int(directions.size()), [&](int i) { return m_agents->literature(ctx, directions.at(i)); });

    // Cleared after the searches have returned. From here on a direction has an entry only if its
    // search gave a result in this cycle.
    m_literature.clear();
    Counters counters;
    QVariantList queryRows, articleSections;
    for (int i = 0; i < results.size(); ++i) {
        // A failed search leaves no row, no entry and no count, but i still moves on. With three
        // directions and the second one failed, the rows are numbered 1 and 3 and the closing text
        // gets 2 of 3.
        if (!results.at(i))
            continue;
        const Agents::Literature& found = *results.at(i);
        const Direction& direction = directions.at(i);
        m_literature.insert(direction.title, found);
        // Keyed by the work's id, so a work found for two directions is stored once although
        // counters.works counts it twice.
        for (const Work& work : found.works)
            m_memory.works.insert(work.id, work);

        queryRows.append(resultItem(Text::queriesRow.arg(QString::number(i + 1), direction.title),
                                    {{QStringLiteral("sub"), queriesSub(found)},
                                     {QStringLiteral("val"), QString::number(found.works.size())}}));
        // A direction whose search found nothing still has its query row, with the value 0, but
        // gets no empty list of articles.
        if (!found.works.isEmpty())
            articleSections.append(articlesSection(i + 1, found));

        ++counters.directions;
        counters.queries += int(found.queries.size());
        counters.works += int(found.works.size());
        counters.viaCitations += int(found.ids.size());
        counters.retracted += found.retracted;
        counters.offTopic += found.irrelevant;
    }

    QVariantList sections{resultSection(Text::queriesSection, queryRows)};
    // This picks the overload of append that takes a list, so the sections are added one by one
    // and not as one nested value.
    sections.append(articleSections);
    if (counters.retracted > 0)
        sections.append(siftedSection(Text::siftedSection, Text::retractedRow, Text::retractedSub,
                                      counters.retracted, Text::retractedTag));
    if (counters.offTopic > 0)
        sections.append(siftedSection(Text::offTopicSection, Text::offTopicRow, Text::offTopicSub,
                                      counters.offTopic, Text::offTopicTag));
    // Read after the searches, so a limit met during them shows up in this cycle's details.
    // stopInputs passes the same flag to the stop rules.
    if (m_openAlexUsage.limited.load()) {
        sections.append(resultSection(Text::limitSection,
                                      {resultItem(Text::openAlexLimited,
                                                  {{QStringLiteral("sub"), Text::limitedSub},
                                                   {QStringLiteral("tone"), QStringLiteral("warn")},
                                                   {QStringLiteral("tag"), Text::limitTag}})}));
    }

    // The chips under the closing text count what the text counts.
    const QVariantList metrics{
        metricItem(Text::queriesMetric, counters.queries),
        metricItem(Text::worksMetric, counters.works),
        metricItem(Text::siftedMetric, counters.retracted + counters.offTopic),
    };
    emitDetail(QStringLiteral("tools"), metrics, sections);

    const QString text = closingText(counters, int(directions.size()));
    emitStep(QStringLiteral("tools"), text, false, countText(counters.works, Text::workOne, Text::workMany),
             metrics);
    emitAnswer(QStringLiteral("tools"), text);
    // Comes last, when the works of all successful searches are already in the memory.
    savePhase();
}
