#pragma once

#include <atomic>
#include <functional>

// Every wait of a run's service clients (between tries, the sample delay)
// goes through here, so tests can replace the clock and never sleep for real.
namespace RunPause {

using Hook = std::function<void(int ms)>;

// Blocks the calling thread for `ms` milliseconds, or calls the hook.
void sleep(int ms);

// Waits `ms` milliseconds in slices of 200 ms, reading the stop flag before
// each slice and at the end; a set flag throws Cancelled.
void wait(int ms, const std::atomic<bool>* cancel);

// Replaces the real sleep for the whole process; an empty hook restores it.
void setHook(Hook hook);

} // namespace RunPause
