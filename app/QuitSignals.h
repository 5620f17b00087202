#pragma once

class QCoreApplication;

// SIGTERM and SIGINT (a logout, a shutdown, Ctrl+C) quit the program as
// closing its window does, so the sessions are saved on the way out; a second
// one ends it at once.
namespace QuitSignals {

void install(QCoreApplication& app);

} // namespace QuitSignals
