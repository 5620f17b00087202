// Typesets every formula of a corpus of paper notation into an image and sets
// the figures beside KaTeX's renderToString of the same corpus in node, the
// way KaTeX's users run it. Both sides run in fresh processes on one CPU, in
// alternating turns; each turn reports, per formula, the first rendering in
// that process ("first sight") and the mean of the later ones ("warm"), as
// process CPU time and wall time. KaTeX is looked for in $VELMORA_KATEX_DIR
// (a folder with node_modules/katex), else in build-katex/ of the source tree:
//   npm install --prefix build-katex katex
// Usage: bench_math [turns [repetitions [cpu]]]
#include "bench/BenchTiming.h"
#include "text/math/MathFormula.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sched.h>

#include <algorithm>
#include <cstdio>

namespace {

// In pixels, and used for both the full rendering and the layout-only figure, so the two can be
// compared.
constexpr double formulaSize = 16;
constexpr double imageRatio = 2;

// Gives 0 for no values. With an even count it takes the upper of the two middle values: for four
// values, index 2.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One formula per line, with blank lines dropped and the other lines kept untrimmed. Positions in
// this list are the indices that a turn reports as failed or empty, so both sides must skip lines
// in the same way. An unreadable file gives an empty list.
QStringList readCorpus(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList formulas;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (!line.trimmed().isEmpty())
            formulas << line;
    return formulas;
}

// The corpus as both sides read it, so a turn that read another text is caught.
QString digest(const QStringList& formulas)
{
    // The line break between formulas is part of the hash, so the other side must join its list
    // the same way to get an equal digest.
    return QString::fromLatin1(
        QCryptographicHash::hash(formulas.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex());
}

struct Figure {
    // Both times are microseconds per call.
    double cpu = 0;
    double wall = 0;
};

QJsonObject toJson(const Figure& f)
{
    return {{"cpu", f.cpu}, {"wall", f.wall}};
}

// Reverses toJson; a missing key reads as 0 instead of failing.
Figure fromJson(const QJsonValue& v)
{
    return {v[QLatin1String("cpu")].toDouble(), v[QLatin1String("wall")].toDouble()};
}

// Medians over the formulas of the time per call of `work`, `reps` calls each;
// `check` looks at each formula's last result outside the timing.
template <typename Work, typename Check>
Figure perFormula(const QStringList& formulas, int reps, Work&& work, Check&& check)
{
    std::vector<double> cpu;
    std::vector<double> wall;
    for (qsizetype i = 0; i < formulas.size(); ++i) {
        // One pair of clock readings encloses all the calls for a formula, which spreads the cost
        // of reading the clocks: 20 calls in 3 ms give 3 * 1000 / 20 = 150 us each.
        const double c0 = BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID);
        const double w0 = BenchTiming::clockMs(CLOCK_MONOTONIC);
        // Runs one call fewer than asked, because the last call below keeps its result for the
        // check. The total is reps, which must be at least 1; with 1 this loop does nothing.
        for (int k = 1; k < reps; ++k)
            work(formulas[i]);
        auto last = work(formulas[i]);
        cpu.push_back((BenchTiming::clockMs(CLOCK_PROCESS_CPUTIME_ID) - c0) * 1000 / reps);
        wall.push_back((BenchTiming::clockMs(CLOCK_MONOTONIC) - w0) * 1000 / reps);
        check(i, last);
    }
    return {median(cpu), median(wall)};
}

// Finds formulas that rendered to nothing, by looking for a pixel that is not fully transparent. A
// null image has no rows and so counts as empty.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb needs an image with 32-bit pixels and alpha in the top byte.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 0)
                return true;
    }
    return false;
}

// One turn of ours in this (fresh) process; prints the same JSON as katex_bench.js.
int ourTurn(const QStringList& formulas, int reps)
{
    const auto render = [](const QString& tex) {
        return MathFormula(tex, false, formulaSize).image(Qt::black, imageRatio, 2, 2, 2);
    };
    render(QStringLiteral("x")); // the engine's start, as KaTeX's module load is outside its turn

    QJsonArray failed;
    QJsonArray empty;
    // Must come before the two passes below, because only the first rendering in the process shows
    // the cost of a formula not met before. For the same reason it makes a single call per
    // formula.
    const Figure first = perFormula(formulas, 1, render, [&](qsizetype i, const QImage& image) {
        if (!hasInk(image))
            empty.append(int(i));
    });
    // The images were already checked for ink in the first pass, so nothing is looked at here.
    const Figure warm = perFormula(formulas, reps, render, [](qsizetype, const QImage&) {});
    // Builds the formula without painting an image, so the gap to the warm figure is the cost of
    // painting. This pass also collects the formulas with parts that were not understood.
    const Figure layout = perFormula(
        formulas, reps, [](const QString& tex) { return MathFormula(tex, false, formulaSize); },
        [&](qsizetype i, const MathFormula& formula) {
            if (formula.hadUnknown)
                failed.append(int(i));
        });
    const QJsonObject result{{"formulas", int(formulas.size())},
                             {"digest", digest(formulas)},
                             {"failed", failed},
                             {"empty", empty},
                             {"first", toJson(first)},
                             {"warm", toJson(warm)},
                             {"layout", toJson(layout)}};
    // Compact JSON stays on one line, which runTurn relies on when it parses the last line of the
    // output.
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}

