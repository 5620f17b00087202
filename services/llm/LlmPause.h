#pragma once

#include <functional>

// Every wait of the model client (between tries, the sample delay) goes
// through here, so tests can replace the clock and never sleep for real.
namespace LlmPause {

using Hook = std::function<void(int ms)>;

// Blocks the calling thread for `ms` milliseconds, or calls the hook.
void sleep(int ms);

// Replaces the real sleep for the whole process; an empty hook restores it.
void setHook(Hook hook);

} // namespace LlmPause
