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

#include <cstdio>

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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;

    QTemporaryDir dir;
    std::printf("%-26s %12s %12s %10s   results (ours | python3)\n", "program", "DE Diruve", "python3",
                "ratio");
    for (const Program& p : programs) {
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
    std::printf(
        "ratio: python3's time over ours; above 1 means DE Diruve is faster (fastest of %d runs each)\n",
        reps);
    return 0;
}
