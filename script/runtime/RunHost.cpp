// The run core: construction, checkpoints, the clock, random numbers and the
// predefined tables.
#include "script/runtime/RunHost.h"

#include "script/library/DataTable.h"
#include "script/runtime/RunHostContext.h"
#include "script/runtime/RuntimeMessages.h"

#include <QMutexLocker>

namespace Script {

MethodRunner::RunHost::RunHost(MethodRunner* runner, const Program& program)
    : m_runner(runner), m_journal(runner->m_setup.journalPath)
{
    // The seed comes from the journal, so a resumed run starts from the same state and repeats its
    // draws.
    m_mainState.rngState = m_journal.seed();
    m_queriesLimit = program.header.requestCap;
    m_baseUsage = m_journal.meta();
    // The larger cap wins: a header of 300 with 450 in the journal gives 450, while a smaller
    // value in the journal does not lower the header's.
    if (m_baseUsage.contains(QStringLiteral("queriesLimit")))
        m_queriesLimit = qMax(m_queriesLimit, m_baseUsage.value(QStringLiteral("queriesLimit")).toInt());
    m_resumed = m_journal.size() > 0;
    if (m_runner->m_services)
        m_runner->m_services->setRequestGate([this] { checkLimit(); });
}

MethodRunner::RunHost::~RunHost()
{
    // The gate's lambda holds `this`, and the services are shared and can outlive the host, so it
    // must not stay behind.
    if (m_runner->m_services)
        m_runner->m_services->setRequestGate({});
}

void MethodRunner::RunHost::send(const QVariantMap& event)
{
    emit m_runner->event(event);
}

MethodRunner::RunHost::BranchState& MethodRunner::RunHost::context()
{
    BranchState* branch = RunHostContext::current;
    // With no current branch the call belongs to the run's top level.
    return branch ? *branch : m_mainState;
}

void MethodRunner::RunHost::checkpoint()
{
    // Every branch holds; the first one held reports the pause.
    if (!m_runner->holdWhilePaused())
        throw Cancelled();
}

void MethodRunner::RunHost::log(int line, const QString& text)
{
    QVariantMap e = makeEvent(QStringLiteral("log"));
    e.insert(QStringLiteral("line"), line);
    e.insert(QStringLiteral("text"), text);
    send(e);
}

QDate MethodRunner::RunHost::today()
{
    // Taken from the journal and not from the clock, so a run resumed on another day keeps its
    // date.
    return m_journal.date();
}

// SplitMix64 on the current context, so every branch has a sequence of its own
// and a resumed run draws the same numbers.
double MethodRunner::RunHost::random()
{
    quint64& s = context().rngState;
    s += 0x9E3779B97F4A7C15ull;
    quint64 z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z = z ^ (z >> 31);
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result lies in [0, 1): the largest is (2^53 - 1) / 2^53.
    return double(z >> 11) * 0x1.0p-53;
}

bool MethodRunner::RunHost::table(const QString& name, Value* out)
{
    const RunSetup& setup = m_runner->m_setup;
    if (name == u"ЗАДАЧА") {
        // Throws when there is no task, so the dereference below has one.
        requireTask(name);
        *out = m_evaluation.task->description();
        return true;
    }
    if (name == u"ДАННИ") {
        // Parallel branches can ask at the same time; under the lock the summary is made once and
        // then shared.
        QMutexLocker lock(&m_tableMutex);
        if (setup.data.isNothing())
            throw HostError{Messages::noData, false};
        if (m_dataSummary.isNothing())
            m_dataSummary = DataTable::describe(setup.dataName, setup.data);
        *out = m_dataSummary;
        return true;
    }
    if (name == u"ЦЕЛ") {
        QMutexLocker lock(&m_tableMutex);
        // Built on first use with the table lock held, while attachmentsTable() goes on to the
        // journal: this is the lock order the class prescribes.
        if (m_goalRecord.isNothing()) {
            auto goal = makeRecord(0);
            goal->set(QStringLiteral("ТЕКСТ"), setup.goal);
            auto constraints = makeList(0);
            for (const QString& text : setup.constraints)
                constraints->items.emplace_back(text);
            goal->set(QStringLiteral("ОГРАНИЧЕНИЯ"), Value(constraints));
            goal->set(QStringLiteral("ПРИКАЧЕНИ"), attachmentsTable(setup.attachments));
            goal->isRow = true;
            m_goalRecord = Value(goal);
        }
        *out = m_goalRecord;
        return true;
    }
    // False means the name is not one of these tables; a known table without its data throws
    // instead.
    return false;
}

void MethodRunner::RunHost::requireTask(const QString& name) const
{
    if (!m_evaluation.task)
        throw HostError{Messages::noTask.arg(name), false};
}

Value MethodRunner::RunHost::attachmentsTable(const QStringList& paths)
{
    auto table = makeList(0);
    table->isTable = true;
    for (const QString& path : paths) {
        const QString key = QStringLiteral("прикачен:") + path;
        Value value;
        // The journal is asked first, so a resumed run gets the recorded content even if the file
        // has changed since. Without services only recorded files are found.
        if (!m_journal.find(key, &value) && m_runner->m_services) {
            if (m_runner->m_services->call(QStringLiteral("ПРИКАЧЕН"), {Value(path)}, &value)) {
                m_journal.record(key, value);
                failOnJournalWrite();
            }
        }
        // A file that gave no record is left out of the table without an error.
        if (!value.isRecord())
            continue;
        const RecordData& row = *value.record();
        // The columns are those of the widest row, the earlier one on a tie: rows of 3, 5 and 4
        // keys leave the 5 keys of the second.
        if (row.keys.size() > table->columns.size())
            table->columns = row.keys;
        table->items.push_back(value);
    }
    return Value(table);
}

int MethodRunner::RunHost::parallelism()
{
    return m_runner->m_setup.parallelism;
}

} // namespace Script
