#pragma once

#include <QFuture>
#include <QList>
#include <QSslCertificate>

// The system's root certificates, read once per process on a thread of
// their own: reading the system's store takes a tenth of a second or more,
// which on the GUI thread would stand the window still.
namespace SystemRoots {

// Started by the first call; every call gives the same reading.
QFuture<QList<QSslCertificate>> read();

// A reading was started and has not ended. Quitting does not wait for it:
// the process ends without it (QuitWait).
bool reading();

} // namespace SystemRoots