// Runs one side as a child process and returns the JSON it printed. An empty object means failure,
// which the caller tests with isEmpty.
QJsonObject runTurn(const QString& program, const QStringList& arguments, const QString& nodePath)
{
    QProcess process;
    if (!nodePath.isEmpty()) {
        // Starts from the parent's environment, so the child keeps its other variables and gains
        // only the folder where node looks for modules.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NODE_PATH"), nodePath);
        process.setProcessEnvironment(env);
    }
    process.start(program, arguments);
    // Waits up to ten minutes. A program that could not be started also ends up here, because
    // waitForFinished then returns false.
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::printf("%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    // Trimming removes the final line break, so last() is the JSON line even if other output came
    // before it. With no output, split still gives one empty item, which parses to an empty
    // object.
    return QJsonDocument::fromJson(process.readAllStandardOutput().trimmed().split('\n').last()).object();
}

// Ties this process to one CPU and returns its number, or -1 if the system refuses. It must run
// before the first child starts, since a child takes over the setting at its start.
int pinnedCpu(int wanted)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (wanted < 0) {
        // Asks which CPUs this process may use, so the choice respects a limit already set from
        // outside; the loop then takes the highest of them.
        sched_getaffinity(0, sizeof set, &set);
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
            if (CPU_ISSET(cpu, &set)) {
                wanted = cpu;
                break;
            }
        // The set still holds every allowed CPU and must be emptied, or the process would stay
        // free to move between them.
        CPU_ZERO(&set);
    }
    CPU_SET(wanted, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0 ? wanted : -1; // children inherit it
}

// The two sides typeset the same formulas and agree on which ones they cannot read.
bool sameWork(const QJsonObject& ours, const QJsonObject& katex, const QStringList& formulas)
{
    // Equal counts alone would not show a changed formula, so the digest must match too.
    bool same = ours["formulas"] == katex["formulas"] && ours["digest"] == katex["digest"];
    // The arrays are compared with their order; ours is ascending, because perFormula walks the
    // corpus from the start.
    if (ours["failed"] != katex["failed"]) {
        same = false;
        std::printf("unread formulas differ: ours %s, katex %s\n",
                    QJsonDocument(ours["failed"].toArray()).toJson(QJsonDocument::Compact).constData(),
                    QJsonDocument(katex["failed"].toArray()).toJson(QJsonDocument::Compact).constData());
    }
    // An empty rendering on either side counts as a disagreement, even when both sides left the
    // same formula empty. The index is turned back into the formula's text for the message.
    for (const QJsonObject& side : {ours, katex})
        for (const QJsonValue& i : side["empty"].toArray()) {
            same = false;
            std::printf("no output for: %s\n", qPrintable(formulas.value(i.toInt())));
        }
    return same;
}

void printFigures(const char* name, const Figure& first, const Figure& warm)
{
    std::printf("  %-8s first sight %8.1f us cpu %8.1f us wall   warm %8.1f us cpu %8.1f us wall\n", name,
                first.cpu, first.wall, warm.cpu, warm.wall);
}

} // namespace

