// CPU-bound DE Diruve programs beside the same algorithms in Debian's
// python3 and in lua5.4, in one run. Ours runs with the memory bound of a
// method (as every method and, with a smaller one, every evaluation runs);
// each shape is timed in turns, python3, lua5.4, ours, one run each per
// turn, all on one CPU, and the median of the per-turn ratios of CPU time
// is printed with the wall times and the load average. Every side's result
// must be the same, or the benchmark fails. Then fib(25) inside a
// ПАРАЛЕЛНО branch against the top level, the growth of the idiomatic forms
// from 10,000 to 40,000 and 160,000 items (linear is 4x), ПАРАЛЕЛНО with
// six branches against one, and the scheduling task's 100 projects.
//
//   bench_interpreter [turns] [shapes|growth|parallel|scheduling|all] [name filter]
//   bench_interpreter [turns] only <name filter>   ours alone, for a profiler
//   bench_interpreter [turns] walker <name filter> the same without the compact code
//   bench_interpreter [turns] walker-shapes [name filter]  the shapes, the tree walker alone
//   BENCH_UNBOUNDED=1 bench_interpreter …          ours without the memory bound
#include "bench/BenchTiming.h"
#include "bench/SchedulingAnchor.h"
#include "bench/interpreter/Anchors.h"
#include "bench/interpreter/ParallelBench.h"
#include "bench/interpreter/Shapes.h"
#include "script/evaluation/Evaluator.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/ValueOps.h"
#include "script/library/MemoryBound.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sched.h>

