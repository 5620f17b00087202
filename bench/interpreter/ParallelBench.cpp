// ПАРАЛЕЛНО scaling. Each kind of branch body runs as one branch on the
// calling thread and as six equal branches on six threads, in turns; the
// block is timed from beginParallel to endParallel, so the work before it
// does not count. Throughput is 6 × one branch's time ÷ six branches' time
// (6.00 would be perfect). Beside it: the CPU time a branch took alone and
// among six (more among six means the branches slow each other down: shared
// counts, locks, the heap), and the CPU share, the branches' CPU time over
// six times the wall time (below 1 means the machine did not give them six
// cores). Pin it with `taskset -c 0-5` and look at the load printed.
#include "bench/interpreter/ParallelBench.h"
#include "bench/BenchTiming.h"

#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace ParallelBench {

namespace {

// Allows `workers` branches at once and notes the block's wall time and
// each branch's CPU time, read on the branch's own thread.
class TimingHost : public Script::Host
{
public:
    explicit TimingHost(int workers) : m_workers(workers) {}

    int parallelism() override { return m_workers; }
    void beginParallel(int count) override
    {
        m_cpuMs.assign(size_t(count), 0.0);
        m_wallMs = BenchTiming::clockMs(CLOCK_MONOTONIC);
    }
    void endParallel() override { m_wallMs = BenchTiming::clockMs(CLOCK_MONOTONIC) - m_wallMs; }
    // Each slot is written by the one thread that runs its branch and read
    // after the block has joined every thread.
    void beginBranch(int index, int) override
    {
        m_cpuMs[size_t(index)] = BenchTiming::clockMs(CLOCK_THREAD_CPUTIME_ID);
    }
    void endBranch(int index, const QString&) override
    {
        m_cpuMs[size_t(index)] = BenchTiming::clockMs(CLOCK_THREAD_CPUTIME_ID) - m_cpuMs[size_t(index)];
    }

    double wallMs() const { return m_wallMs; }
    double cpuMs() const
    {
        double sum = 0;
        for (double ms : m_cpuMs)
            sum += ms;
        return sum;
    }

private:
    const int m_workers;
    double m_wallMs = 0;
    std::vector<double> m_cpuMs;
};

struct Shape {
    const char* name;
    // %1 is the number of branches.
    const char* script;
};

const Shape shapes[] = {
    {"arithmetic in a function", R"(ФУНКЦИЯ труд(н)
  с = 0
  ЗА и ОТ 1 ДО н
    с = (с + и * и) % 1000
  КРАЙ
  ВЪРНИ с
КРАЙ
резултат = ПАРАЛЕЛНО ЗА ВСЕКИ е В ПОВТОРИ(400000; %1)
  ВЪРНИ труд(е)
КРАЙ
)"},
    {"reading the caller's records", R"(данни = []
ЗА и ОТ 1 ДО 2000
  данни += [{име: „точка “ & и; стойност: и % 97; етикети: [„а“; „б“]}]
КРАЙ
праг = 40
резултат = ПАРАЛЕЛНО ЗА ВСЕКИ е В ПОВТОРИ(30; %1)
  с = 0
  ЗА к ОТ 1 ДО е
    ЗА ВСЕКИ р В данни
      АКО р.стойност > праг И р.етикети[1] = „а“
        с += ДЪЛЖИНА(р.име)
      КРАЙ
    КРАЙ
  КРАЙ
  ВЪРНИ с
КРАЙ
)"},
    {"calls on the caller's records", R"(ФУНКЦИЯ оцени(р; праг)
  АКО р.стойност > праг
    ВЪРНИ ДЪЛЖИНА(р.етикети)
  КРАЙ
  ВЪРНИ 0
КРАЙ
данни = []
ЗА и ОТ 1 ДО 2000
  данни += [{име: „точка “ & и; стойност: и % 97; етикети: [„а“; „б“]}]
КРАЙ
праг = 40
резултат = ПАРАЛЕЛНО ЗА ВСЕКИ е В ПОВТОРИ(20; %1)
  с = 0
  ЗА к ОТ 1 ДО е
    ЗА ВСЕКИ р В данни
      с += оцени(р; праг)
    КРАЙ
  КРАЙ
  ВЪРНИ с
КРАЙ
)"},
    {"short loops over the caller's list", R"(тегла = [1; 2; 3; 4; 5]
резултат = ПАРАЛЕЛНО ЗА ВСЕКИ е В ПОВТОРИ(40000; %1)
  с = 0
  ЗА к ОТ 1 ДО е
    ЗА ВСЕКИ т В тегла
      с += т * к
    КРАЙ
  КРАЙ
  ВЪРНИ с
КРАЙ
)"},
    {"building records and texts", R"(резултат = ПАРАЛЕЛНО ЗА ВСЕКИ е В ПОВТОРИ(30000; %1)
  л = []
  ЗА и ОТ 1 ДО е
    л += [{номер: и; текст: „ред “ & и; вид: „обикновен“}]
  КРАЙ
  т = 0
  ЗА ВСЕКИ р В л
    т += ДЪЛЖИНА(р.текст & р.вид)
  КРАЙ
  ВЪРНИ т
КРАЙ
)"},
};

struct Turn {
    double wallMs = 0;
    double cpuMs = 0;
};

Turn runBlock(const Script::Program& program, int workers)
{
    TimingHost host(workers);
    Script::Interpreter interpreter(program, host);
    const Script::RunResult result = interpreter.run();
    if (!result.ok)
        std::printf("  the program failed: %s\n", qPrintable(result.error.toString()));
    return {host.wallMs(), host.cpuMs()};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int allowedCpus()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return CPU_COUNT(&set);
#endif
    return QThread::idealThreadCount();
}

} // namespace

