// CPU-bound DE Diruve programs beside the same algorithms in python3, in
// one run: every shape is timed in turns with python3 (ours: parse and run;
// python3: the same algorithm inside a function, in a process that stays
// up, written as a Python programmer writes it: append, comprehensions,
// dict.get and setdefault, join), and the median of the per-turn ratios of
// CPU time is printed with the load average. Then the growth of
// the idiomatic forms from 10,000 to 40,000 items (linear is 4x), ПАРАЛЕЛНО
// with six branches against one, and the scheduling task's 100 projects.
// The shapes and the scheduling task run ours and python3 on one CPU.
//
//   bench_interpreter [turns] [shapes|growth|parallel|scheduling|all] [name filter]
//   bench_interpreter [turns] only <name filter>   ours alone, for a profiler
//   bench_interpreter [turns] walker <name filter> the same without the compact code
//   bench_interpreter [turns] walker-shapes [name filter]  the shapes, the tree walker alone
#include "bench/BenchTiming.h"
#include "bench/SchedulingAnchor.h"
#include "bench/interpreter/ParallelBench.h"
#include "script/evaluation/Evaluator.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/ValueOps.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <sched.h>

namespace {

struct Program {
    const char* name;
    const char* script;            // DE Diruve; its result is the global „резултат“
    const char* python;            // the body of run(), returning the result
    const char* pythonModule = ""; // definitions run() uses
};

const Program programs[] = {
    {"arithmetic loop, 1M iterations",
     R"(с = 0
ЗА i ОТ 1 ДО 2000
  ЗА j ОТ 1 ДО 500
    с += (i * j) % 7 - j / 4
  КРАЙ
КРАЙ
резултат = с
)",
     R"(s = 0
for i in range(1, 2001):
    for j in range(1, 501):
        s += (i * j) % 7 - j / 4
return s
)"},
    {"append 300k, then a loop sums",
     R"(л = []
ЗА i ОТ 1 ДО 300000
  л = ДОБАВИ(л; i % 1000)
КРАЙ
с = 0
ЗА ВСЕКИ х В л
  с += х
КРАЙ
резултат = с
)",
     R"(l = []
for i in range(1, 300001):
    l.append(i % 1000)
s = 0
for x in l:
    s += x
return s
)"},
    {"append 300k, then СУМА",
     R"(л = []
ЗА i ОТ 1 ДО 300000
  л += [i % 1000]
КРАЙ
резултат = СУМА(л)
)",
     R"(l = []
for i in range(1, 300001):
    l.append(i % 1000)
return sum(l)
)"},
    {"record fields, 500 keys, 300k",
     R"(з = {нула: 0}
ЗА i ОТ 1 ДО 500
  з[„к{i}“] = i
КРАЙ
т = {x: 0; y: 1; оценка: 0}
ЗА i ОТ 1 ДО 300000
  т.x = т.x + т.y
  т.оценка = т.оценка + з[„к{i % 500 + 1}“] * 0,5
КРАЙ
резултат = т.оценка + т.x
)",
     R"(z = {"нула": 0}
for i in range(1, 501):
    z[f"к{i}"] = i
t = {"x": 0, "y": 1, "score": 0}
for i in range(1, 300001):
    t["x"] += t["y"]
    t["score"] += z[f"к{i % 500 + 1}"] * 0.5
return t["score"] + t["x"]
)"},
    {"recursion, fib(25)",
     R"(ФУНКЦИЯ фиб(н)
  АКО н < 2
    ВЪРНИ н
  КРАЙ
  ВЪРНИ фиб(н - 1) + фиб(н - 2)
КРАЙ
резултат = фиб(25)
)",
     R"(return fib(25)
)",
     R"(def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)
)"},
    {"text building, 300k pieces",
     R"(т = „“
ЗА i ОТ 1 ДО 300000
  т = т & „ред {i}; “
КРАЙ
резултат = т
)",
     R"(return "".join([f"ред {i}; " for i in range(1, 300001)])
)"},
    {"sort 100k numbers both ways",
     R"(л = []
ЗА i ОТ 1 ДО 100000
  л = ДОБАВИ(л; (i * 7919) % 100003 / 7)
КРАЙ
п = ПОДРЕДИ(л)
н = ПОДРЕДИ(л; НАДОЛУ)
резултат = п[1] + п[50000] + н[1] + н[50000]
)",
     R"(l = [(i * 7919) % 100003 / 7 for i in range(1, 100001)]
