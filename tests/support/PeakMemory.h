#pragma once

#include <QByteArray>
#include <QFile>

#include <sys/resource.h>

// (Header only.) The resident memory of the test process (Linux): its peak
// since the last reset, so a test can bound what one operation took, and a
// cap on its address space, so that an operation that would take all memory
// fails in the test instead of starving the machine.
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

} // namespace PeakMemory
