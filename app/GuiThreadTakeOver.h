#pragma once

#include <atomic>

// A thread that can never go on (parked after the X display was lost) may be
// what the GUI thread waits for, without a time limit: Qt Quick's GUI thread
// waits for the render thread to take each frame's changes. Then nothing on
// the GUI thread's own turn would ever run again; this runs a last step on
// it all the same, from a signal that interrupts the wait.
namespace GuiThreadTakeOver {

// On the GUI thread, once: the thread to watch and its last step. The step
// runs inside a signal handler, only ever on a GUI thread asleep in a wait
// that runWhenGuiWaits found: the same signal before that, or on any other
// thread, changes nothing (the handler stays, since the signal's default
// would end the process). The step ends the process, or returns at once
// when it has nothing left to do.
void install(void (*lastStep)());

// On the thread that will not go on, until `begun` is set (the GUI thread
// has begun its last step by itself): once the GUI thread has slept in a
// wait on a lock or a condition for a while, its CPU time unchanged, the
// step is run on it. Returns at once when nothing was installed.
void runWhenGuiWaits(const std::atomic<bool>& begun);

} // namespace GuiThreadTakeOver