namespace {

using InterpreterAnchors::Anchor;
using InterpreterAnchors::Time;
using InterpreterShapes::Growth;
using InterpreterShapes::Shape;

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Runs without the compact code: the tree walker alone (the `walker` parts).
bool treeWalkerOnly = false;
// The memory bound ours runs with; 0 with BENCH_UNBOUNDED set.
qint64 memoryBound = Script::methodMemoryBound;

// Parses and runs a program once: its time, and its result as the anchors
// show theirs.
Time runOnce(const QString& text, QString* shown)
{
    const double cpu = BenchTiming::clockMs(CLOCK_THREAD_CPUTIME_ID);
    const double wall = BenchTiming::clockMs(CLOCK_MONOTONIC);
    const auto program = Script::Parser::parse(text, Script::Dialect::scientist());
    if (program->hasErrors()) {
        *shown = QStringLiteral("ПРОБЛЕМ: ") + program->diagnostics.first().toString();
        return {BenchTiming::clockMs(CLOCK_THREAD_CPUTIME_ID) - cpu,
                BenchTiming::clockMs(CLOCK_MONOTONIC) - wall};
    }
    Script::Host host;
    Script::Interpreter interpreter(*program, host);
    interpreter.setCompact(!treeWalkerOnly);
    Script::Limits limits;
    limits.memory = memoryBound;
    interpreter.setLimits(limits);
    const Script::RunResult result = interpreter.run();
    const Time time{BenchTiming::clockMs(CLOCK_THREAD_CPUTIME_ID) - cpu,
                    BenchTiming::clockMs(CLOCK_MONOTONIC) - wall};
    const Script::Value value = result.globals.value(QStringLiteral("резултат"));
    *shown = result.ok ? InterpreterAnchors::shownForm(Script::ValueOps::toText(value), value.isText())
                       : QStringLiteral("ГРЕШКА: ") + result.error.toString();
    return time;
}

// One side of a shape's turns.
struct Side {
    std::vector<double> cpu, wall;
    QString shown;
    void add(const Time& t)
    {
        cpu.push_back(t.cpu);
        wall.push_back(t.wall);
    }
};

// The shapes: python3, lua5.4 and ours in turns, one run each per turn.
// The ratios are an anchor's CPU time over ours in the same turn. False
// when some anchor's result differs from ours.
bool shapes(int turns, const QString& filter)
{
    std::printf("load average at the start: %s; ours %s\n", qPrintable(BenchTiming::loadAverage()),
                memoryBound > 0 ? qPrintable(
                    QStringLiteral("with the memory bound of a method (%1 MiB)").arg(memoryBound >> 20))
                                : "without a memory bound");
    std::printf("%-34s %8s %8s %8s %7s %7s  %8s %8s %8s   result\n", "shape", "ours cpu", "py cpu", "lua cpu",
                "vs py", "vs lua", "ours wl", "py wl", "lua wl");
    std::vector<double> pythonRatios, luaRatios;
    bool agree = true;
    for (const Shape& p : InterpreterShapes::shapes()) {
        if (!QString::fromUtf8(p.name).contains(filter))
            continue;
        const QString text = QString::fromUtf8(p.script);
        Anchor python(Anchor::Python, p);
        Anchor lua(Anchor::Lua, p);
        Side ours, py, lu;
        // Warm-up, as each side's first run.
        runOnce(text, &ours.shown);
        python.once(nullptr);
        lua.once(nullptr);
        std::vector<double> vsPython, vsLua;
        for (int i = 0; i < turns; ++i) {
            const Time a = python.once(&py.shown);
            const Time b = lua.once(&lu.shown);
            const Time ms = runOnce(text, &ours.shown);
            ours.add(ms);
            py.add(a);
            lu.add(b);
            vsPython.push_back(a.cpu / ms.cpu);
            vsLua.push_back(b.cpu / ms.cpu);
        }
        const bool same = InterpreterAnchors::sameResult(ours.shown, py.shown)
            && InterpreterAnchors::sameResult(ours.shown, lu.shown);
        agree = agree && same;
        pythonRatios.push_back(median(vsPython));
        luaRatios.push_back(median(vsLua));
        std::printf(
            "%-34s %8.2f %8.2f %8.2f %6.2fx %6.2fx  %8.2f %8.2f %8.2f   %s%s\n", p.name, median(ours.cpu),
            median(py.cpu), median(lu.cpu), median(vsPython), median(vsLua), median(ours.wall),
            median(py.wall), median(lu.wall), qPrintable(ours.shown),
            same ? ""
                 : qPrintable(QStringLiteral("  DIFFERENT: python3 %1, lua5.4 %2").arg(py.shown, lu.shown)));
        std::fflush(stdout);
    }
    std::printf(
        "vs py, vs lua: the anchor's CPU time over ours, the median of %d turns; above 1 means ours is "
        "faster. Median over the shapes: %.2fx python3, %.2fx lua5.4; lowest %.2fx python3. Load average "
        "at the end: %s\n",
        turns, median(pythonRatios), median(luaRatios),
        pythonRatios.empty() ? 0.0 : *std::min_element(pythonRatios.begin(), pythonRatios.end()),
        qPrintable(BenchTiming::loadAverage()));
    if (!agree)
        std::printf("RESULTS DIFFER: some anchor computed another result than ours\n");
    return agree;
}

// fib(25) inside one ПАРАЛЕЛНО branch against the top level, in turns.
bool branchCalls(int turns)
{
    const QString top = InterpreterShapes::fibAtTop();
    const QString branch = InterpreterShapes::fibInBranch();
    QString atTop;
    QString inBranch;
    runOnce(top, &atTop);
    runOnce(branch, &inBranch);
    std::vector<double> topCpu, branchCpu, ratios;
    for (int i = 0; i < turns; ++i) {
        const double a = runOnce(top, &atTop).cpu;
        const double b = runOnce(branch, &inBranch).cpu;
        topCpu.push_back(a);
        branchCpu.push_back(b);
        ratios.push_back(b / a);
    }
    std::printf("\nfib(25) at the top level %.2f ms, inside a ПАРАЛЕЛНО branch %.2f ms CPU: the branch takes "
                "%.2fx (goal: at most 1.10x); results %s | %s; load %s\n",
                median(topCpu), median(branchCpu), median(ratios), qPrintable(atTop), qPrintable(inBranch),
                qPrintable(BenchTiming::loadAverage()));
    return atTop == inBranch;
}

// The growth of each idiomatic form from 10,000 to 40,000 and to 160,000
// items: the sizes in turns, each growth the median of the turns' ratios.
void growth(int turns, const QString& filter)
{
    std::printf("\n%-34s %9s %9s %9s %8s %8s   (linear growth is 4x; * marks a goal of at most 4.5x)\n",
                "form", "10k cpu", "40k cpu", "160k cpu", "10k→40k", "40k→160k");
    for (const Growth& g : InterpreterShapes::growthForms()) {
        if (!QString::fromUtf8(g.name).contains(filter))
            continue;
        const QString texts[] = {InterpreterShapes::growthText(g, 10000),
                                 InterpreterShapes::growthText(g, 40000),
                                 InterpreterShapes::growthText(g, 160000)};
        QString shown;
        runOnce(texts[0], &shown); // warm-up
        std::vector<double> times[3], first, second;
        for (int i = 0; i < std::max(5, turns); ++i) {
            double t[3];
            for (int k = 0; k < 3; ++k) {
                t[k] = runOnce(texts[k], &shown).cpu;
                times[k].push_back(t[k]);
            }
            first.push_back(t[1] / t[0]);
            second.push_back(t[2] / t[1]);
        }
        std::printf("%-34s %9.2f %9.2f %9.2f %7.1fx %7.1fx %s  %s\n", g.name, median(times[0]),
                    median(times[1]), median(times[2]), median(first), median(second), g.bounded ? "*" : " ",
                    qPrintable(shown));
        std::fflush(stdout);
    }
    std::printf("load average: %s\n", qPrintable(BenchTiming::loadAverage()));
}

// The scheduling task's starting version on all its 100 projects.
void scheduling(int turns)
{
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/zadacha-rcpsp.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("the scheduling task is missing\n");
        return;
    }
    const Script::Evaluator evaluator(QString::fromUtf8(file.readAll()));
    if (!evaluator.problems().isEmpty()) {
        std::printf("the scheduling task has problems: %s\n", qPrintable(evaluator.problems().first()));
        return;
    }
    const Script::Value inputs = SchedulingAnchor::allProjects(evaluator);

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), SchedulingAnchor::program(SchedulingAnchor::python)});
    python.waitForStarted(10000);
    python.write(SchedulingAnchor::projectsJson(inputs));
    Script::Value result;
    QString theirScore;
    std::vector<double> oursMs, theirsMs, ratios;
    for (int i = 0; i < turns; ++i) {
        // The anchor gives wall time only: both sides by wall time here.
        python.write("\n");
        while (!python.canReadLine() && python.waitForReadyRead(600000)) {
        }
        const QStringList parts = QString::fromUtf8(python.readLine()).trimmed().split(u'\t');
        const double py = parts.value(0).toDouble();
        theirScore = parts.value(1);
        const double ms =
            BenchTiming::medianMs(1, [&] { result = evaluator.evaluate(evaluator.code(), inputs, {}); });
        oursMs.push_back(ms);
        if (py > 0) {
            theirsMs.push_back(py);
            ratios.push_back(py / ms);
        }
    }
    python.closeWriteChannel();
    if (!python.waitForFinished(10000))
        python.kill();
    std::printf(
        "\nscheduling task, starting version on %zu projects: ours %.1f ms, python3 %.1f ms, ratio %.2fx "
        "(goal: at least 1); mean score %.4f | %s\n",
        inputs.list()->items.size(), median(oursMs), median(theirsMs), median(ratios),
        SchedulingAnchor::field(result, "оценка").number(), qPrintable(theirScore));
}

