#pragma once

#include "support/BusyProcessor.h"
#include "support/Processors.h"

#include <memory>

// (Header only, Linux.) While it lives, the calling thread and the threads it
// starts share one processor: alone, or beside a busy thread that holds the
// calling thread off for `forMs` after each `everyMs` of its event loop. The
// two ways a bound must hold when a consumer cannot keep pace.
class OneProcessor
{
public:
    OneProcessor(bool busy, int everyMs, int forMs)
    {
        if (busy) {
            m_busy = std::make_unique<BusyProcessor>();
            if (m_busy->pinned())
                m_busy->holdUp(everyMs, forMs);
        } else {
            m_alone = std::make_unique<Processors>(1);
        }
    }

    bool ok() const { return m_busy ? m_busy->pinned() : m_alone->ok(); }

private:
    std::unique_ptr<BusyProcessor> m_busy;
    std::unique_ptr<Processors> m_alone;
};