int main(int argc, char* argv[])
{
    // Lets the program run without a display. It must be set before QGuiApplication is
    // constructed, and a platform the user chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString source = QStringLiteral(VELMORA_SOURCE_DIR);
    const QString corpusPath = source + "/bench/math/corpus.tex";
    const QStringList formulas = readCorpus(corpusPath);
    const QStringList args = app.arguments().mid(1);

    // The program starts itself with this flag for each of its own turns. Such a child measures,
    // prints its JSON and exits without reaching the code that starts further turns.
    if (args.value(0) == QLatin1String("--turn")) {
        // Only the child loads the font, since the parent draws nothing. The message goes to
        // stderr, which runTurn shows when a child fails.
        if (QFontDatabase::addApplicationFont(source + "/resources/fonts/LatinModernMath.otf") < 0) {
            std::fprintf(stderr, "math font not loaded\n");
            return 1;
        }
        // A missing or unreadable number converts to 0, which would later be a divisor, so it is
        // raised to 1.
        return ourTurn(formulas, std::max(1, args.value(1).toInt()));
    }

    const int turns = std::max(1, args.value(0, QStringLiteral("5")).toInt());
    const int reps = std::max(1, args.value(1, QStringLiteral("20")).toInt());
    // Without a third argument, -1 leaves the choice of CPU to pinnedCpu.
    const int cpu = pinnedCpu(args.size() > 2 ? args.value(2).toInt() : -1);
    QString katexDir = qEnvironmentVariable("VELMORA_KATEX_DIR");
    if (katexDir.isEmpty())
        katexDir = source + "/build-katex";
    const bool withKatex = QFile::exists(katexDir + "/node_modules/katex/package.json");
    // Read before the turns start, so that it shows the machine's load without the benchmark's own
    // work.
    const QString load = BenchTiming::loadAverage();
    std::printf(
        "corpus: %lld formulas at %.0f px, image ratio %.0f; %d turns of %d repetitions; pinned to CPU %d\n",
        qlonglong(formulas.size()), formulaSize, imageRatio, turns, reps, cpu);
    if (!withKatex)
        std::printf("katex: not found in %s (npm install --prefix %s katex)\n", qPrintable(katexDir),
                    qPrintable(katexDir));

    const QString self = QCoreApplication::applicationFilePath();
    const QStringList ourArgs{QStringLiteral("--turn"), QString::number(reps)};
    const QStringList katexArgs{source + "/bench/math/katex_bench.js", corpusPath, QString::number(reps)};
    // One value per turn, each of them already a median over the formulas.
    std::vector<double> oursFirstCpu, oursFirstWall, oursWarmCpu, oursWarmWall, layoutCpu;
    std::vector<double> katexFirstCpu, katexFirstWall, katexWarmCpu, katexWarmWall;
    bool agree = true;
    QString version;
    QElapsedTimer total;
    total.start();
    for (int turn = 0; turn < turns; ++turn) {
        QJsonObject ours;
        QJsonObject katex;
        // Alternate who goes first, so neither side always meets the warmer machine.
        for (int side = 0; side < 2; ++side) {
            // Even turns run ours first and odd turns run it second: in turn 1, side 0 gives true
            // == false, so katex starts, and side 1 gives false == false, so ours follows.
            if ((side == 0) == (turn % 2 == 0))
                ours = runTurn(self, ourArgs, {});
            else if (withKatex)
                katex = runTurn(QStringLiteral("node"), katexArgs, katexDir + "/node_modules");
        }
        // A failed turn ends the whole run, since a lost turn would leave the sides with different
        // numbers of samples.
        if (ours.isEmpty() || (withKatex && katex.isEmpty()))
            return 1;
        oursFirstCpu.push_back(fromJson(ours["first"]).cpu);
        oursFirstWall.push_back(fromJson(ours["first"]).wall);
        oursWarmCpu.push_back(fromJson(ours["warm"]).cpu);
        oursWarmWall.push_back(fromJson(ours["warm"]).wall);
        layoutCpu.push_back(fromJson(ours["layout"]).cpu);
        std::printf("turn %d\n", turn + 1);
        printFigures("velmora", fromJson(ours["first"]), fromJson(ours["warm"]));
        if (withKatex) {
            // sameWork stands on the left so that it runs and prints its differences in every
            // turn; behind a false agree it would be skipped. One disagreement keeps agree false
            // to the end.
            agree = sameWork(ours, katex, formulas) && agree;
            version = katex["version"].toString();
            katexFirstCpu.push_back(fromJson(katex["first"]).cpu);
            katexFirstWall.push_back(fromJson(katex["first"]).wall);
            katexWarmCpu.push_back(fromJson(katex["warm"]).cpu);
            katexWarmWall.push_back(fromJson(katex["warm"]).wall);
            printFigures("katex", fromJson(katex["first"]), fromJson(katex["warm"]));
        }
        // Output to a pipe or file is buffered, so without the flush a long run would show no
        // progress.
        std::fflush(stdout);
    }

    std::printf("medians over %d turns (per formula)\n", turns);
    const Figure oursFirst{median(oursFirstCpu), median(oursFirstWall)};
    const Figure oursWarm{median(oursWarmCpu), median(oursWarmWall)};
    printFigures("velmora", oursFirst, oursWarm);
    std::printf("  velmora layout alone %8.1f us cpu\n", median(layoutCpu));
    if (withKatex) {
        const Figure katexFirst{median(katexFirstCpu), median(katexFirstWall)};
        const Figure katexWarm{median(katexWarmCpu), median(katexWarmWall)};
        printFigures("katex", katexFirst, katexWarm);
        // KaTeX's time divided by ours, so a value above 1 means ours took less CPU: 300 us
        // against 150 us prints 2.00x. The last ratio sets KaTeX's warm time against our layout
        // without painting.
        std::printf("katex %s / velmora, cpu: first sight %.2fx, warm %.2fx, layout alone %.2fx\n",
                    qPrintable(version), katexFirst.cpu / oursFirst.cpu, katexWarm.cpu / oursWarm.cpu,
                    katexWarm.cpu / median(layoutCpu));
        std::printf("both sides %s\n",
                    agree ? "typeset the same formulas and agree on the unreadable ones"
                          : "DISAGREE (see above)");
    }
    std::printf("wall time %.1f s; load average %s before, %s after\n", total.elapsed() / 1000.0,
                qPrintable(load), qPrintable(BenchTiming::loadAverage()));
    // The exit code lets a calling script notice a disagreement. Without KaTeX nothing is
    // compared, agree stays true and the result is 0.
    return agree ? 0 : 1;
}