p = sorted(l)
n = sorted(l, reverse=True)
return p[0] + p[49999] + n[0] + n[49999]
)"},
    {"grouping 100k records by key",
     R"(записи = []
ЗА i ОТ 1 ДО 100000
  записи = ДОБАВИ(записи; {клиент: „клиент {i % 100}“; цена: i % 997})
КРАЙ
общо = {}
ЗА ВСЕКИ з В записи
  АКО з.клиент В общо
    общо[з.клиент] = общо[з.клиент] + з.цена
  ИНАЧЕ
    общо[з.клиент] = з.цена
  КРАЙ
КРАЙ
резултат = общо[„клиент 7“] + ДЪЛЖИНА(общо)
)",
     R"(records = [{"client": f"клиент {i % 100}", "price": i % 997} for i in range(1, 100001)]
totals = {}
for r in records:
    totals[r["client"]] = totals.get(r["client"], 0) + r["price"]
return totals["клиент 7"] + len(totals)
)"},
    {"grouping into lists by key",
     R"(записи = []
ЗА i ОТ 1 ДО 100000
  записи = ДОБАВИ(записи; {клиент: „клиент {i % 100}“; цена: i % 997})
КРАЙ
групи = {}
ЗА ВСЕКИ з В записи
  АКО НЕ (з.клиент В групи)
    групи[з.клиент] = []
  КРАЙ
  групи[з.клиент] = ДОБАВИ(групи[з.клиент]; з.цена)
КРАЙ
резултат = ДЪЛЖИНА(групи[„клиент 7“]) + ДЪЛЖИНА(групи)
)",
     R"(records = [{"client": f"клиент {i % 100}", "price": i % 997} for i in range(1, 100001)]
groups = {}
for r in records:
    groups.setdefault(r["client"], []).append(r["price"])
return len(groups["клиент 7"]) + len(groups)
)"},
    {"lists: build and index",
     R"(л = []
ЗА i ОТ 1 ДО 20000
  л = ДОБАВИ(л; i * 2)
КРАЙ
с = 0
ЗА кръг ОТ 1 ДО 20
  ЗА i ОТ 1 ДО 20000
    с += л[i] - л[-i]
  КРАЙ
КРАЙ
ЗА i ОТ 1 ДО 20000
  л[i] = л[i] + 1
КРАЙ
резултат = с + л[20000]
)",
     R"(l = [i * 2 for i in range(1, 20001)]
s = 0
for r in range(20):
    for i in range(20000):
        s += l[i] - l[-i - 1]
for i in range(20000):
    l[i] += 1
return s + l[19999]
)"},
    {"record fields",
     R"(точки = []
ЗА i ОТ 1 ДО 2000
  точки = ДОБАВИ(точки; {x: i; y: i % 10; оценка: 0})
КРАЙ
ЗА кръг ОТ 1 ДО 50
  ЗА ВСЕКИ т В точки
    т.оценка = т.оценка + т.x * 0,5 - т.y
  КРАЙ
КРАЙ
резултат = точки[2000].оценка
)",
     R"(points = [{"x": i, "y": i % 10, "score": 0} for i in range(1, 2001)]
for r in range(50):
    for p in points:
        p["score"] += p["x"] * 0.5 - p["y"]
