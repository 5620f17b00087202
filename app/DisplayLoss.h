#pragma once

class QGuiApplication;

// The X display going away under the program (the X server ended, the
// session with it). Qt's X connection then ends the process from wherever it
// notices, with exit(), under the threads that still run: runs and the
// renderer crash on what exit() destroys, and nothing is saved. Watched
// here, the loss is seen first on the GUI thread and quits the event loop
// as SIGTERM does, so the quit save runs; the display is not touched again.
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
