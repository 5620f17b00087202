#include "research/supervisor/Supervisor.h"

#include "research/agents/DetailRows.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/SupervisorMessages.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace Text = SupervisorMessages;
using Agents::resultItem;
using Agents::resultSection;
using EventRows::countText;
using EventRows::metricItem;

namespace {

constexpr qint64 progressEveryMs = 20000;
constexpr qint64 msPerMinute = 60000;
const QString ultraLongMode = QStringLiteral("Свръхдълъг");
const QString fastMode = QStringLiteral("Бърз");

// QX_TOT_SECONDS overrides the parameter; a value that is no number counts as 0.
qint64 budgetMs(int minutes)
{
    if (!qEnvironmentVariableIsSet("QX_TOT_SECONDS"))
        return qint64(minutes) * msPerMinute;
    return std::max<qint64>(0, qint64(qEnvironmentVariableIntValue("QX_TOT_SECONDS")) * 1000);
}

QString roundedMinutes(qint64 ms)
{
    return QString::number(std::lround(double(ms) / double(msPerMinute)));
}

} // namespace

// Shared by the tasks of one generation phase; guarded by m_mutex.
struct Supervisor::GenerationProgress {
    qint64 startMs = 0; // the phase clock's start, on the seam's clock
    qint64 lastStepMs = -progressEveryMs;
    qint64 budgetMs = 0;
    qint64 callsAtStart = 0;
    QList<int> trees;  // per direction, as last reported
    QList<int> states; // per direction, as last reported
};

