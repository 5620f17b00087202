#pragma once

#include <QString>

class QWindow;

// One program per data folder. The first start holds a lock in the folder for
// as long as it runs; the system lets go of it when the process ends, however
// it ends, so a crash leaves no lock behind. A later start on the same folder
// finds it held, asks the running program to bring its window forward and
// writes nothing. Called on the GUI thread.
namespace SingleInstance {

// Takes the lock of `folder` for the rest of the process. False only when
// another process holds it; a lock that cannot be made at all (a folder
// that cannot be written) does not keep the program from starting.
bool claim(const QString& folder);

// In the program that holds the lock: a later start's request shows
// `window` and brings it forward.
void answerLaterStarts(const QString& folder, QWindow* window);

// In a later start: asks the running program to show its window. False when
// it did not take the request.
bool askRunningToShow(const QString& folder);

} // namespace SingleInstance
