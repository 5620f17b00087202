#pragma once

#include <cstdint>

namespace Script::StackBounds {

// The lowest address the calling thread's stack may grow to before the
// interpreter stops with a limit error, leaving headroom for the host calls
// and library code below it; 0 when the platform cannot tell.
std::uintptr_t floor();

} // namespace Script::StackBounds
