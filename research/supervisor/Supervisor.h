#pragma once

#include "engine/Engine.h"
#include "research/agents/AgentContext.h"
#include "research/agents/Literature.h"
#include "research/records/AnswerJournal.h"
#include "research/records/ContextMemory.h"
#include "research/records/Hypothesis.h"
#include "research/records/RunParams.h"
#include "research/supervisor/AgentCalls.h"
#include "research/supervisor/StopRules.h"
#include "research/supervisor/TaskRunner.h"
#include "services/literature/OpenAlex.h"
#include "services/literature/OpenAlexUsage.h"
#include "services/llm/LlmClient.h"
#include "services/llm/LlmConfig.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// One run of the built-in hypothesis method on a thread of its own: resume or
// goal and configuration, then cycles of phases until a stop rule holds, then
// the overview. An Engine: reports only through `event` maps, steered only
// through the engine's controls; the inbox is taken at every phase's
// checkpoint.
//
// Threads: run() and every phase on this thread; the tasks of a parallel
// phase on a private pool of four while this thread waits; the controls on
// the caller's (controller's) thread.
class Supervisor : public Engine
{
    Q_OBJECT

public:
    // What the earlier starts of the session used: a run counts on from it,
    // so its usage and its budget cover the whole session.
    struct Used {
        qint64 calls = 0;
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        qint64 exemptCalls = 0; // not counted against the budget
        int openAlexSearches = 0;
    };

    // Everything one run needs, filled by the session controller.
    struct Setup {
        LlmConfig llmConfig;
        QString openAlexKey;     // may be empty
        QVariantMap params;      // the session's method parameters
        QString goal;            // new run only
        QStringList constraints; // new run only
        QStringList attachments; // goal files, then pending files
        QStringList guidance;    // queued while no run was active
        QStringList hypotheses;  // queued while no run was active
        QString memoryPath;
        QString answersPath; // the session's call journal; empty keeps no answers
        QString outputDir;   // the session's output folder
        int extraCycles = 0; // 1: one more cycle after a finished run
        bool loop = false;   // the scientist is in the loop
        Used used;
    };

    explicit Supervisor(Setup setup, QObject* parent = nullptr);
    // Tests replace the agent roles and the literature lookup.
    Supervisor(Setup setup, std::unique_ptr<const AgentCalls> agents, QObject* parent = nullptr);
    // Asks the run to stop and waits for it: bounded by the call in flight.
    ~Supervisor() override;

protected:
    void run() override;

private:
    // The run's shared operations.
    // Writes the memory with the run's usage and the cycle's progress; false
    // when it could not be written (m_saveError says why).
    bool save();
    // The end of a phase: its results and its place in the cycle in one
    // write. A memory that cannot be written ends the run (FatalStop).
    void savePhase();
    // The last save of a run that ends: a failure is told, once.
    void saveOnTheWayOut();
    // The cycle's hand-overs between phases, into the memory and back.
    void keepProgress();
    void takeProgress();
    // Reads the answers an earlier start kept: `usage` raised by their cost.
    QVariantMap loadAnswers(QVariantMap usage);
    // The answers file takes this run's answers from the usage as it is
    // now, or the run ends before it asks anything (FatalStop).
    void startAnswers();
    // Runs one step of the run (a phase by its name or place in the cycle):
    // its calls are keyed by the cycle and the step, and once it has returned
    // its answers are in the memory and their file is emptied, or kept.
    enum class Answers { Cleared, Kept };
    void runStep(const QString& step, const std::function<void()>& phase, Answers after = Answers::Cleared);
    // The start of the keys of the current step's calls: "<cycle>.<step>.",
    // then a task's index or "s" (this thread) and "|".
    QString answerPrefix() const;
    qint64 queryLimit() const;
    AgentContext context();
    bool finishing() const;
    void checkpoint();
    void consumeInput();
    QString newId();
    void lookupAttachments(const QStringList& files);
    void liveReset();
    // New hypotheses of a task get their ids, the cycle and the starting
    // rating, and show in the live list at once; the caller holds m_mutex.
    void admitLive(QList<Hypothesis>& hyps);

