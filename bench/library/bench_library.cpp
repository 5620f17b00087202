// Opens a script library of 31 built-in scripts and 500 user scripts with 20
// versions each, and checks a method of 3,000 lines as the editor's live
// check does. Anchors from the same run, in turns with ours on one CPU:
// python3 loading the same scripts.json and writing it back, and python3
// ast.parse on a Python file of 3,000 lines.
#include "app/models/RowModel.h"
#include "app/scripts/ScriptStore.h"
#include "bench/BenchTiming.h"
#include "script/library/Bundle.h"
#include "script/library/ScriptCheck.h"
#include "script/library/ScriptLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// An odd count, so the median is the middle measurement: with 7 sorted values that is index 3.
const int Runs = 7;

// Reads a test script from the source tree whose path is compiled in, so the program needs that
// tree at run time. qFatal ends the program when a fixture is missing, so callers get text from a
// file that did open.
QString fixture(const char* name)
{
    // Adjacent string literals join before QStringLiteral sees them, so the macro must expand to a
    // plain string literal.
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/tests/script/frontend/fixtures/")
               + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture missing: %s", name);
    return QString::fromUtf8(file.readAll());
}

// A helper function of 12 lines; %1 makes its name unique.
const char* const helperUnit = R"(
ФУНКЦИЯ помощ_%1(списък; праг = 0,5)
  общо = 0
  ЗА ВСЕКИ х В списък
    АКО х.оценка > праг
      общо += х.оценка
    ИНАЧЕ
      ЛОГ „под прага“; х.ид
    КРАЙ
  КРАЙ
  ВЪРНИ {сума: общо; брой: ДЪЛЖИНА(списък)}
КРАЙ
)";

const char* const pythonUnit = R"(
def helper_%1(items, threshold=0.5):
    total = 0
    for x in items:
        if x.score > threshold:
            total += x.score
        else:
            print("below the threshold", x.id)
    return {"sum": total, "count": len(items)}



)";

// The text renamed, with helper functions appended up to `lines` lines.
QString grown(QString text, const QString& oldName, const QString& newName, int lines,
              const char* unit = helperUnit)
{
    // Only the name inside the Bulgarian quotation marks is replaced; the same words elsewhere in
    // the script stay as they are.
    text.replace(QStringLiteral("„%1“").arg(oldName), QStringLiteral("„%1“").arg(newName));
    // Both units hold 12 newlines, counting the one right after the opening bracket, so the text
    // stops at or below the limit: 130 lines with a limit of 150 grow to 142, since 154 would be
    // too many. A text already longer than that is left whole. Changing a unit's length means
    // changing this 12.
    for (int i = 1; text.count(u'\n') + 12 <= lines; ++i)
        text += QString::fromUtf8(unit).arg(i);
    return text;
}

QString timeText(const QDateTime& time)
{
    return time.toString(Qt::ISODateWithMs);
}

// One turn of python3: %1 the module, %2 what is done first, %3 what is
// timed, %4 what it computed.
const QString pythonTiming =
    QStringLiteral("import %1, sys, time\n"
                   "%2\n"
                   "wall, cpu = time.perf_counter(), time.process_time()\n"
                   "%3\n"
                   "wall, cpu = time.perf_counter() - wall, time.process_time() - cpu\n"
                   "print(%4)\n"
                   "print(wall * 1000, cpu * 1000)\n");

// Takes a copy, because sorting would otherwise lose the order of the turns. An empty list gives
// -1, which cannot be mistaken for a measured time.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

// Ours and the python3 anchor in turns, Runs of each; `result` tells, after
// each of ours, what it computed.
struct Sides {
    // Milliseconds, one value per turn; the same index in all four lists belongs to the same turn.
    QList<double> oursWall, oursCpu, theirWall, theirCpu;
    // Overwritten in each turn, so after the run they hold what the last turn computed.
    QString ours, theirs;

    void print(const char* what) const
    {
        std::printf(
            "  %s: ours %.1f ms wall, %.1f ms CPU; python3 %.1f ms wall, %.1f ms CPU (medians of %d)\n", what,
            median(oursWall), median(oursCpu), median(theirWall), median(theirCpu), Runs);
    }
};