// Keeps this process, and the anchor processes it starts, on the one CPU it
// runs on now, for as long as it lives (as taskset would). The sides take
// turns, so they never compete for it; unpinned, the scheduler put them on
// CPUs shared with different neighbours, and one shape's ratio moved by up
// to 2x between runs on a busy machine.
class SameCpu
{
public:
    SameCpu()
    {
        const int now = sched_getcpu();
        if (now < 0 || sched_getaffinity(0, sizeof m_allowed, &m_allowed) != 0)
            return;
        const int cpu = BenchTiming::pinToOneCpu(now);
        m_pinned = cpu >= 0;
        if (m_pinned)
            std::printf("ours, python3 and lua5.4 all on CPU %d, in turns\n", cpu);
    }
    ~SameCpu()
    {
        if (m_pinned)
            sched_setaffinity(0, sizeof m_allowed, &m_allowed);
    }
    SameCpu(const SameCpu&) = delete;
    SameCpu& operator=(const SameCpu&) = delete;

private:
    cpu_set_t m_allowed;
    bool m_pinned = false;
};

// Ours alone, over and over, for a profiler.
void only(int turns, const QString& filter)
{
    const auto timed = [turns](const char* name, const QString& text, const char* note) {
        QString shown;
        std::vector<double> times;
        for (int i = 0; i < turns; ++i)
            times.push_back(runOnce(text, &shown).cpu);
        std::printf("%-34s %10.2f ms%s   %s\n", name, median(times), note, qPrintable(shown));
    };
    for (const Shape& p : InterpreterShapes::shapes()) {
        if (QString::fromUtf8(p.name).contains(filter))
            timed(p.name, QString::fromUtf8(p.script), "");
    }
    if (QStringLiteral("fib(25) in a branch").contains(filter))
        timed("fib(25) in a branch", InterpreterShapes::fibInBranch(), "");
    for (const Growth& g : InterpreterShapes::growthForms()) {
        if (QString::fromUtf8(g.name).contains(filter))
            timed(g.name, InterpreterShapes::growthText(g, 40000), " at 40k");
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int turns = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 11;
    const QString part = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("all");
    const QString filter = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const bool all = part == u"all";
    if (qEnvironmentVariableIsSet("BENCH_UNBOUNDED"))
        memoryBound = 0;
    if (part == u"walker") {
        treeWalkerOnly = true;
        only(turns, filter);
        return 0;
    }
    if (part == u"only") {
        only(turns, filter);
        return 0;
    }
    bool agree = true;
    if (all || part == u"shapes" || part == u"walker-shapes") {
        treeWalkerOnly = part == u"walker-shapes";
        const SameCpu pinned;
        agree = shapes(turns, filter);
        if (filter.isEmpty() || QStringLiteral("fib(25) in a branch").contains(filter))
            agree = branchCalls(turns) && agree;
        treeWalkerOnly = false;
    }
    if (all || part == u"growth") {
        const SameCpu pinned;
        growth(turns, filter);
    }
    // Six branches need the CPUs this process was given.
    if (all || part == u"parallel")
        ParallelBench::run(std::max(3, turns / 2), filter);
    if (all || part == u"scheduling") {
        const SameCpu pinned;
        scheduling(turns);
    }
    return agree ? 0 : 1;
}