return points[1999]["score"]
)"},
    {"text concatenation",
     R"(т = „“
ЗА i ОТ 1 ДО 30000
  т = т & „ред {i}: {i * 2}; “
КРАЙ
резултат = т
)",
     R"(return "".join([f"ред {i}: {i * 2}; " for i in range(1, 30001)])
)"},
    {"query, group 100,000 rows",
     R"(т = []
ЗА i ОТ 1 ДО 100000
  т = ДОБАВИ(т; {клиент: „клиент {i % 100}“; цена: i % 997; бр: i % 7})
КРАЙ
г = ВЗЕМИ [клиент]; СУМА [цена] КАТО общо; БРОЙ ОТ т КЪДЕТО [бр] > 0 ГРУПИРАЙ ПО [клиент] ПОДРЕДИ ПО общо НАДОЛУ
резултат = г[1].общо
)",
     R"(t = [{"client": f"клиент {i % 100}", "price": i % 997, "n": i % 7} for i in range(1, 100001)]
groups = {}
for r in t:
    if r["n"] > 0:
        g = groups.setdefault(r["client"].strip().upper(), {"client": r["client"], "total": 0, "count": 0})
        g["total"] += r["price"]
        g["count"] += 1
rows = sorted(groups.values(), key=lambda g: g["total"], reverse=True)
return rows[0]["total"]
)"},
    {"sort 100,000 numbers",
     R"(л = []
ЗА i ОТ 1 ДО 100000
  л = ДОБАВИ(л; (i * 7919) % 100003 / 7)
КРАЙ
п = ПОДРЕДИ(л)
резултат = п[1] + п[50000] + п[100000]
)",
     R"(l = [(i * 7919) % 100003 / 7 for i in range(1, 100001)]
p = sorted(l)
return p[0] + p[49999] + p[99999]
)"},
    {"sort 100,000 texts",
     R"(срички = [„ба“; „ве“; „ги“; „до“; „жу“; „зъ“; „ки“; „ло“; „ме“; „ню“; „пя“; „ре“; „си“; „ту“; „фа“; „хе“; „ци“; „чо“; „шу“; „щъ“]
л = []
ЗА i ОТ 1 ДО 100000
  к = (i * 7919) % 100003
  л = ДОБАВИ(л; срички[к % 20 + 1] & срички[к / 20 % 20 - (к / 20 % 20) % 1 + 1] & „ “ & к)
КРАЙ
п = ПОДРЕДИ(л)
резултат = п[1] & „|“ & п[100000]
)",
     R"(syllables = ["ба", "ве", "ги", "до", "жу", "зъ", "ки", "ло", "ме", "ню", "пя", "ре", "си", "ту", "фа", "хе", "ци", "чо", "шу", "щъ"]
l = []
for i in range(1, 100001):
    k = (i * 7919) % 100003
    l.append(f"{syllables[k % 20]}{syllables[k // 20 % 20]} {k}")
p = sorted(l, key=str.lower)
return p[0] + "|" + p[99999]
)"},
    {"ФОРМАТ 100,000 numbers",
     R"(с = 0
ЗА i ОТ 1 ДО 100000
  с += ДЪЛЖИНА(ФОРМАТ(i * 13,7; „# ##0,00 лв.“))
КРАЙ
резултат = с
)",
     R"(return sum(len(f"{i * 13.7:,.2f}".replace(",", " ").replace(".", ",") + " лв.") for i in range(1, 100001))
)"},
};

// A form whose time should grow in proportion to its items; %1 is the
// number of items, %2 half of it.
struct Growth {
    const char* name;
    const char* script;
};

