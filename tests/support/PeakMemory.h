#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

// (Header only.) The resident memory of the test process (Linux): its peak
// since the last reset, so a test can bound what one operation took, and a
// cap on its address space, so that an operation that would take all memory
// fails in the test instead of starving the machine; and the peak of the
// test process with every process it started, children of children too.
namespace PeakMemory {

// A field of /proc/self/status in MiB, -1 when it cannot be read.
inline double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Starts a new peak at the present resident size.
inline bool reset()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// The resident size to measure a rise from, after malloc has given back
// what it can and the peak has been reset: memory that earlier tests freed
// must not hide the next one's rise. -1 when the peak cannot be reset.
inline double freshBaselineMb()
{
    malloc_trim(0);
    return reset() ? statusMb("VmRSS") : -1;
}

// How far the resident size rose above `baselineMb` since the last reset.
inline double riseMb(double baselineMb)
{
    return statusMb("VmHWM") - baselineMb;
}

// While it lives, the process may map at most `mb` more than it has mapped now.
class Cap
{
public:
    explicit Cap(double mb)
    {
        getrlimit(RLIMIT_AS, &m_saved);
        rlimit capped = m_saved;
        capped.rlim_cur = rlim_t((statusMb("VmSize") + mb) * 1024 * 1024);
        if (m_saved.rlim_max == RLIM_INFINITY || capped.rlim_cur < m_saved.rlim_max)
            setrlimit(RLIMIT_AS, &capped);
    }
    ~Cap() { setrlimit(RLIMIT_AS, &m_saved); }
    Cap(const Cap&) = delete;
    Cap& operator=(const Cap&) = delete;

private:
    rlimit m_saved{};
};

// The resident size of this process and of every process below it, in MiB,
// with the processes below it (the ids are read from /proc).
inline double treeMb(QList<pid_t>* below = nullptr)
{
    QHash<pid_t, pid_t> parents;
    QHash<pid_t, double> resident;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toInt(&isPid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 22)
            continue;
        parents.insert(pid, pid_t(fields.at(1).toInt()));
        resident.insert(pid, fields.at(21).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024));
    }
    const pid_t self = getpid();
    double sum = 0;
    for (auto it = resident.cbegin(); it != resident.cend(); ++it) {
        pid_t up = it.key();
        for (int steps = 0; up > 1 && up != self && steps < 64; ++steps)
            up = parents.value(up, 0);
        if (up != self)
            continue;
        sum += it.value();
        if (below && it.key() != self)
            below->append(it.key());
    }
    return sum;
}

// While it lives, the largest treeMb() seen, sampled every 20 ms. A tree
// that passes `ceilingMb` has the processes below this one killed, so that a
// reader without a bound fails its test instead of taking the machine.
class TreePeak
{
public:
    explicit TreePeak(double ceilingMb)
        : m_watch([this, ceilingMb] {
              while (!m_done.load()) {
                  QList<pid_t> below;
                  const double mb = treeMb(&below);
                  if (mb > m_peakMb.load())
                      m_peakMb.store(mb);
                  if (mb > ceilingMb) {
                      for (const pid_t pid : below)
                          ::kill(pid, SIGKILL);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {}
    ~TreePeak()
    {
        m_done.store(true);
        m_watch.join();
    }
    TreePeak(const TreePeak&) = delete;
    TreePeak& operator=(const TreePeak&) = delete;

    double mb() const { return m_peakMb.load(); }

private:
    std::atomic<bool> m_done{false};
    std::atomic<double> m_peakMb{0};
    std::thread m_watch;
};

} // namespace PeakMemory
