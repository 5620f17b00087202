/*
 * Sums the processor time of one reading's children: attached ones are sampled at each call, ended
 * ones count by the total kept when they detached.
 */
#include "text/files/ReadingBudget.h"

#include "text/files/ChildProcess.h"

ReadingBudget::ReadingBudget(qint64 cpuMs, qint64 memoryBytes, const QDeadlineTimer& deadline,
                             const std::atomic<bool>* stop)
    : m_cpuCeilingMs(cpuMs), m_memoryBytes(memoryBytes), m_deadline(deadline), m_stop(stop)
{}

qint64 ReadingBudget::cpuUsedMs()
{
    qint64 used = m_endedCpuMs;
    for (ChildProcess* child : std::as_const(m_children))
        used += child->sampleCpu();
    return used;
}

void ReadingBudget::attach(ChildProcess* child)
{
    m_children.append(child);
}

void ReadingBudget::detach(ChildProcess* child)
{
    // Without this, an ended child's time would drop out of the sum.
    m_endedCpuMs += child->cpuMs();
    m_children.removeOne(child);
}
