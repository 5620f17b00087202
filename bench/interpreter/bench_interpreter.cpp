// CPU-bound DE Diruve programs beside the same algorithms in python3, timed
// in one run: nested loops with arithmetic, building and indexing lists,
// record fields, recursion and text concatenation. Python runs each program
// inside a function (its fastest form); ours run as written, at the top of
// a method, except the recursion.
#include "bench/BenchTiming.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/ValueOps.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <span>

namespace {

struct Program {
    const char* name;
    const char* script;            // DE Diruve; its result is the global „резултат“
    const char* python;            // the body of run(), returning the result
    const char* pythonModule = ""; // definitions run() uses
};

const Program programs[] = {
    {"nested loops, arithmetic",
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
    {"lists: build and index",
     R"(л = []
ЗА i ОТ 1 ДО 20000
  л += [i * 2]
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
     R"(l = []
for i in range(1, 20001):
    l += [i * 2]
s = 0
for r in range(20):
    for i in range(20000):
        s += l[i] - l[-i - 1]
for i in range(20000):
    l[i] = l[i] + 1
return s + l[19999]
)"},
    {"record fields",
     R"(точки = []
ЗА i ОТ 1 ДО 2000
  точки += [{x: i; y: i % 10; оценка: 0}]
КРАЙ
ЗА кръг ОТ 1 ДО 50
  ЗА ВСЕКИ т В точки
    т.оценка = т.оценка + т.x * 0,5 - т.y
  КРАЙ
КРАЙ
резултат = точки[2000].оценка
)",
     R"(points = []
for i in range(1, 2001):
    points += [{"x": i, "y": i % 10, "score": 0}]
for r in range(50):
    for p in points:
        p["score"] = p["score"] + p["x"] * 0.5 - p["y"]
return points[1999]["score"]
)"},
    {"recursion, fib(24)",
     R"(ФУНКЦИЯ фиб(н)
  АКО н < 2
    ВЪРНИ н
  КРАЙ
  ВЪРНИ фиб(н - 1) + фиб(н - 2)
КРАЙ
резултат = фиб(24)
)",
     R"(return fib(24)
)",
     R"(def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)
)"},
    {"text concatenation",
     R"(т = „“
ЗА i ОТ 1 ДО 30000
  т = т & „ред {i}: {i * 2}; “
КРАЙ
резултат = т
)",
     R"(t = ""
for i in range(1, 30001):
    t = t + f"ред {i}: {i * 2}; "
return t
)"},
    {"query, group 100,000 rows",
     R"(т = []
ЗА i ОТ 1 ДО 100000
  т += [{клиент: „клиент {i % 100}“; цена: i % 997; бр: i % 7}]
КРАЙ
г = ВЗЕМИ [клиент]; СУМА [цена] КАТО общо; БРОЙ ОТ т КЪДЕТО [бр] > 0 ГРУПИРАЙ ПО [клиент] ПОДРЕДИ ПО общо НАДОЛУ
резултат = г[1].общо
)",
     R"(t = []
for i in range(1, 100001):
    t += [{"client": f"клиент {i % 100}", "price": i % 997, "n": i % 7}]
groups = {}
order = []
for r in t:
    if r["n"] > 0:
        k = r["client"].strip().upper()
        g = groups.get(k)
        if g is None:
            g = groups[k] = {"client": r["client"], "total": 0, "count": 0}
            order.append(k)
        g["total"] += r["price"]
        g["count"] += 1
rows = sorted((groups[k] for k in order), key=lambda g: -g["total"])
return rows[0]["total"]
)"},
    {"sort 100,000 numbers",
     R"(л = []
ЗА i ОТ 1 ДО 100000
  л += [(i * 7919) % 100003 / 7]
КРАЙ
п = ПОДРЕДИ(л)
резултат = п[1] + п[50000] + п[100000]
)",
     R"(l = []
for i in range(1, 100001):
    l += [(i * 7919) % 100003 / 7]
p = sorted(l)
return p[0] + p[49999] + p[99999]
)"},
    {"sort 100,000 texts",
     R"(срички = [„ба“; „ве“; „ги“; „до“; „жу“; „зъ“; „ки“; „ло“; „ме“; „ню“; „пя“; „ре“; „си“; „ту“; „фа“; „хе“; „ци“; „чо“; „шу“; „щъ“]
л = []
ЗА i ОТ 1 ДО 100000
  к = (i * 7919) % 100003
  л += [срички[к % 20 + 1] & срички[к / 20 % 20 - (к / 20 % 20) % 1 + 1] & „ “ & к]
КРАЙ
п = ПОДРЕДИ(л)
резултат = п[1] & „|“ & п[100000]
)",
     R"(syllables = ["ба", "ве", "ги", "до", "жу", "зъ", "ки", "ло", "ме", "ню", "пя", "ре", "си", "ту", "фа", "хе", "ци", "чо", "шу", "щъ"]
l = []
for i in range(1, 100001):
    k = (i * 7919) % 100003
    l += [syllables[k % 20] + syllables[k // 20 % 20] + " " + str(k)]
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
     R"(s = 0
for i in range(1, 100001):
    s += len(format(i * 13.7, ",.2f").replace(",", " ").replace(".", ",") + " лв.")
return s
)"},
};

