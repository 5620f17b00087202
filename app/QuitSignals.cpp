#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace QuitSignals {

namespace {

int s_pipe[2] = {-1, -1};
volatile std::sig_atomic_t s_received = 0;

// A signal handler may only write: the event loop reads and quits. Once the
// quit is under way, a logout's SIGHUP after its SIGTERM (or another
// SIGTERM) waits for it; only a second Ctrl+C ends the program at once, as
// it would have without us.
void onSignal(int signal)
{
    if (s_received) {
        if (signal != SIGINT)
            return;
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    s_received = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[0], &byte, 1);
}

} // namespace

void install(QCoreApplication& app)
{
    if (s_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pipe) != 0)
        return;
    ::fcntl(s_pipe[0], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(s_pipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        while (::read(s_pipe[1], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    ::fcntl(s_pipe[1], F_SETFL, O_NONBLOCK);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace QuitSignals
