/*
 * Turns the notes gathered during a cycle into feedback, advice and a limited number of new
 * directions. phaseMeta copies the shared m_cycleNotes, hands the copy to a single metaReview task
 * and writes the answer into m_memory. When the task gives no result, the lists stay empty, the
 * events still go out and the notes are still added to reviewNotes. The agents named in the advice
 * are gathered in a set, which addressees turns into one phrase for the closing text.
 */
#include "research/supervisor/Supervisor.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/SupervisorMessages.h"

#include <QSet>

#include <algorithm>

namespace Text = SupervisorMessages;
using Agents::resultItem;
using Agents::resultSection;
using EventRows::countText;
using EventRows::metricItem;

namespace {

constexpr int directionsAdded = 2; // over the whole run

// "агентите", "А", "А и Б", "А, Б и В".
QString addressees(QStringList agents)
{
    // The names come from a QSet, whose order is not defined; without the sort the same agents
    // could be listed differently each time.
    agents.sort(Qt::CaseSensitive);
    if (agents.isEmpty())
        return Text::allAgents;
    if (agents.size() == 1)
        return agents.first();
    const QString last = agents.takeLast();
    return agents.join(Text::joined) + Text::andWord + last;
}

} // namespace

// Closes the work of a cycle: recurring weaknesses and advice drawn from its
// notes, kept as feedback for the next cycle, and a few new directions.
void Supervisor::phaseMeta()
{
    checkpoint();
    emitStep(QStringLiteral("meta"), Text::metaSearching, true, QString(), {});
    QStringList notes;
    {
        // The lock is held just for the copy, not during the agent's work, because other phases
        // append to m_cycleNotes under the same mutex.
        QMutexLocker lock(&m_mutex);
        notes = m_cycleNotes;
    }
    // The agent gets at least one line. The placeholder lives in the local copy, so it does not
    // end up in reviewNotes.
    if (notes.isEmpty())
        notes = QStringList{Text::noNotes};

    const AgentContext ctx = context();
    const QList<std::optional<Agents::MetaResult>> results =
        parallel<Agents::MetaResult>(1, [&](int) { return m_agents->metaReview(ctx, notes); });
    // One task was asked for, so the list has one entry; the reference stays valid because results
    // lives to the end of the method.
    const std::optional<Agents::MetaResult>& result = results.first();

    // A failed review keeps the feedback of the last one that succeeded.
    if (result)
        m_memory.metaFeedback = result->feedback;
    {
        QMutexLocker lock(&m_mutex);
        m_memory.reviewNotes.append(m_cycleNotes);
    }
    QVariantList directionRows;
    if (result) {
        for (const Direction& direction : result->newDirections) {
            // The cap is measured from the initial number, so directions added in earlier cycles
            // use it up. With 4 initial directions and 1 added before, one more fits (5 is below
            // 6) and the next one ends the loop.
            if (m_memory.directions.size() >= m_initialDirections + directionsAdded)
                break;
            m_memory.directions.append(direction);
            directionRows.append(resultItem(direction.title,
                                            {{QStringLiteral("sub"), direction.rationale},
                                             {QStringLiteral("tag"), Text::newDirectionTag},
                                             {QStringLiteral("tone"), QStringLiteral("tot")}}));
        }
    }

    QVariantList weaknessRows, adviceRows;
    QSet<QString> agentSet;
    // Empty lists stand in for a failed review, so the loops and counts below need no checks of
    // their own.
    const QList<Agents::Weakness> weaknesses = result ? result->weaknesses : QList<Agents::Weakness>();
    const QList<std::pair<QString, QString>> advice =
        result ? result->advice : QList<std::pair<QString, QString>>();
    for (const Agents::Weakness& weakness : weaknesses) {
        weaknessRows.append(resultItem(
            weakness.text,
            {{QStringLiteral("sub"),
              Text::inReviews.arg(countText(weakness.count, Text::reviewOne, Text::reviewMany))}}));
    }
    for (const auto& [agent, text] : advice) {
        adviceRows.append(resultItem(
            text, {{QStringLiteral("tag"), agent}, {QStringLiteral("tone"), QStringLiteral("info")}}));
        // An agent with several pieces of advice counts once here: three pieces for two agents
        // give the metrics 3 and 2.
        agentSet.insert(agent);
    }

    const QVariantList metrics{
        metricItem(Text::weaknessesMetric, int(weaknesses.size())),
        metricItem(Text::adviceMetric, int(advice.size())),
        metricItem(Text::agentsMetric, int(agentSet.size())),
    };
    QVariantList sections{resultSection(Text::weaknessesSection, weaknessRows),
                          resultSection(Text::adviceSection, adviceRows)};
    if (!directionRows.isEmpty())
        sections.append(resultSection(Text::newDirectionsSection, directionRows));
    emitDetail(QStringLiteral("meta"), metrics, sections);

    // Without advice the set is empty and addressees falls back to the phrase for all agents.
    const QString text = Text::metaDone.arg(
        countText(weaknesses.size(), Text::weaknessOne, Text::weaknessMany), addressees(agentSet.values()));
    emitStep(QStringLiteral("meta"), text, false, countText(advice.size(), Text::adviceOne, Text::adviceMany),
             metrics);
    for (const auto& [agent, adviceText] : advice)
        emitAnswer(QStringLiteral("meta"), Text::adviceAnswer.arg(agent, adviceText));
    savePhase();
}