// Runs a parsed program once and gives its result as text.
QString runOnce(const Script::Program& program)
{
    Script::Host host;
    Script::Interpreter interpreter(program, host);
    const Script::RunResult result = interpreter.run();
    if (!result.ok)
        return QStringLiteral("ГРЕШКА: ") + result.error.toString();
    return Script::ValueOps::toText(result.globals.value(QStringLiteral("резултат")));
}

// A short, comparable form of a result: numbers as they are, texts by length.
QString shortForm(const QString& text)
{
    return text.size() > 40 ? QStringLiteral("text of %1 characters").arg(text.size()) : text;
}

// Times the python3 form of a program, after one run to warm up: the fastest
// of `reps` runs in milliseconds and its result, or nothing when python3
// cannot run.
QStringList runPython(const QTemporaryDir& dir, const Program& p, int reps)
{
    QString body = QString::fromUtf8(p.python);
    body.replace(QStringLiteral("\n"), QStringLiteral("\n    "));
    const QString code = QString::fromUtf8(p.pythonModule)
        + QStringLiteral("import sys, time\n"
                         "def run():\n    %1\n"
                         "run()\n"
                         "times = []\n"
                         "for _ in range(int(sys.argv[1])):\n"
                         "    t = time.perf_counter(); r = run(); times.append(time.perf_counter() - t)\n"
                         "shown = r if not isinstance(r, str) else 'text of %d characters' % len(r)\n"
                         "print('%.3f\\t%s' % (min(times) * 1000, shown))\n")
              .arg(body.trimmed());
    const QString path = dir.filePath(QStringLiteral("anchor.py"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(code.toUtf8());
    file.close();
    QProcess python;
    python.start(QStringLiteral("python3"), {path, QString::number(reps)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0)
        return {};
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(u'\t');
}

// A host that allows `workers` ПАРАЛЕЛНО branches at once.
class ParallelHost : public Script::Host
{
public:
    explicit ParallelHost(int workers) : m_workers(workers) {}
    int parallelism() override { return m_workers; }

private:
    int m_workers;
};

// One CPU-bound ПАРАЛЕЛНО block of `branches` equal branches on a host of
// parallelism `branches`: the fastest of `reps` runs in milliseconds.
double parallelMs(int branches, int reps)
{
    const QString text = QStringLiteral(R"(ФУНКЦИЯ труд(н)
  с = 0
  ЗА и ОТ 1 ДО н
    с = (с + и * и) %% 1000
  КРАЙ
  ВЪРНИ с
КРАЙ
резултат = ПАРАЛЕЛНО ЗА ВСЕКИ е В ПОВТОРИ(400000; %1)
  ВЪРНИ труд(е)
КРАЙ
)")
                             .arg(branches)
                             .replace(QStringLiteral("%%"), QStringLiteral("%"));
    const auto program = Script::Parser::parse(text, Script::Dialect::scientist());
    return BenchTiming::fastestMs(reps, [&] {
        ParallelHost host(branches);
        Script::Interpreter interpreter(*program, host);
        interpreter.run();
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;

    // "bench_interpreter N parallel" times only the ПАРАЛЕЛНО block.
    const bool parallelOnly = argc > 2 && QString::fromLocal8Bit(argv[2]) == u"parallel";

    QTemporaryDir dir;
    if (!parallelOnly)
        std::printf("%-26s %12s %12s %10s   results (ours | python3)\n", "program", "DE Diruve", "python3",
                    "ratio");
    for (const Program& p : parallelOnly ? std::span<const Program>() : std::span<const Program>(programs)) {
        const auto program = Script::Parser::parse(QString::fromUtf8(p.script), Script::Dialect::scientist());
        if (program->hasErrors()) {
            std::printf("%s: %s\n", p.name, qPrintable(program->diagnostics.first().toString()));
            return 1;
        }
        // The two take turns, one run each, so that both see the same load.
        QString result = runOnce(*program);
        QStringList anchor;
        double ours = -1;
        double theirs = -1;
        for (int i = 0; i < reps; ++i) {
            const QStringList once = runPython(dir, p, 1);
            if (!once.isEmpty()) {
                anchor = once;
                const double ms = once.value(0).toDouble();
                theirs = theirs < 0 ? ms : std::min(theirs, ms);
            }
            const double ms = BenchTiming::fastestMs(1, [&] { result = runOnce(*program); });
            ours = ours < 0 ? ms : std::min(ours, ms);
        }
        std::printf("%-26s %9.2f ms %9.2f ms %9.2fx   %s | %s\n", p.name, ours, theirs,
                    theirs > 0 ? theirs / ours : 0.0, qPrintable(shortForm(result)),
                    qPrintable(anchor.value(1, QStringLiteral("python3 not available"))));
    }
    if (!parallelOnly)
        std::printf(
            "ratio: python3's time over ours; above 1 means DE Diruve is faster (fastest of %d runs each)\n",
            reps);

    // ПАРАЛЕЛНО: six equal CPU-bound branches on six threads against one.
    const double one = parallelMs(1, std::max(3, reps / 3));
    const double six = parallelMs(6, std::max(3, reps / 3));
    std::printf(
        "\nПАРАЛЕЛНО, CPU-bound branches on %d cores: 1 branch %.2f ms, 6 branches on 6 threads %.2f ms, "
        "throughput %.2fx of one branch\n",
        QThread::idealThreadCount(), one, six, 6 * one / six);
    return 0;
}
