/*
 * Sends each hypothesis that is still new to its own review task and stores the verdict, score,
 * summary and evidence in m_memory. onResult shows verdicts on the live copies as they arrive; the
 * loop after parallel then writes the real ones in the order of pending, so rows and answers do
 * not depend on which task ends first. The weaknesses go to m_cycleNotes, where phaseMeta reads
 * them. A failed review leaves its hypothesis untouched, so it keeps the status "new" and can be
 * picked up when the phase runs again.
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

// Both "accept" and "revise" lead to "reviewed", so a hypothesis that needs changes stays active.
// The live copy and the memory both use this function, which keeps their statuses equal.
QString statusAfter(const QString& verdict)
{
    return verdict == u"reject" ? QStringLiteral("rejected") : QStringLiteral("reviewed");
}

QString verdictWord(const QString& verdict)
{
    if (verdict == u"accept")
        return Text::acceptedWord;
    if (verdict == u"revise")
        return Text::revisedWord;
    return Text::rejectedWord;
}

QVariantMap reviewRow(const Hypothesis& h, const Agents::ReviewResult& review)
{
    QString sub = review.summary;
    // A negative total means there is no count to show; 0 is a real count and is shown.
    if (review.similarTotal >= 0)
        sub += Text::similarInOpenAlex.arg(review.similarTotal);
    // The order matters: a stopped review is tagged as stopped even if it was also screened out,
    // and the verdict word is used when neither holds. A stoppedAt of 0 already counts as stopped.
    const QString tag = review.stoppedAt >= 0 ? Text::stoppedTag
        : review.screenedOut                  ? Text::screenedTag
                                              : verdictWord(review.verdict);
    const QString tone = review.verdict == u"accept" ? QStringLiteral("ok")
        : review.verdict == u"revise"                ? QStringLiteral("warn")
                                                     : QStringLiteral("cut");
    // A score of 0 or below leaves the value blank; a score of 7 is shown as 7.0.
    return resultItem(
        Text::idTitle.arg(h.id, h.title),
        {{QStringLiteral("sub"), sub},
         {QStringLiteral("bold"), true},
         {QStringLiteral("tag"), tag},
         {QStringLiteral("tone"), tone},
         {QStringLiteral("cut"), review.verdict == u"reject"},
         {QStringLiteral("val"), review.score > 0 ? QString::number(review.score, 'f', 1) : QString()}});
}

} // namespace

// Reviews every hypothesis that is still new, one task each; runs after the
// generation and again after the evolution.
void Supervisor::phaseReflection()
{
    checkpoint();
    // Copies, so the tasks do not read the memory's own hypotheses; their index links each task to
    // its result.
    QList<Hypothesis> pending;
    for (const Hypothesis& h : std::as_const(m_memory.hyps)) {
        if (h.status == u"new")
            pending.append(h);
    }
    const int n = int(pending.size());
    // With nothing new there is no event and no save. This can happen on the run after the
    // evolution.
    if (n == 0)
        return;

    emitStep(QStringLiteral("refl"),
             Text::reviewing.arg(countText(n, Text::hypothesisOne, Text::hypothesisMany)), true, QString(),
             {});
    liveReset();

    const AgentContext ctx = context();
    const auto task = [&](int i) { return m_agents->reflect(ctx, pending.at(i)); };
    const auto onResult = [&](int i, const Agents::ReviewResult& review) {
        const auto live = m_live.find(pending.at(i).id);
        // Without a live copy there is nothing to show; the review itself is not lost, because the
        // loop below takes it from results.
        if (live == m_live.end())
            return;
        live->verdict = review.verdict;
        live->score = review.score;
        live->review = review.summary;
        live->similarWorks = review.similarTotal;
        live->status = statusAfter(review.verdict);
        emitLive();
    };
    const QList<std::optional<Agents::ReviewResult>> results =
        parallel<Agents::ReviewResult>(n, task, onResult);

    int done = 0, stopped = 0, saved = 0, rejected = 0;
    QVariantList rows;
    QStringList notes;
    for (int i = 0; i < n; ++i) {
        // Looked up by id because pending holds copies, and a change to those would not reach the
        // memory.
        Hypothesis* h = m_memory.find(pending.at(i).id);
        const std::optional<Agents::ReviewResult>& review = results.at(i);
        if (!h || !review)
            continue;
        h->verdict = review->verdict;
        h->score = review->score;
        h->review = review->summary;
        h->similarWorks = review->similarTotal;
        // Emptied first, so the evidence holds the ids of this review's works and no older ones.
        // The works themselves go into the shared store under the same ids.
        h->evidence.clear();
        for (const Work& work : review->similarWorks) {
            m_memory.works.insert(work.id, work);
            h->evidence.append(work.id);
        }
        h->status = statusAfter(review->verdict);
        for (const QString& weakness : review->weaknesses)
            notes.append(Text::weaknessNote.arg(h->id, weakness));

        rows.append(reviewRow(*h, *review));
        for (const QVariant& row : review->rows) {
            QVariantMap map = row.toMap();
            // Puts the detail rows of a review one level below its main row. The change is made on
            // a copy of the map, as the result is const.
            map.insert(QStringLiteral("lvl"), 1);
            rows.append(map);
        }
        emitAnswer(QStringLiteral("refl"),
                   Text::reviewAnswer.arg(h->id, verdictWord(review->verdict), review->summary));

        ++done;
        // Saved calls are added up for stopped reviews only: two of them with 3 and 5 saved calls
        // give stopped 2 and saved 8.
        if (review->stoppedAt >= 0) {
            ++stopped;
            saved += review->savedCalls;
        }
        if (review->verdict == u"reject")
            ++rejected;
    }

    {
        QMutexLocker lock(&m_mutex);
        m_cycleNotes.append(notes);
    }

    // Counts every hypothesis in the memory that has a verdict, not just those of this run. If 6
    // had one before and 2 are added now, the metric shows 8 while done is 2.
    const int reviews = int(std::count_if(m_memory.hyps.cbegin(), m_memory.hyps.cend(),
                                          [](const Hypothesis& h) { return !h.verdict.isEmpty(); }));
    const QVariantList metrics{
        metricItem(Text::reviewsMetric, reviews),
        metricItem(Text::stoppedMetric, stopped),
        metricItem(Text::savedMetric, saved),
    };
    emitDetail(QStringLiteral("refl"), metrics,
               {resultSection(m_params.t3 ? Text::verificationTotSection : Text::verificationSection, rows)});

    // Reviews that failed are not claimed: "2 от 3 рецензии."
    QString text =
        Text::reviewsDone.arg(EventRows::partCountText(done, n, Text::reviewOne, Text::reviewMany));
    // Stopped branches are mentioned in the text only when t3 is set, although the metrics carry
    // both numbers either way.
    if (m_params.t3 && stopped > 0)
        text += Text::stoppedSentence.arg(countText(stopped, Text::branchStopOne, Text::branchStopMany))
                    .arg(saved);
    if (rejected > 0)
        text += Text::rejectedSentence.arg(rejected);
    // The badge shows the total over the whole memory, while the text speaks of this pass.
    emitStep(QStringLiteral("refl"), text, false, countText(reviews, Text::reviewOne, Text::reviewMany),
             metrics);
    savePhase();
}
