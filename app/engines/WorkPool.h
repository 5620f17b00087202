#pragma once

class QThreadPool;

// The threads for the app's own work off the GUI thread: research
// conversations waiting for a reply, script and task checks, reading the
// script library. Never Qt's global pool: Qt Gui splits image scaling and
// conversion over that pool and waits for it on the GUI thread, so a reply
// that takes minutes there would freeze the window, and on a machine with
// one processor freeze it for good.
namespace WorkPool {

QThreadPool* instance();

// The calling thread lets the GUI thread go first: work that may take a
// few dozen milliseconds (a check, a write) on a busy or single processor
// comes after the keys typed meanwhile.
void giveWay();

} // namespace WorkPool
