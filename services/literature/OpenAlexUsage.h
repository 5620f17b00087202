#pragma once

#include <atomic>

// Literature request counters of one run, shared by every client of the run.
struct OpenAlexUsage {
    std::atomic<int> searches{0};
    std::atomic<int> batches{0};
    std::atomic<int> singles{0};
    // Set by the first "too many requests" reply; from then on the run makes
    // no further literature request.
    std::atomic<bool> limited{false};
};