// One generation task per direction; the ultra-long search builds tree after
// tree until its budget is spent, once per run.
void Supervisor::phaseGeneration()
{
    checkpoint();
    const QList<Direction> directions = m_memory.directions;
    const int n = int(directions.size());
    const int perDirection = n == 0 ? 1 : std::max(1, int(std::ceil(double(m_params.hyps) / double(n))));

    emitStep(QStringLiteral("gen"),
             m_params.t1 ? Text::buildingTree.arg(countText(n, Text::directionOne, Text::directionMany))
                         : Text::generating,
             true, QString(), {});
    liveReset();

    const bool firstGeneration = std::none_of(m_memory.hyps.cbegin(), m_memory.hyps.cend(),
                                              [](const Hypothesis& h) { return h.origin == u"generation"; });
    GenerationProgress progress;
    progress.startMs = m_agents->clockMs();
    progress.callsAtStart = m_usage.calls.load();
    progress.budgetMs = budgetMs(m_params.minutes);
    progress.trees = QList<int>(n, 0);
    progress.states = QList<int>(n, 0);

    // A search that found nothing is not started again: its calls were
    // exempt from the budget once already.
    const bool ultraLong =
        m_params.mode == ultraLongMode && m_params.t1 && firstGeneration && !m_ultraLongSearched;
    Agents::GenerationRun run;
    run.deadline = QDeadlineTimer(QDeadlineTimer::Forever);
    if (ultraLong) {
        m_ultraLongSearched = true;
        run.ultraLong = true;
        run.deadline = QDeadlineTimer(progress.budgetMs);
        // Finishing early needs no reviewed hypothesis here: the search ends
        // and the run goes on with what it found.
        run.stop = [this] { return finishRequested(); };
        run.finish = run.stop;
        emitStep(QStringLiteral("gen"), Text::ultraLongOpening.arg(roundedMinutes(progress.budgetMs)), true,
                 QString(), {});
    }

    const AgentContext ctx = context();
    const auto task = [&](int i) {
        Agents::GenerationRun own = run;
        if (ultraLong) {
            own.progress = [this, &progress, i](int trees, int, int states) {
                generationProgress(progress, i, trees, states);
            };
        }
        const Direction& direction = directions.at(i);
        return m_agents->generate(ctx, direction, m_literature.value(direction.title), perDirection, own);
    };
    const auto onResult = [this](int, Agents::GenerationResult& result) { admitLive(result.hypotheses); };
    const QList<std::optional<Agents::GenerationResult>> results =
        parallel<Agents::GenerationResult>(n, task, onResult);
    const qint64 calls = m_usage.calls.load() - progress.callsAtStart;
    if (ultraLong)
        m_exemptCalls += calls;

    int count = 0, pruned = 0, levels = 0, trees = 0, states = 0;
    QVariantList rows;
    for (const std::optional<Agents::GenerationResult>& result : results) {
        if (!result)
            continue;
        pruned += result->pruned;
        levels = std::max(levels, result->levels);
        trees += result->trees;
        states += result->evaluated;
        rows.append(result->rows);
        for (const Hypothesis& h : result->hypotheses) {
            m_memory.hyps.append(h);
            rows.append(resultItem(Text::idTitle.arg(h.id, h.title),
                                   {{QStringLiteral("lvl"), 1},
                                    {QStringLiteral("bold"), true},
                                    {QStringLiteral("tag"), Text::hypothesisTag},
                                    {QStringLiteral("tone"), QStringLiteral("ok")}}));
            ++count;
        }
    }

    QVariantList metrics{
        metricItem(Text::hypothesesMetric, count),
        metricItem(Text::prunedMetric, pruned),
        metricItem(Text::levelsMetric, levels),
    };
    if (ultraLong)
        metrics.append(metricItem(Text::treesMetric, trees));
    const QVariantMap section = m_params.t1
        ? resultSection(Text::treeSection, rows,
                        Text::treeNote.arg(m_params.search, QString::number(m_params.b),
                                           m_params.mode == fastMode
                                               ? QString()
                                               : Text::modePart.arg(m_params.mode.toLower())))
        : resultSection(Text::chainsSection, rows);
    emitDetail(QStringLiteral("gen"), metrics, {section});

    const QString made = countText(count, Text::hypothesisOne, Text::hypothesisMany);
    const QString cut = countText(pruned, Text::branchOne, Text::branchMany);
    QString text;
    if (ultraLong) {
        const qint64 minutes = (m_agents->clockMs() - progress.startMs) / msPerMinute;
        text = Text::ultraLongDone.arg(
            QString::number(minutes), countText(trees, Text::treeOne, Text::treeMany),
            QString::number(levels), countText(states, Text::stateOne, Text::stateMany),
            QString::number(calls), made, cut, m_params.search);
    } else if (m_params.t1) {
        text = Text::treeDone.arg(made, QString::number(levels), cut, m_params.search);
    } else {
        text = Text::chainsDone.arg(made);
    }
    emitStep(QStringLiteral("gen"), text, false, made, metrics);
    emitAnswer(QStringLiteral("gen"), text);
    savePhase();
}

// Called by a generation task between levels of its trees: holds the task
// while the run is paused, ends it on a stop, and reports at most every 20 s.
void Supervisor::generationProgress(GenerationProgress& progress, int direction, int trees, int states)
{
    // The run's own thread waits for the tasks and reports the pause at the
    // next phase's checkpoint.
    if (!holdWhilePaused(Report::Nothing))
        throw Cancelled();
    QMutexLocker lock(&m_mutex);
    progress.trees[direction] = trees;
    progress.states[direction] = states;

    const qint64 now = m_agents->clockMs() - progress.startMs;
    if (now - progress.lastStepMs < progressEveryMs)
        return;
    progress.lastStepMs = now;
    int allTrees = 0, allStates = 0;
    for (int i = 0; i < progress.trees.size(); ++i) {
        allTrees += progress.trees.at(i);
        allStates += progress.states.at(i);
    }
    const qint64 calls = m_usage.calls.load() - progress.callsAtStart;
    emitStep(QStringLiteral("gen"),
             Text::ultraLongProgress.arg(
                 QString::number(now / msPerMinute), roundedMinutes(progress.budgetMs),
                 countText(allTrees, Text::treeOne, Text::treeMany),
                 countText(allStates, Text::stateOne, Text::stateMany), QString::number(calls)),
             true, QString(), {});
    emitUsage();
}
