#pragma once

class QCoreApplication;

// SIGTERM, SIGHUP and SIGINT (a shutdown, a logout, Ctrl+C) quit the
// program as closing its window does, so the sessions are saved on the way
// out. Further signals wait for that quit; only a second Ctrl+C ends the
// program at once.
namespace QuitSignals {

void install(QCoreApplication& app);

} // namespace QuitSignals
