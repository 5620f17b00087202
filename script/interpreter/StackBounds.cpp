#include "script/interpreter/StackBounds.h"

#include <algorithm>
#include <cstddef>

#if defined(__APPLE__)
#include <pthread.h>
#elif defined(__linux__)
#include <pthread.h>
#endif

namespace Script::StackBounds {

namespace {

// A quarter of the stack, at most 1 MiB, stays free for whatever runs below
// the deepest script frame (a host call, the collator, a service).
std::uintptr_t withHeadroom(std::uintptr_t lowest, std::size_t size)
{
    const std::size_t headroom = std::min<std::size_t>(size / 4, std::size_t(1) << 20);
    return lowest + headroom;
}

std::uintptr_t measure()
{
#if defined(__APPLE__)
    pthread_t self = pthread_self();
    const auto top = reinterpret_cast<std::uintptr_t>(pthread_get_stackaddr_np(self));
    const std::size_t size = pthread_get_stacksize_np(self);
    return withHeadroom(top - size, size);
#elif defined(__linux__)
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* address = nullptr;
    std::size_t size = 0;
    const int failed = pthread_attr_getstack(&attr, &address, &size);
    pthread_attr_destroy(&attr);
    if (failed != 0)
        return 0;
    return withHeadroom(reinterpret_cast<std::uintptr_t>(address), size);
#else
    return 0;
#endif
}

} // namespace

std::uintptr_t floor()
{
    // A thread's stack stays where it is, and asking for the main thread's
    // reads /proc/self/maps: a run of a short program would pay more for
    // that than for the program itself.
    thread_local const std::uintptr_t measured = measure();
    return measured;
}

} // namespace Script::StackBounds
