#pragma once

class QGuiApplication;

// The start on a data folder that a running program holds (SingleInstance):
// the running one is asked to bring its window forward, and this start says
// so in a small window of its own (on stderr too) and ends, having written
// nothing. Under QX_SCREENSHOT the window is captured and the program quits.
namespace AlreadyOpen {

// The program's exit code: 0, or AutomationHooks' code for an image not written.
int show(QGuiApplication& app);

} // namespace AlreadyOpen
