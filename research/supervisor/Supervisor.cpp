#include "research/supervisor/Supervisor.h"

#include "research/supervisor/MemoryFile.h"
#include "research/supervisor/SupervisorMessages.h"

#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace Text = SupervisorMessages;

Supervisor::Supervisor(Setup setup, QObject* parent)
    : Supervisor(std::move(setup), std::make_unique<const AgentCalls>(), parent)
{}

Supervisor::Supervisor(Setup setup, std::unique_ptr<const AgentCalls> agents, QObject* parent)
    : Engine(parent), m_setup(std::move(setup)), m_params(RunParams::from(m_setup.params)),
      m_answers(m_setup.answersPath),
      m_llm(std::make_unique<LlmClient>(m_setup.llmConfig, &m_stopRequested, &m_usage)),
      m_openAlex(std::make_unique<OpenAlex>(m_setup.openAlexKey, &m_openAlexUsage, &m_stopRequested)),
      m_agents(agents ? std::move(agents) : std::make_unique<const AgentCalls>())
{
    // Queued while no run was active: taken in at the first checkpoint.
    m_inbox.guidance = m_setup.guidance;
    m_inbox.hypotheses = m_setup.hypotheses;
    m_usage.calls = m_setup.used.calls;
    m_usage.inputTokens = m_setup.used.inputTokens;
    m_usage.outputTokens = m_setup.used.outputTokens;
    m_openAlexUsage.searches = m_setup.used.openAlexSearches;
    m_exemptCalls = m_setup.used.exemptCalls;
}

Supervisor::~Supervisor()
{
    // Stop first, so the wait lasts no longer than the call in flight.
    requestStop();
    wait();
}

void Supervisor::run()
{
    emitStatus(RunStatus::Running);
    try {
        const Start start = openMemory();
        if (start == Start::Refused)
            return;
        runCycles(start == Start::Resumed);
        // Kept until the next run's first step: a run killed before its end
        // reached the session writes its overview again, from the answer.
        runStep(
            QStringLiteral("overview"), [this] { phaseOverview(); }, Answers::Kept);
    } catch (const Cancelled&) {
        saveOnTheWayOut();
        const QString error = stopError();
        if (error.isEmpty())
            emitStatus(RunStatus::Stopped);
        else
            emitError(error);
    } catch (const FatalStop&) {
        saveOnTheWayOut();
        QString text;
        {
            QMutexLocker lock(&m_mutex);
            text = m_fatalText;
        }
        emitError(text);
    } catch (const LlmError& error) {
        saveOnTheWayOut();
        emitError(error.message());
    } catch (const AnswerNotKept& error) {
        saveOnTheWayOut();
        emitError(Engine::unsavedStop(QString::fromUtf8(error.what())));
    } catch (const std::exception& error) {
        saveOnTheWayOut();
        const QString text = QString::fromUtf8(error.what());
        emitError(text.isEmpty() ? Text::unexpectedError : text);
    } catch (...) {
        saveOnTheWayOut();
        emitError(Text::unexpectedError);
    }
}

Supervisor::Start Supervisor::openMemory()
{
    const MemoryFile::Outcome outcome = MemoryFile::open(m_setup.memoryPath, m_memory);
    const QString keptName = QFileInfo(outcome.keptAs).fileName();
    switch (outcome.opened) {
    case MemoryFile::Opened::Resumed: {
        // The usage and the budget count what the memory and the answers
        // kept since its last save cost, whatever the session last heard (a
        // crash may have cut either short).
        const QVariantMap usage = loadAnswers(m_memory.usage);
        if (!usage.isEmpty())
            takeUsage(usage);
        emitAnswer(QStringLiteral("memory"),
                   (m_memory.progress.open ? Text::resumedInCycle : Text::resumed).arg(m_memory.cycle));
        {
            // Files attached while no run was active travel only in the
            // setup: the ones the memory does not know yet go through the inbox.
            QMutexLocker lock(&m_mutex);
            for (const QString& file : std::as_const(m_setup.attachments)) {
                if (!m_memory.attachments.contains(file) && !m_inbox.attachments.contains(file))
                    m_inbox.attachments.append(file);
            }
        }
        if (m_memory.progress.open)
            takeProgress();
        // Before any call is paid for: a memory or answers that cannot be
        // written end the run here.
        savePhase();
        startAnswers();
        return Start::Resumed;
    }
    case MemoryFile::Opened::NotKeptAside:
        // Nothing may be saved over a file that could still hold research.
        emitUsage();
        emitError(Text::memoryNotKeptAside.arg(m_setup.memoryPath, outcome.error));
        return Start::Refused;
    case MemoryFile::Opened::Damaged:
    case MemoryFile::Opened::NoDirections: {
        const QString text = (outcome.opened == MemoryFile::Opened::Damaged ? Text::memoryDamaged
                                                                            : Text::memoryWithoutDirections)
                                 .arg(keptName);
        // Recovered, not failed: the run goes on from the start, and the
        // scientist learns where the old memory is.
        emitFresh();
        emitNotice(text, keptName);
        emitAnswer(QStringLiteral("memory"), text);
        break;
    }
    case MemoryFile::Opened::Fresh:
        emitFresh();
        break;
    }
    m_memory.goal = m_setup.goal;
    m_memory.constraints = m_setup.constraints;
    // A configuration cut short goes on with the answers it had.
    takeUsage(loadAnswers(usageCounters()));
    startAnswers();
    // One step: a memory without directions starts over with both phases.
    runStep(QStringLiteral("config"), [this] {
        phaseGoal();
        phaseConfig();
    });
    return Start::Afresh;
}

