#include "app/GuiThreadTakeOver.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace GuiThreadTakeOver {

namespace {

// Looked at this often, and found asleep in a wait with its CPU time
// unchanged this many times in a row: a GUI thread that runs, or polls its
// event sources, gets to its last step by itself.
constexpr int lookMs = 50;
constexpr int asleepLooks = 6;

pthread_t s_guiThread;
pid_t s_guiTid = 0;
int s_signal = 0;
void (*s_lastStep)() = nullptr;
// Set once a parked thread has found the GUI thread asleep and signals it:
// until then the signal is a stray one (anyone may send it) and does nothing.
std::atomic<bool> s_armed{false};

void onSignal(int)
{
    const int saved = errno;
    if (s_armed.load() && pid_t(::syscall(SYS_gettid)) == s_guiTid)
        s_lastStep();
    errno = saved;
}

// The first `size` - 1 bytes of one of the GUI thread's /proc files.
bool readGuiFile(const char* name, char* text, size_t size)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/%s", int(s_guiTid), name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::read(fd, text, size - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    return true;
}

// The GUI thread's CPU time in ticks while it sleeps in a futex wait (a
// lock's or a condition's), else -1.
long long asleepCpu()
{
    char text[512];
    if (!readGuiFile("syscall", text, sizeof text) || std::atol(text) != SYS_futex)
        return -1;
    if (!readGuiFile("stat", text, sizeof text))
        return -1;
    // After the name in parentheses come the state and ten more fields,
    // then the user and the system time.
    const char* field = std::strrchr(text, ')');
    long long cpu = 0;
    for (int i = 0; field && i < 13; ++i) {
        field = std::strchr(field + 1, ' ');
        if (field && i >= 11)
            cpu += std::atoll(field + 1);
    }
    return field ? cpu : -1;
}

} // namespace

void install(void (*lastStep)())
{
    if (s_signal > 0)
        return;
    s_guiThread = ::pthread_self();
    s_guiTid = pid_t(::syscall(SYS_gettid));
    s_lastStep = lastStep;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Not one of the C library's own real-time signals, which SIGRTMIN skips.
    const int signal = SIGRTMIN + 2;
    if (signal <= SIGRTMAX && ::sigaction(signal, &action, nullptr) == 0)
        s_signal = signal;
}

void runWhenGuiWaits(const std::atomic<bool>& begun)
{
    long long lastCpu = -1;
    int still = 0;
    while (s_signal > 0 && !begun.load()) {
        ::usleep(lookMs * 1000);
        const long long cpu = asleepCpu();
        still = cpu >= 0 && cpu == lastCpu ? still + 1 : 0;
        lastCpu = cpu;
        if (still >= asleepLooks && !begun.load()) {
            s_armed = true;
            ::pthread_kill(s_guiThread, s_signal);
            return;
        }
    }
}

} // namespace GuiThreadTakeOver