const Growth growthForms[] = {
    {"л = ДОБАВИ(л; x)", R"(л = []
ЗА i ОТ 1 ДО %1
  л = ДОБАВИ(л; i)
КРАЙ
резултат = ДЪЛЖИНА(л)
)"},
    {"л = л + [x]", R"(л = []
ЗА i ОТ 1 ДО %1
  л = л + [i]
КРАЙ
резултат = ДЪЛЖИНА(л)
)"},
    {"л += [x]", R"(л = []
ЗА i ОТ 1 ДО %1
  л += [i]
КРАЙ
резултат = ДЪЛЖИНА(л)
)"},
    {"з[к] = ДОБАВИ(з[к]; x)", R"(гр = {а: []}
ЗА i ОТ 1 ДО %1
  гр[„а“] = ДОБАВИ(гр[„а“]; i)
КРАЙ
резултат = ДЪЛЖИНА(гр[„а“])
)"},
    {"з.к = ДОБАВИ(з.к; x)", R"(гр = {а: []}
ЗА i ОТ 1 ДО %1
  гр.а = ДОБАВИ(гр.а; i)
КРАЙ
резултат = ДЪЛЖИНА(гр.а)
)"},
    {"т = т & ТЕКСТ(i)", R"(т = „“
ЗА i ОТ 1 ДО %1
  т = т & ТЕКСТ(i)
КРАЙ
резултат = ДЪЛЖИНА(т)
)"},
    {"т = т & „ab“ & i", R"(т = „“
ЗА i ОТ 1 ДО %1
  т = т & „ab“ & i
КРАЙ
резултат = ДЪЛЖИНА(т)
)"},
    {"УНИКАЛНИ", R"(л = []
ЗА i ОТ 1 ДО %1
  л += [i % %2]
КРАЙ
резултат = ДЪЛЖИНА(УНИКАЛНИ(л))
)"},
    {"СТОЙНОСТИТЕ НА", R"(т = []
ЗА i ОТ 1 ДО %1
  т += [{к: „к{i % %2}“}]
КРАЙ
резултат = ДЪЛЖИНА(СТОЙНОСТИТЕ НА [к] В т)
)"},
    {"ЗА ВСЕКИ over a list, 20 passes", R"(л = []
ЗА i ОТ 1 ДО %1
  л += [i]
КРАЙ
с = 0
ЗА кръг ОТ 1 ДО 20
  ЗА ВСЕКИ х В л
    с += х
  КРАЙ
КРАЙ
резултат = с
)"},
};

QString growthText(const Growth& g, int n)
{
    return QString::fromUtf8(g.script)
        .replace(QStringLiteral("%1"), QString::number(n))
        .replace(QStringLiteral("%2"), QString::number(n / 2));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The time of one run, in milliseconds: the CPU time the running thread
// took (what the ratios compare, as the machine may be busy) and the wall time.
struct Time {
    double cpu = -1;
    double wall = -1;
};

double clockMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs without the compact code: the tree walker alone (the `walker` part).
bool treeWalkerOnly = false;

// Parses and runs a program once: its time, and its result as text.
Time runOnce(const QString& text, QString* shown)
{
    const double cpu = clockMs(CLOCK_THREAD_CPUTIME_ID);
    const double wall = clockMs(CLOCK_MONOTONIC);
    const auto program = Script::Parser::parse(text, Script::Dialect::scientist());
    if (program->hasErrors()) {
        *shown = QStringLiteral("ПРОБЛЕМ: ") + program->diagnostics.first().toString();
        return {clockMs(CLOCK_THREAD_CPUTIME_ID) - cpu, clockMs(CLOCK_MONOTONIC) - wall};
    }
    Script::Host host;
    Script::Interpreter interpreter(*program, host);
    interpreter.setCompact(!treeWalkerOnly);
    const Script::RunResult result = interpreter.run();
    const Time time{clockMs(CLOCK_THREAD_CPUTIME_ID) - cpu, clockMs(CLOCK_MONOTONIC) - wall};
    *shown = result.ok ? Script::ValueOps::toText(result.globals.value(QStringLiteral("резултат")))
                       : QStringLiteral("ГРЕШКА: ") + result.error.toString();
    return time;
}

// A short, comparable form of a result: numbers as they are, texts by length.
QString shortForm(const QString& text)
{
    return text.size() > 40 ? QStringLiteral("text of %1 characters").arg(text.size()) : text;
}

// A python3 process that runs a program's function once for every line it
// reads and answers with the time in milliseconds and the result.
class PythonAnchor
{
public:
    explicit PythonAnchor(const QString& code, const QByteArray& firstLine = {})
    {
        m_process.start(QStringLiteral("python3"), {QStringLiteral("-c"), code});
        if (!m_process.waitForStarted(10000))
            return;
        if (!firstLine.isEmpty())
            m_process.write(firstLine);
        m_ok = true;
    }
    ~PythonAnchor()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    // One timed run; -1 when python3 failed.
    Time once(QString* shown)
    {
        if (!m_ok)
            return {};
        m_process.write("\n");
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(600000)) {
                m_ok = false;
                std::printf("python3: %s\n", m_process.readAllStandardError().constData());
                return {};
            }
        }
        const QStringList parts = QString::fromUtf8(m_process.readLine()).trimmed().split(u'\t');
        // CPU time, wall time and the result; or wall time and the result.
        if (parts.size() < 3) {
            if (shown)
                *shown = parts.value(1);
            return {parts.value(0).toDouble(), parts.value(0).toDouble()};
        }
        if (shown)
            *shown = parts.value(2);
        return {parts.value(0).toDouble(), parts.value(1).toDouble()};
    }