// Alternating after every single run spreads a slow change in machine load over both sides, where
// two separate blocks could put it all on one. The anchor is Python source and the argument
// reaches it as sys.argv[1].
Sides inTurns(const std::function<void()>& work, const std::function<QString()>& result,
              const QString& anchor, const QString& argument)
{
    Sides sides;
    for (int i = 0; i < Runs; ++i) {
        // The wall clock is read first here and last below, so its interval encloses the CPU
        // interval.
        const double wall = BenchTiming::clockMs(CLOCK_MONOTONIC);
        const double cpu = BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID);
        work();
        sides.oursCpu << BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu;
        sides.oursWall << BenchTiming::clockMs(CLOCK_MONOTONIC) - wall;
        // Called after both clocks are read, so counting or parsing the outcome costs nothing in
        // the figures.
        sides.ours = result();
        const BenchTiming::PythonTurn turn = BenchTiming::pythonTurn(anchor, {argument});
        // A negative time marks a failed turn; stopping here keeps it out of the medians.
        if (turn.wallMs < 0)
            qFatal("the python3 anchor failed");
        sides.theirWall << turn.wallMs;
        sides.theirCpu << turn.cpuMs;
        sides.theirs = turn.result;
    }
    return sides;
}

// Both sides must have computed the same.
void expectSame(const char* what, const QString& ours, const QString& theirs)
{
    // A mismatch ends the program, since times for unequal work cannot be compared. The callers
    // print their figures first, so those are still seen.
    if (ours != theirs)
        qFatal("%s: ours gave %s, python3 %s", what, qPrintable(ours), qPrintable(theirs));
    std::printf("  %s: both gave %s\n", what, qPrintable(ours));
}

} // namespace

