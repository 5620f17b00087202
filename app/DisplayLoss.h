#pragma once

class QGuiApplication;

// The X display going away under the program (the X server ended, the
// session with it). Qt's X connection then ends the process from wherever it
// notices, with exit(), under the threads that still run, and a renderer
// whose X request failed draws on with what the request left: the heap is
// damaged, the process crashes and nothing is saved. Watched here, the loss
// ends the program as SIGTERM does, with its quit save (engines stopped and
// waited for, so runs write their memory and journals; sessions and scripts
// saved), and then at once: no thread goes back into X, nothing is destroyed.
namespace DisplayLoss {

// From now on, on the X11 platform only; after the application is made.
void watch(QGuiApplication& app);
// Once the window has drawn its first frame: should Qt end the process all
// the same, the quit save runs first and nothing is destroyed after it.
void guardExit();

// The display went away: the program is on its way out.
bool happened();

// After a loss, once the quit save has run (at the end of the event loop):
// ends the process at once, taking down no window and no connection.
void endIfLost();

} // namespace DisplayLoss