private:
    QProcess m_process;
    bool m_ok = false;
};

QString pythonCode(const Program& p)
{
    QString body = QString::fromUtf8(p.python);
    body.replace(QStringLiteral("\n"), QStringLiteral("\n    "));
    return QString::fromUtf8(p.pythonModule)
        + QStringLiteral("import sys, time\n"
                         "def run():\n    %1\n"
                         "for line in sys.stdin:\n"
                         "    c = time.process_time(); t = time.perf_counter(); r = run()\n"
                         "    ms = (time.perf_counter() - t) * 1000; cpu = (time.process_time() - c) * 1000\n"
                         "    shown = r if not isinstance(r, str) else 'text of %d characters' % len(r)\n"
                         "    print('%.3f\\t%.3f\\t%s' % (cpu, ms, shown), flush=True)\n")
              .arg(body.trimmed());
}

// The shapes: ours and python3's in turns, one run each per turn. The
// ratio is python3's CPU time over ours in the same turn; wall times beside.
void shapes(int turns, const QString& filter)
{
    std::printf("load average at the start: %s\n", qPrintable(BenchTiming::loadAverage()));
    std::printf("%-34s %9s %9s %7s  %9s %9s   results (ours | python3)\n", "shape", "ours cpu", "py cpu",
                "ratio", "ours wall", "py wall");
    std::vector<double> ratios;
    for (const Program& p : programs) {
        if (!QString::fromUtf8(p.name).contains(filter))
            continue;
        const QString text = QString::fromUtf8(p.script);
        PythonAnchor python(pythonCode(p));
        QString ours;
        QString theirs = QStringLiteral("python3 not available");
        runOnce(text, &ours); // warm-up, as python's first run below
        python.once(nullptr);
        std::vector<double> oursCpu, oursWall, theirsCpu, theirsWall, turnRatios;
        for (int i = 0; i < turns; ++i) {
            const Time py = python.once(&theirs);
            const Time ms = runOnce(text, &ours);
            oursCpu.push_back(ms.cpu);
            oursWall.push_back(ms.wall);
            if (py.cpu > 0) {
                theirsCpu.push_back(py.cpu);
                theirsWall.push_back(py.wall);
                turnRatios.push_back(py.cpu / ms.cpu);
            }
        }
        const double ratio = median(turnRatios);
        ratios.push_back(ratio);
        std::printf("%-34s %9.2f %9.2f %6.2fx  %9.2f %9.2f   %s | %s\n", p.name, median(oursCpu),
                    median(theirsCpu), ratio, median(oursWall), median(theirsWall),
                    qPrintable(shortForm(ours)), qPrintable(theirs));
        std::fflush(stdout);
    }
    std::printf("ratio: python3's CPU time over ours, the median of %d turns; above 1 means ours is faster. "
                "Median over the shapes: %.2fx. Load average at the end: %s\n",
                turns, median(ratios), qPrintable(BenchTiming::loadAverage()));
}