// The order of the stages matters: pinning comes first, then the generated data, then opening,
// editing and checking. The edits rewrite scripts.json, so opening is measured before them on the
// file as generated.
int main(int argc, char* argv[])
{
    // python3 is started from here and runs on the same CPU.
    const int cpu = BenchTiming::pinToOneCpu();
    if (cpu < 0) {
        std::printf("could not pin to one CPU\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    // Holds everything this run generates, and its destructor removes the folder when main
    // returns.
    QTemporaryDir dir;
    const QString method = fixture("metod-s-paralelno.txt");
    const QString functions = fixture("biblioteka-obshti.txt");
    const QString task = fixture("zadacha-razpisanie.txt");

    // 22 methods of about 400 lines, 8 function libraries of about 200, one task.
    const QString builtins = dir.filePath(QStringLiteral("scripts"));
    // QFile does not create missing folders, so this must come before the first writeBuiltin.
    QDir().mkpath(builtins);
    // The file closes when the lambda returns, so each script is fully written before the library
    // reads the folder.
    auto writeBuiltin = [&](const QString& base, const QString& text) {
        QFile file(builtins + QLatin1Char('/') + base + QStringLiteral(".txt"));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(base));
        file.write(text.toUtf8());
    };
    // Sums the real newline counts, because grown may stop up to 11 lines short of its target or
    // start above it.
    int builtinLines = 0;
    for (int i = 1; i <= 22; ++i) {
        const QString text =
            grown(method, QStringLiteral("Турнир на идеи"), QStringLiteral("Метод %1").arg(i), 400);
        builtinLines += int(text.count(u'\n'));
        writeBuiltin(QStringLiteral("metod-%1").arg(i), text);
    }
    for (int i = 1; i <= 8; ++i) {
        const QString text =
            grown(functions, QStringLiteral("общи за хипотези"), QStringLiteral("функции %1").arg(i), 200);
        builtinLines += int(text.count(u'\n'));
        writeBuiltin(QStringLiteral("funkcii-%1").arg(i), text);
    }
    // The task is used as it stands, without added functions, and brings the total to 22 + 8 + 1 =
    // 31 scripts.
    builtinLines += int(task.count(u'\n'));
    writeBuiltin(QStringLiteral("zadacha"), task);

    // 500 user methods of about 150 lines, each with 20 earlier versions.
    const QDateTime start = QDateTime(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    QJsonArray scripts;
    int userLines = 0;
    for (int i = 1; i <= 500; ++i) {
        const QString text =
            grown(method, QStringLiteral("Турнир на идеи"), QStringLiteral("Мой метод %1").arg(i), 150);
        userLines += int(text.count(u'\n'));
        QJsonArray versions;
        // Counts down so that the newest version comes first in the array: version 20 is saved
        // 6,000 seconds after the start, at 09:40, and version 1 at 08:05. The modified time below
        // is a day after the start, later than all of them.
        for (int v = 20; v >= 1; --v) {
            // The extra log line makes each version's text different from the others and from the
            // current text.
            versions.append(QJsonObject{{"text", text + QStringLiteral("ЛОГ „версия %1“\n").arg(v)},
                                        {"saved", timeText(start.addSecs(v * 300))}});
        }
        scripts.append(QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                   {"name", QStringLiteral("Мой метод %1").arg(i)},
                                   {"text", text},
                                   {"modified", timeText(start.addDays(1))},
                                   {"lastVersion", timeText(start.addDays(1))},
                                   {"versions", versions}});
    }
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    {
        // The inner block closes the file before its size is taken and before either side opens
        // it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(
            QJsonDocument(QJsonObject{{"format", 1}, {"scripts", scripts}}).toJson(QJsonDocument::Indented));
    }
    std::printf("library: 31 built-in scripts (%d lines), 500 user scripts (%d lines) with 20 versions each; "
                "scripts.json %.1f MB; pinned to CPU %d; load average %s\n",
                builtinLines, userLines, double(QFileInfo(path).size()) / 1e6, cpu,
                qPrintable(BenchTiming::loadAverage()));

    int listed = 0;
    // Filled from inside the timed work, one value per turn, to separate reading from building the
    // list.
    QList<double> loadMs;
    qsizetype userScripts = 0;
    const Sides open = inTurns(
        [&] {
            QElapsedTimer timer;
            timer.start();
            // A new library object in every turn, so no turn starts with scripts that an earlier
            // one already parsed.
            Script::ScriptLibrary library(path);
            library.loadBuiltins(builtins);
            if (!library.load())
                qFatal("%s", qPrintable(library.lastError()));
            // Taken before the store is built, so this figure covers the built-in and user scripts
            // alone, while the turn's own clocks also include the list.
            loadMs << timer.nsecsElapsed() / 1e6;
            // What the interface shows first: every library with its scripts.
            ScriptStore store(&library);
            listed = int(store.scriptList()->values(QStringLiteral("kind")).count(QStringLiteral("header")));
            // Python counts only what scripts.json holds, so the built-in scripts must be left out
            // here for both sides to reach 500.
            userScripts = std::count_if(library.entries().cbegin(), library.entries().cend(),
                                        [](const Script::ScriptLibrary::Entry& e) { return !e.builtin; });
        },
        [&] { return QString::number(userScripts); },
        pythonTiming.arg(QStringLiteral("json"), QString(),
                         QStringLiteral("d = json.load(open(sys.argv[1], encoding='utf-8'))"),
                         QStringLiteral("len(d['scripts'])")),
        path);
    std::printf("opening (read, parse every header, list %d libraries; reading alone %.1f ms median), beside "
                "python3 json.load of the same scripts.json; target <= 150 ms\n",
                listed, median(loadMs));
    open.print("open");
    expectSame("user scripts read", open.ours, open.theirs);

    // Every change writes the whole file at once.
    Script::ScriptLibrary edited(path);
    edited.loadBuiltins(builtins);
    edited.load();
    // last() needs a list that is not empty, which the 500 user scripts provide. The id is copied,
    // so it does not depend on the entry staying in place.
    const QString someone = edited.entries().last().id;
    // Raised in every turn, so each edit appends a different line and setText never receives the
    // text it already has.
    int edit = 0;
    // What the file holds after the write: its scripts.
    const auto scriptsIn = [](const QString& file) {
        QFile written(file);
        if (!written.open(QIODevice::ReadOnly))
            return QStringLiteral("unreadable");
        return QString::number(
            QJsonDocument::fromJson(written.readAll()).object().value("scripts").toArray().size());
    };
    // Python loads the data before its clock starts and dumps it to a second file ending in .py,
    // so it never overwrites the file the library is editing.
    const Sides save = inTurns(
        [&] { edited.setText(someone, edited.text(someone) + QStringLiteral("ЛОГ %1\n").arg(++edit)); },
        [&] { return scriptsIn(path); },
        pythonTiming.arg(
            QStringLiteral("json"), QStringLiteral("d = json.load(open(sys.argv[1], encoding='utf-8'))"),
            QStringLiteral("with open(sys.argv[1] + '.py', 'w', encoding='utf-8') as f: json.dump(d, "
                           "f, indent=4, ensure_ascii=False)"),
            QStringLiteral("len(json.load(open(sys.argv[1] + '.py', encoding='utf-8'))['scripts'])")),
        path);
    std::printf(
        "one edit written (%.1f MB through a save file%s), beside python3 json.dump of the same data\n",
        double(QFileInfo(path).size()) / 1e6,
        edited.lastError().isEmpty() ? "" : qPrintable(QStringLiteral(", ") + edited.lastError()));
    save.print("write");
    expectSame("scripts written", save.ours, save.theirs);

    // The live check of a 3,000-line method with the library it includes.
    Script::ScriptSnapshot snapshot;
    snapshot.name = QStringLiteral("Голям метод");
    snapshot.text = grown(method, QStringLiteral("Турнир на идеи"), snapshot.name, 3000);
    // Helper numbering starts at 1 in every grown text, so the include's helpers get another
    // prefix; otherwise its functions could share names with those of the method.
    snapshot.includes.append(
        {QStringLiteral("турнири"),
         grown(functions, QStringLiteral("общи за хипотези"), QStringLiteral("турнири"), 120)
             .replace(QStringLiteral("ФУНКЦИЯ помощ_"), QStringLiteral("ФУНКЦИЯ турнир_"))});
    // The length actually reached, not the 3,000 asked for, sets the size of the Python file.
    const int lines = int(snapshot.text.count(u'\n'));
    Script::ScriptCheck::Request request;
    request.found = true;
    request.text = snapshot.text;
    request.bundle = snapshot;
    QList<Script::Diagnostic> found;
    const QString pythonPath = dir.filePath(QStringLiteral("anchor.py"));
    int pythonFunctions = 0;
    {
        QFile file(pythonPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QString python;
        // The counter moves together with the loop, so it ends as the number of functions written,
        // which the anchor then expects to find. For 2,990 lines that is 249 functions in 2,988
        // lines.
        for (int i = 1; python.count(u'\n') + 12 <= lines; ++i, ++pythonFunctions)
            python += QString::fromUtf8(pythonUnit).arg(i);
        file.write(python.toUtf8());
    }
    // The two texts differ; each side must read its own whole, without an error.
    const Sides check = inTurns(
        [&] { found = Script::ScriptCheck::run(request); },
        [&] {
            // Only errors count; diagnostics of other severities are allowed and show up in the
            // total printed below.
            const auto errors = std::count_if(found.cbegin(), found.cend(), [](const Script::Diagnostic& d) {
                return d.severity == Script::Diagnostic::Error;
            });
            return errors == 0 ? QStringLiteral("read whole") : QStringLiteral("%1 errors").arg(errors);
        },
        pythonTiming.arg(
            QStringLiteral("ast"), QStringLiteral("src = open(sys.argv[1], encoding='utf-8').read()"),
            QStringLiteral("tree = ast.parse(src)"),
            QStringLiteral("'read whole' if sum(isinstance(n, ast.FunctionDef) for n in tree.body) == "
                           "%1 else 'functions lost'")
                .arg(pythonFunctions)),
        pythonPath);
    // first() is called only when there is a diagnostic. The temporary strings behind qPrintable
    // live until printf returns, so the pointers remain valid for the call.
    std::printf(
        "live check of a %d-line method with its include, %d diagnostics%s%s, beside python3 ast.parse of "
        "a %d-line Python file; target <= 30 ms\n",
        lines, int(found.size()),
        found.isEmpty() ? "" : ", first: ", found.isEmpty() ? "" : qPrintable(found.first().toString()),
        lines);
    check.print("check");
    expectSame("each text", check.ours, check.theirs);
    std::printf("load average at the end: %s\n", qPrintable(BenchTiming::loadAverage()));
    return 0;
}