void run(int turns, const QString& filter)
{
    std::printf("\nПАРАЛЕЛНО, 6 branches on 6 threads against 1 branch, on %d CPUs allowed of %d "
                "(pin with taskset -c 0-5); throughput 6.00x is perfect\n",
                allowedCpus(), QThread::idealThreadCount());
    std::printf("%-30s %9s %9s %8s %11s %11s %9s  %s\n", "branch body", "1 ms", "6 ms", "thru", "cpu/br 1",
                "cpu/br 6", "cpu share", "load before");
    for (const Shape& shape : shapes) {
        if (!QString::fromUtf8(shape.name).contains(filter))
            continue;
        const QString load = BenchTiming::loadAverage();
        const auto one =
            Script::Parser::parse(QString::fromUtf8(shape.script).arg(1), Script::Dialect::scientist());
        const auto six =
            Script::Parser::parse(QString::fromUtf8(shape.script).arg(6), Script::Dialect::scientist());
        std::vector<double> oneWall, oneCpu, sixWall, sixCpu, share;
        // In turns, so that a change in the machine's load touches both.
        for (int i = 0; i < turns; ++i) {
            const Turn a = runBlock(*one, 1);
            const Turn b = runBlock(*six, 6);
            oneWall.push_back(a.wallMs);
            oneCpu.push_back(a.cpuMs);
            sixWall.push_back(b.wallMs);
            sixCpu.push_back(b.cpuMs / 6);
            share.push_back(b.cpuMs / (6 * b.wallMs));
        }
        const double w1 = median(oneWall);
        const double w6 = median(sixWall);
        std::printf("%-30s %9.2f %9.2f %7.2fx %11.2f %11.2f %9.2f  %s\n", shape.name, w1, w6, 6 * w1 / w6,
                    median(oneCpu), median(sixCpu), median(share), qPrintable(load));
        std::fflush(stdout);
    }
    std::printf("load after: %s\n", qPrintable(BenchTiming::loadAverage()));
}

} // namespace ParallelBench
