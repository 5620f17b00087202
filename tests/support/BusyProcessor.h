#pragma once

#include <QThread>
#include <QTimer>

#include <sched.h>

#include <atomic>
#include <thread>

// (Header only, Linux.) While it lives, the calling thread runs on the one
// processor it was on, beside a thread that keeps that processor
// busy; threads it starts meanwhile (a test server, a network manager's own
// thread) share that processor too. A bound that holds here does not lean on
// a consumer that keeps pace with its producer.
class BusyProcessor
{
public:
    BusyProcessor()
    {
        m_pinned = sched_getaffinity(0, sizeof m_saved, &m_saved) == 0;
        if (m_pinned) {
            // The processor it runs on now: parallel tests spread over many.
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            m_pinned = sched_setaffinity(0, sizeof one, &one) == 0;
        }
        m_spinner = std::thread([this] {
            while (!m_stop.load(std::memory_order_relaxed)) {
            }
        });
    }
    ~BusyProcessor()
    {
        m_holdUp.stop();
        m_stop = true;
        m_spinner.join();
        if (m_pinned)
            sched_setaffinity(0, sizeof m_saved, &m_saved);
    }
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;

    // Whether the thread could be held to one processor.
    bool pinned() const { return m_pinned; }

    // What the busy processor may do to the calling thread at any moment,
    // here for certain: from now on, after each `everyMs` of its event loop,
    // it is held off for `forMs` while the threads beside it run on.
    void holdUp(int everyMs, int forMs)
    {
        m_holdUp.setSingleShot(true);
        QObject::connect(&m_holdUp, &QTimer::timeout, [this, everyMs, forMs] {
            QThread::msleep(forMs);
            m_holdUp.start(everyMs);
        });
        m_holdUp.start(everyMs);
    }

private:
    cpu_set_t m_saved{};
    bool m_pinned = false;
    std::atomic<bool> m_stop{false};
    std::thread m_spinner;
    QTimer m_holdUp;
};