    // Start of a run: resume, start afresh, or refuse to overwrite a file
    // that cannot be kept aside.
    enum class Start { Resumed, Afresh, Refused };
    Start openMemory();
    void runCycles(bool resumed);
    // A resumed run whose cycles or budget are already used up starts no
    // further cycle: true, with the reason shown.
    bool endsBeforeACycle();
    // What the stop rules weigh, as the run stands.
    StopRules::Inputs stopInputs(bool converged) const;

    // Event emitters (maps in SupervisorEvents.cpp).
    void emitStatus(RunStatus state);
    void emitError(const QString& text);
    // Something the run recovered from that the scientist should know of.
    void emitNotice(const QString& text, const QString& keptAs);
    // The run starts afresh: nothing an earlier run of the session showed
    // belongs to it any more.
    void emitFresh();
    void emitStep(const QString& node, const QString& text, bool working, const QString& badge,
                  const QVariantList& metrics);
    void emitAnswer(const QString& node, const QString& text);
    void emitDetail(const QString& node, const QVariantList& metrics, const QVariantList& sections);
    void emitUsage();
    // The usage event's counters, which the memory keeps at every save.
    QVariantMap usageCounters() const;
    // A resumed run counts on from what its memory's answers cost.
    void takeUsage(const QVariantMap& counters);
    void emitLive(); // the caller holds m_mutex
    void emitFinished(const QList<Hypothesis>& top, const QString& overviewPath);

    // The parallel task runner over the run's shared state; each task keeps
    // its answers under its own index.
    template <typename T, typename Task, typename OnResult = std::nullptr_t>
    QList<std::optional<T>> parallel(int n, Task task, OnResult onResult = nullptr)
    {
        const QString prefix = answerPrefix();
        const auto kept = [&task, this, prefix](int i) {
            const AnswerJournal::Scope scope(&m_answers, prefix + QString::number(i) + u'|');
            return task(i);
        };
        return TaskRunner::run<T>(taskShared(), n, kept, std::move(onResult));
    }
    TaskRunner::Shared taskShared();
    // Task error lines added to the cycle notes since `from`.
    QStringList cycleNotesSince(qsizetype from);
    qsizetype cycleNotesCount();

    // Phases, in the order a run calls them.
    void phaseGoal();
    void phaseConfig();
    void phaseSupervisor();
    void phaseTools();
    void phaseGeneration();
    void phaseReflection();
    void phaseProximity();
    void phaseRanking(int round);
    void phaseEvolution();
    void phaseMeta();
    bool phaseMemory();
    void phaseOverview();

    // The generation's progress inside an ultra-long search (pool threads).
    struct GenerationProgress;
    void generationProgress(GenerationProgress& progress, int direction, int trees, int states);

    Setup m_setup;
    RunParams m_params;
    ContextMemory m_memory;
    AnswerJournal m_answers; // of the step under way
    QString m_step;          // the step under way, for its answers' keys
    LlmUsage m_usage;
    OpenAlexUsage m_openAlexUsage;
    bool m_finishAnnounced = false;
    std::unique_ptr<LlmClient> m_llm;
    std::unique_ptr<OpenAlex> m_openAlex;
    std::unique_ptr<const AgentCalls> m_agents;

    // Guarded by the engine's m_mutex, down to m_live.
    QString m_fatalText;
    QStringList m_cycleNotes;
    QHash<QString, Hypothesis> m_live;

    QHash<QString, Agents::Literature> m_literature; // this cycle's, by direction title
    QList<QPair<QString, QString>> m_proximityPairs;
    int m_initialDirections = 4;
    int m_sessionCycles = 0;
    int m_phase = -1; // the index of the cycle's phase under way, -1 outside them
    qint64 m_exemptCalls = 0;
    bool m_ultraLongSearched = false; // once per run, even when it found nothing
    QString m_saveError;              // the last failed save's reason; empty after a good save
};
