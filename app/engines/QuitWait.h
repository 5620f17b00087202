#pragma once

#include <QDeadlineTimer>

class QThread;

// Quitting never waits long on work that has not ended. Once the program
// quits, engines get a short while to stop; a thread still running after it
// is left running, never destroyed, and the process ends without it.
// Outside a quit (tests, a controller destroyed early) waits are unbounded.
namespace QuitWait {

// How long quitting waits for the engines, and then for the work pool.
// Together with the final save and the window's teardown they stay well
// inside the two seconds a quit may take on a busy machine.
constexpr int engineWaitMs = 600;
constexpr int poolWaitMs = 300;

// From now on waits are bounded. Called once the event loop has ended.
void begin();
bool quitting();

// The end of an engine wait: engineWaitMs from now while quitting, else never.
QDeadlineTimer deadline();

// A thread that did not end in time: released by its parent and by every
// receiver, so nothing destroys or waits on it again.
void leaveRunning(QThread* thread);
int leftRunning();

// The program's last step: `code`, or, when a thread was left running, the
// work pool does not empty in time or the system's roots are still being
// read, an end of the process at once (nothing of it is waited for, nothing
// destroyed under it).
int end(int code);

} // namespace QuitWait
