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
        phaseOverview();
    } catch (const Cancelled&) {
        save();
        emitStatus(RunStatus::Stopped);
    } catch (const FatalStop&) {
        save();
        QString text;
        {
            QMutexLocker lock(&m_mutex);
            text = m_fatalText;
        }
        emitError(text);
    } catch (const LlmError& error) {
        save();
        emitError(error.message());
    } catch (const std::exception& error) {
        save();
        const QString text = QString::fromUtf8(error.what());
        emitError(text.isEmpty() ? Text::unexpectedError : text);
    } catch (...) {
        save();
        emitError(Text::unexpectedError);
    }
}

Supervisor::Start Supervisor::openMemory()
{
    const MemoryFile::Outcome outcome = MemoryFile::open(m_setup.memoryPath, m_memory);
    const QString keptName = QFileInfo(outcome.keptAs).fileName();
    switch (outcome.opened) {
    case MemoryFile::Opened::Resumed: {
        // Calls made after the memory's last save left nothing behind: the
        // usage and the budget count what it holds, whatever the session
        // last heard (a crash may have cut either short).
        if (!m_memory.usage.isEmpty())
            takeUsage(m_memory.usage);
        emitAnswer(QStringLiteral("memory"), Text::resumed.arg(m_memory.cycle));
        // Files attached while no run was active travel only in the setup:
        // the ones the memory does not know yet go through the inbox.
        QMutexLocker lock(&m_mutex);
        for (const QString& file : std::as_const(m_setup.attachments)) {
            if (!m_memory.attachments.contains(file) && !m_inbox.attachments.contains(file))
                m_inbox.attachments.append(file);
        }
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
    phaseGoal();
    phaseConfig();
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
    // The cycle a resumed run was interrupted in counts as run.
    if (resumed && !finishing() && endsBeforeACycle())
        return;
    for (;;) {
        if (finishing())
            return;
        ++m_memory.cycle;
        ++m_sessionCycles;
        {
            QMutexLocker lock(&m_mutex);
            m_cycleNotes.clear();
        }
        for (const std::function<void()>& phase : phases) {
            if (finishing())
                break;
            phase();
        }
        if (phaseMemory())
            return;
    }
}

void Supervisor::save()
{
    m_memory.usage = usageCounters();
    QString error;
    const bool saved = m_memory.save(m_setup.memoryPath, &error);
    // A failed save is told once, not after every phase; a good one resets it.
    if (!saved && error != m_saveError)
        emitAnswer(QStringLiteral("memory"), error);
    m_saveError = saved ? QString() : error;
    emitUsage();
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
