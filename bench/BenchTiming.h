#pragma once
// Timing shared by the benchmarks: the median resists one-off stalls better than the mean.
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <functional>

namespace BenchTiming {

// The machine's load over the last one, five and fifteen minutes, as
// /proc/loadavg gives it, printed beside every figure.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

// A clock_gettime clock (CLOCK_PROCESS_CPUTIME_ID, CLOCK_MONOTONIC, …) in milliseconds.
inline double clockMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Pins this process, and so the threads and programs it starts later, to one
// CPU, as taskset would: the one asked for, else the last one this process may
// use. The CPU, or -1 when it cannot be pinned.
inline int pinToOneCpu(int wanted = -1)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return -1;
    int cpu = wanted;
    if (cpu < 0 || !CPU_ISSET(cpu, &allowed)) {
        for (int i = 0; i < CPU_SETSIZE; ++i) {
            if (CPU_ISSET(i, &allowed))
                cpu = i;
        }
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
}

// Median wall time of `runs` calls of `work`, in milliseconds.
inline double medianMs(int runs, const std::function<void()>& work)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Fastest wall time of `runs` calls of `work`, in milliseconds: on a busy
// machine the run that was disturbed least is the truest figure of the work.
inline double fastestMs(int runs, const std::function<void()>& work)
{
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (best < 0 || ms < best)
            best = ms;
    }
    return best;
}

// Runs a python3 snippet as an anchor; its last line of output is the figure
// in milliseconds. -1 when python3 is not there or fails.
inline double pythonMs(const QString& code, const QStringList& arguments)
{
    QProcess process;
    // Debian's own python3, not whichever one PATH finds first.
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), code} + arguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::printf("python3 anchor: not available (%s)\n", process.readAllStandardError().constData());
        return -1;
    }
    return process.readAllStandardOutput().trimmed().split('\n').last().toDouble();
}

// One turn of a python3 anchor that prints what it computed, then its wall
// and CPU milliseconds on the last line. wallMs is -1 when python3 fails.
struct PythonTurn {
    double wallMs = -1;
    double cpuMs = -1;
    QString result;
};

inline PythonTurn pythonTurn(const QString& code, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), code} + arguments);
    PythonTurn turn;
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        std::printf("python3 anchor: not available (%s)\n", process.readAllStandardError().constData());
        return turn;
    }
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(u'\n');
    const QStringList times = lines.takeLast().split(u' ');
    turn.wallMs = times.value(0).toDouble();
    turn.cpuMs = times.value(1).toDouble();
    turn.result = lines.join(u'\n');
    return turn;
}

} // namespace BenchTiming
