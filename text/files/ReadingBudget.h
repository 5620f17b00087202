#pragma once

#include <QDeadlineTimer>
#include <QList>

#include <atomic>

class ChildProcess;

// What all the children reading one file may take together: their processor
// time summed (readers side by side spend it sooner, never more of it), the
// address space of those that run at once, and the reading's deadline and
// stop flag. A few kilobytes of hostile file can keep a reader busy for
// minutes on every page, or ask it for gigabytes. Used on one thread, as
// its children are.
class ReadingBudget
{
public:
    ReadingBudget(qint64 cpuMs, qint64 memoryBytes, const QDeadlineTimer& deadline,
                  const std::atomic<bool>* stop);
    ReadingBudget(const ReadingBudget&) = delete;
    ReadingBudget& operator=(const ReadingBudget&) = delete;

    qint64 cpuCeilingMs() const { return m_cpuCeilingMs; }
    qint64 memoryBytes() const { return m_memoryBytes; }
    const QDeadlineTimer& deadline() const { return m_deadline; }
    const std::atomic<bool>* stop() const { return m_stop; }

    // The processor time of every child so far: those that ended, and those
    // that run as they are now.
    qint64 cpuUsedMs();
    // The time is spent: no child may go on, and none is started.
    bool spent() { return cpuUsedMs() >= m_cpuCeilingMs; }
    // Nothing is left to start a child with: time, deadline or the stop flag.
    bool over() { return spent() || m_deadline.hasExpired() || (m_stop && m_stop->load()); }

private:
    friend class ChildProcess;
    void attach(ChildProcess* child);
    void detach(ChildProcess* child);

    const qint64 m_cpuCeilingMs;
    const qint64 m_memoryBytes;
    const QDeadlineTimer m_deadline;
    const std::atomic<bool>* const m_stop;
    qint64 m_endedCpuMs = 0;
    QList<ChildProcess*> m_children;
};
