#pragma once

#include <QtGlobal>

#include <sched.h>

// (Header only, Linux.) While it lives, the calling thread, and the threads
// and programs it starts meanwhile, may run on `count` of the processors it
// had (all of them for 0), from the one it runs on now; ok() is false when
// it had fewer. So a test asks for the processors a bound must hold on.
class Processors
{
public:
    explicit Processors(int count)
    {
        m_saved = sched_getaffinity(0, sizeof m_allowed, &m_allowed) == 0;
        if (count <= 0 || !m_saved)
            return;
        cpu_set_t some;
        CPU_ZERO(&some);
        int taken = 0;
        const int first = qMax(0, sched_getcpu());
        for (int i = 0; i < CPU_SETSIZE && taken < count; ++i) {
            const int cpu = (first + i) % CPU_SETSIZE;
            if (CPU_ISSET(cpu, &m_allowed)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        m_ok = taken == count && sched_setaffinity(0, sizeof some, &some) == 0;
    }
    ~Processors()
    {
        if (m_saved)
            sched_setaffinity(0, sizeof m_allowed, &m_allowed);
    }
    Processors(const Processors&) = delete;
    Processors& operator=(const Processors&) = delete;

    bool ok() const { return m_ok; }

private:
    cpu_set_t m_allowed{};
    bool m_saved = false;
    bool m_ok = true;
};