void Supervisor::runCycles(bool resumed)
{
    m_initialDirections = std::max<int>(1, int(m_memory.directions.size()));
    // The ten phases of a cycle, in order.
    // clang-format off
    const QList<std::function<void()>> phases = {
        [this] { phaseSupervisor(); },
        [this] { phaseTools(); },
        [this] { phaseGeneration(); },
        [this] { phaseReflection(); },
        [this] { phaseProximity(); },
        [this] { phaseRanking(1); },
        [this] { phaseEvolution(); },
        [this] { phaseReflection(); }, // reviews the evolved hypotheses
        [this] { phaseRanking(2); },
        [this] { phaseMeta(); },
    };
    // clang-format on
    // A cycle stopped or killed on its way goes on after its last completed
    // phase, with what those phases handed on: nothing kept is asked again.
    bool continuing = resumed && m_memory.progress.open;
    if (resumed && !continuing && !finishing() && endsBeforeACycle())
        return;
    for (;;) {
        if (finishing() && !continuing)
            return;
        ++m_sessionCycles;
        if (!continuing) {
            ++m_memory.cycle;
            m_memory.progress = CycleProgress();
            m_memory.progress.open = true;
            m_literature.clear();
            m_proximityPairs.clear();
            QMutexLocker lock(&m_mutex);
            m_cycleNotes.clear();
        }
        continuing = false;
        for (int i = m_memory.progress.phasesDone; i < phases.size(); ++i) {
            if (finishing())
                break;
            m_phase = i;
            runStep(QString::number(i), phases.at(i));
            m_memory.progress.phasesDone = i + 1;
        }
        m_phase = -1;
        bool last = false;
        runStep(QStringLiteral("memory"), [&] { last = phaseMemory(); });
        if (last)
            return;
    }
}

bool Supervisor::save()
{
    keepProgress();
    m_memory.usage = usageCounters();
    QString error;
    const bool saved = m_agents->saveMemory(m_memory, m_setup.memoryPath, &error);
    m_saveError = saved ? QString() : error;
    emitUsage();
    return saved;
}

void Supervisor::savePhase()
{
    if (m_phase >= 0)
        m_memory.progress.phasesDone = m_phase + 1;
    if (save())
        return;
    // Every further answer would be paid for and then lost.
    {
        QMutexLocker lock(&m_mutex);
        m_fatalText = Engine::unsavedStop(m_saveError);
    }
    throw FatalStop();
}

void Supervisor::saveOnTheWayOut()
{
    const QString told = m_saveError;
    if (!save() && m_saveError != told)
        emitAnswer(QStringLiteral("memory"), m_saveError);
}

QVariantMap Supervisor::loadAnswers(QVariantMap usage)
{
    m_answers.load();
    if (const std::optional<AnswerJournal::Usage> kept = m_answers.keptUsage())
        kept->raise(&usage);
    return usage;
}

void Supervisor::startAnswers()
{
    QString error;
    if (m_answers.start(AnswerJournal::Usage::of(usageCounters()), &error))
        return;
    {
        QMutexLocker lock(&m_mutex);
        m_fatalText = Engine::unsavedStop(error);
    }
    throw FatalStop();
}

void Supervisor::runStep(const QString& step, const std::function<void()>& phase, Answers after)
{
    m_step = step;
    const AnswerJournal::Scope own(&m_answers, answerPrefix() + QStringLiteral("s|"));
    phase();
    if (after == Answers::Cleared)
        m_answers.clear();
}

QString Supervisor::answerPrefix() const
{
    return QString::number(m_memory.cycle) + u'.' + m_step + u'.';
}

void Supervisor::keepProgress()
{
    CycleProgress& progress = m_memory.progress;
    if (!progress.open) {
        progress = CycleProgress();
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        progress.notes = m_cycleNotes;
    }
    progress.similarPairs = m_proximityPairs;
    progress.literature.clear();
    // In the directions' order: the file must not depend on a hash's.
    for (const Direction& direction : std::as_const(m_memory.directions)) {
        const auto found = m_literature.constFind(direction.title);
        if (found == m_literature.cend())
            continue;
        CycleProgress::Found kept{direction.title, found->total, {}};
        for (const Work& work : found->works)
            kept.works.append(work.id);
        progress.literature.append(kept);
    }
}

void Supervisor::takeProgress()
{
    const CycleProgress& progress = m_memory.progress;
    {
        QMutexLocker lock(&m_mutex);
        m_cycleNotes = progress.notes;
    }
    m_proximityPairs = progress.similarPairs;
    m_literature.clear();
    for (const CycleProgress::Found& kept : progress.literature) {
        Agents::Literature found;
        found.total = kept.total;
        for (const QString& id : kept.works) {
            const auto work = m_memory.works.constFind(id);
            if (work != m_memory.works.cend())
                found.works.append(*work);
        }
        m_literature.insert(kept.direction, found);
    }
}

qint64 Supervisor::queryLimit() const
{
    return m_exemptCalls + qint64(m_params.cycles) * qint64(m_params.queriesPerCycle());
}

AgentContext Supervisor::context()
{
    AgentContext ctx;
    ctx.llm = m_llm.get();
    ctx.openAlex = m_openAlex.get();
    ctx.params = &m_params;
    ctx.memory = &m_memory;
    return ctx;
}

TaskRunner::Shared Supervisor::taskShared()
{
    return TaskRunner::Shared{&m_mutex, &m_stopRequested, &m_fatalText, &m_cycleNotes};
}

qsizetype Supervisor::cycleNotesCount()
{
    QMutexLocker lock(&m_mutex);
    return m_cycleNotes.size();
}

QStringList Supervisor::cycleNotesSince(qsizetype from)
{
    QMutexLocker lock(&m_mutex);
    return m_cycleNotes.mid(from);
}
