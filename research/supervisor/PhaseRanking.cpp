/*
 * Plays one round of matches and applies each verdict twice: to the live copies as it arrives, for
 * display, and to m_memory once all tasks have ended. The order noted in arrival drives the second
 * pass, because an Elo change depends on the ratings at that moment and another order could give
 * other numbers. The tasks read copies made beforehand. Debate rationales go to m_cycleNotes,
 * where phaseMeta picks them up.
 */
#include "research/supervisor/Supervisor.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/SupervisorMessages.h"
#include "research/supervisor/Tournament.h"

#include <cmath>

namespace Text = SupervisorMessages;
using Agents::resultItem;
using Agents::resultSection;
using EventRows::countText;
using EventRows::metricItem;

namespace {

constexpr int rankingRows = 8;

QString rounded(double elo)
{
    return QString::number(std::lround(elo));
}

// Returns a copy, so a task holds no pointer into the memory. An unknown id gives a hypothesis
// with nothing but the id set; its match is passed over later, when find returns null.
Hypothesis copyOf(ContextMemory& memory, const QString& id)
{
    if (const Hypothesis* h = memory.find(id))
        return *h;
    Hypothesis missing;
    missing.id = id;
    return missing;
}

} // namespace

// One round of the Elo tournament: pairings, verdicts on the pool (debates
// between the top hypotheses), ratings updated in the order verdicts arrive.
void Supervisor::phaseRanking(int round)
{
    checkpoint();
    const QList<Hypothesis> ranked = m_memory.ranked();
    // No match is possible with fewer than two hypotheses; the round then ends without an event
    // and without a save.
    if (ranked.size() < 2)
        return;
    const Tournament::Pairings pairings = Tournament::choose(ranked, m_proximityPairs, m_params.topN);
    const int n = int(pairings.list.size());
    if (n == 0)
        return;
    // Fixed before the first match, so rating changes during the round do not alter which pairs
    // debate.
    const QStringList debaters = m_memory.topIds(m_params.topN);

    emitStep(QStringLiteral("rank"), Text::tournament.arg(countText(n, Text::matchOne, Text::matchMany)),
             true, QString(), {});
    // Has to come before the tasks start, since onResult writes into m_live.
    liveReset();

    QList<QPair<Hypothesis, Hypothesis>> players;
    for (const Tournament::IdPair& pair : pairings.list)
        players.append({copyOf(m_memory, pair.first), copyOf(m_memory, pair.second)});
    const double k = double(m_params.kf);
    QList<int> arrival;
    const AgentContext ctx = context();
    const auto task = [&](int i) {
        const Hypothesis& a = players.at(i).first;
        const Hypothesis& b = players.at(i).second;
        // The last argument is true when both players are among the debaters: with debaters A, B
        // and C, the pair A-C gives true and A-D gives false.
        return m_agents->compare(ctx, a, b, debaters.contains(a.id) && debaters.contains(b.id));
    };
    const auto onResult = [&](int i, const Agents::MatchResult& verdict) {
        // The index is noted even if the live copies are not found, since the pass over the memory
        // needs it. No lock is taken, so this relies on parallel handing over one result at a
        // time.
        arrival.append(i);
        const auto a = m_live.find(players.at(i).first.id);
        const auto b = m_live.find(players.at(i).second.id);
        if (a != m_live.end() && b != m_live.end())
            Tournament::apply(*a, *b, verdict.winner, k);
        emitLive();
    };
    const QList<std::optional<Agents::MatchResult>> verdicts =
        parallel<Agents::MatchResult>(n, task, onResult);

    int played = 0;
    QVariantList debateRows;
    QStringList notes;
    for (int i : std::as_const(arrival)) {
        // Read without a check, because an index gets into arrival only when onResult was called
        // with its verdict.
        const Agents::MatchResult& verdict = *verdicts.at(i);
        Hypothesis* a = m_memory.find(players.at(i).first.id);
        Hypothesis* b = m_memory.find(players.at(i).second.id);
        if (!a || !b)
            continue;
        // Works on the hypotheses in the memory; the earlier call in onResult changed the live
        // copies alone.
        Tournament::apply(*a, *b, verdict.winner, k);
        Match match;
        match.a = a->id;
        match.b = b->id;
        match.winner = verdict.winner;
        // Judged by what the verdict contains and not by what was asked for: without turns the
        // match is recorded as no debate.
        match.debate = !verdict.turns.isEmpty();
        match.rationale = verdict.rationale;
        match.cycle = m_memory.cycle;
        m_memory.matches.append(match);
        // Failed verdicts and players no longer found do not get here, so played can be lower than
        // n.
        ++played;
        if (match.debate) {
            notes.append(Text::debateNote.arg(a->id, b->id, verdict.rationale));
            debateRows.append(resultItem(Text::debateRow.arg(a->id, b->id),
                                         {{QStringLiteral("sub"), verdict.rationale},
                                          {QStringLiteral("tag"), Text::winsTag + verdict.winner},
                                          {QStringLiteral("tone"), QStringLiteral("info")}}));
        }
    }
    {
        // The notes are gathered first and added in one go, which keeps the lock short.
        QMutexLocker lock(&m_mutex);
        m_cycleNotes.append(notes);
    }

    // Ranked again because the ratings have changed. The list cannot be empty, as the round began
    // with at least two hypotheses and removes none, so taking its first entry as the leader is
    // valid.
    const QList<Hypothesis> after = m_memory.ranked();
    QVariantList rankingRowsList;
    for (int i = 0; i < std::min<int>(rankingRows, int(after.size())); ++i) {
        const Hypothesis& h = after.at(i);
        const QString wins = countText(h.wins, Text::winOne, Text::winMany);
        rankingRowsList.append(
            resultItem(Text::idTitle.arg(h.id, h.title),
                       {{QStringLiteral("sub"), h.origin == u"scientist" ? Text::fromScientist + wins : wins},
                        {QStringLiteral("bold"), i < 2},
                        {QStringLiteral("val"), rounded(h.elo)}}));
    }
    QVariantList sections{resultSection(Text::rankingSection, rankingRowsList,
                                        Text::rankingNote.arg(round).arg(m_memory.cycle))};
    if (!debateRows.isEmpty())
        sections.append(resultSection(Text::debatesSection, debateRows));
    const int debates = int(debateRows.size());
    // The number of matches covers the whole memory, with earlier rounds included, while the
    // debates are those of this round.
    const QVariantList metrics{
        metricItem(Text::matchesMetric, int(m_memory.matches.size())),
        metricItem(Text::debatesMetric, debates),
        metricItem(Text::startEloMetric, m_params.elo),
    };
    emitDetail(QStringLiteral("rank"), metrics, sections);

    // Pairings whose verdict failed are not claimed: "2 от 3 мача".
    const Hypothesis& leader = after.first();
    // Any round other than 1 gets the wording of the second round.
    const QString text = Text::rankingDone.arg(
        round == 1 ? Text::roundOne : Text::roundTwo,
        EventRows::partCountText(played, n, Text::matchOne, Text::matchMany), QString::number(debates),
        leader.id, leader.origin == u"scientist" ? Text::leaderFromScientist : QString(),
        rounded(leader.elo));
    emitStep(QStringLiteral("rank"), text, false,
             countText(m_memory.matches.size(), Text::matchOne, Text::matchMany), metrics);
    emitAnswer(QStringLiteral("rank"), text + Text::leadingHypothesis + leader.title);
    savePhase();
}