// The growth of each idiomatic form from 10,000 to 40,000 items: the two
// sizes in turns, the growth the median of the turns' ratios.
void growth(int turns, const QString& filter)
{
    std::printf("\n%-34s %10s %10s %8s\n", "form (linear growth is 4x)", "10k cpu", "40k cpu", "growth");
    for (const Growth& g : growthForms) {
        if (!QString::fromUtf8(g.name).contains(filter))
            continue;
        const QString small = growthText(g, 10000);
        const QString large = growthText(g, 40000);
        QString shown;
        runOnce(small, &shown); // warm-up
        std::vector<double> at10k, at40k, ratios;
        for (int i = 0; i < std::max(5, turns); ++i) {
            const double a = runOnce(small, &shown).cpu;
            const double b = runOnce(large, &shown).cpu;
            at10k.push_back(a);
            at40k.push_back(b);
            ratios.push_back(b / a);
        }
        std::printf("%-34s %10.2f %10.2f %7.1fx   %s\n", g.name, median(at10k), median(at40k), median(ratios),
                    qPrintable(shortForm(shown)));
        std::fflush(stdout);
    }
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

    PythonAnchor python(SchedulingAnchor::program(SchedulingAnchor::python),
                        SchedulingAnchor::projectsJson(inputs));
    Script::Value result;
    QString theirScore;
    std::vector<double> oursMs, theirsMs, ratios;
    for (int i = 0; i < turns; ++i) {
        // The anchor gives wall time only: both sides by wall time here.
        const double py = python.once(&theirScore).wall;
        const double ms =
            BenchTiming::medianMs(1, [&] { result = evaluator.evaluate(evaluator.code(), inputs, {}); });
        oursMs.push_back(ms);
        if (py > 0) {
            theirsMs.push_back(py);
            ratios.push_back(py / ms);
        }
    }
    std::printf(
        "\nscheduling task, starting version on %zu projects: ours %.1f ms, python3 %.1f ms, ratio %.2fx "
        "(goal: at least 1); mean score %.4f | %s\n",
        inputs.list()->items.size(), median(oursMs), median(theirsMs), median(ratios),
        SchedulingAnchor::field(result, "оценка").number(), qPrintable(theirScore));
}

// Keeps this process, and the python3 processes it starts, on the one CPU
// it runs on now, for as long as it lives. Ours and python3 take turns, so
// they never compete for it; unpinned, the scheduler put the two on CPUs
// shared with different neighbours, and one shape's ratio moved by up to
// 2x between runs on a busy machine.
class SameCpu
{
public:
    SameCpu()
    {
        const int cpu = sched_getcpu();
        if (cpu < 0 || sched_getaffinity(0, sizeof m_allowed, &m_allowed) != 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        m_pinned = sched_setaffinity(0, sizeof one, &one) == 0;
        if (m_pinned)
            std::printf("ours and python3 both on CPU %d, in turns\n", cpu);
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
    for (const Program& p : programs) {
        if (!QString::fromUtf8(p.name).contains(filter))
            continue;
        QString shown;
        std::vector<double> times;
        for (int i = 0; i < turns; ++i)
            times.push_back(runOnce(QString::fromUtf8(p.script), &shown).cpu);
        std::printf("%-34s %10.2f ms   %s\n", p.name, median(times), qPrintable(shortForm(shown)));
    }
    for (const Growth& g : growthForms) {
        if (!QString::fromUtf8(g.name).contains(filter))
            continue;
        QString shown;
        std::vector<double> times;
        for (int i = 0; i < turns; ++i)
            times.push_back(runOnce(growthText(g, 40000), &shown).cpu);
        std::printf("%-34s %10.2f ms at 40k   %s\n", g.name, median(times), qPrintable(shortForm(shown)));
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
    if (part == u"walker") {
        treeWalkerOnly = true;
        only(turns, filter);
        return 0;
    }
    if (part == u"only") {
        only(turns, filter);
        return 0;
    }
    if (all || part == u"shapes" || part == u"walker-shapes") {
        treeWalkerOnly = part == u"walker-shapes";
        const SameCpu pinned;
        shapes(turns, filter);
        treeWalkerOnly = false;
    }
    if (all || part == u"growth")
        growth(turns, filter);
    // Six branches need the CPUs this process was given.
    if (all || part == u"parallel")
        ParallelBench::run(std::max(3, turns / 2), filter);
    if (all || part == u"scheduling") {
        const SameCpu pinned;
        scheduling(turns);
    }
    return 0;
}
