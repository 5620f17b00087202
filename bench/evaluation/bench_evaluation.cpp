// The built-in scheduling task: its starting version evaluated on all 100
// inputs beside the same serial schedule in python3 on the same projects, in
// one run; then the five ready-made rules' mean scores on both input sets.
#include "bench/BenchTiming.h"
#include "script/evaluation/Evaluator.h"
#include "script/interpreter/ValueOps.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cstdio>

namespace {

// The LFT serial schedule of every project, the same algorithm as the
// task's, timed inside python; prints the fastest time in milliseconds and
// the mean score.
const char pythonSchedule[] = R"(
import json, sys, time

def serial(p):
    dur, need, pred, succ, cap, lf = p["d"], p["n"], p["p"], p["s"], p["c"], p["lf"]
    n, kinds = len(dur), len(cap)
    pri = [-x for x in lf]
    left = [len(q) for q in pred]
    horizon = sum(dur)
    free = []
    for c in cap:
        free += [c] * horizon
    finish = [0] * n
    end = 0
    for _ in range(n):
        chosen = -1
        for i in range(n):
            if left[i] == 0 and (chosen < 0 or pri[i] > pri[chosen]):
                chosen = i
        left[chosen] = -1
        d, want = dur[chosen], need[chosen]
        start = max([finish[q] for q in pred[chosen]], default=0)
        m = start
        while m < start + d:
            if all(free[r * horizon + m] >= want[r] for r in range(kinds)):
                m += 1
            else:
                start = m + 1
                m = start
        for r in range(kinds):
            base = r * horizon
            for at in range(base + start, base + start + d):
                free[at] -= want[r]
        finish[chosen] = start + d
        end = max(end, finish[chosen])
        for s in succ[chosen]:
            left[s] -= 1
    return -100.0 * (end - p["cp"]) / p["cp"]

projects = json.load(sys.stdin)
best = None
for _ in range(int(sys.argv[1])):
    t = time.perf_counter()
    scores = [serial(p) for p in projects]
    ms = (time.perf_counter() - t) * 1000
    best = ms if best is None else min(best, ms)
print(best, sum(scores) / len(scores))
)";

const Script::Value& field(const Script::Value& record, const char* name)
{
    static const Script::Value none;
    const Script::Value* value = record.record()->find(QString::fromUtf8(name));
    return value ? *value : none;
}

QJsonArray numbers(const Script::Value& list, int shift = 0)
{
    QJsonArray out;
    for (const Script::Value& item : list.list()->items)
        out.append(item.number() + shift);
    return out;
}

QJsonObject projectJson(const Script::Value& project)
{
    QJsonArray durations, needs, predecessors, successors, latest;
    for (const Script::Value& a : field(project, "дейности").list()->items) {
        durations.append(field(a, "време").number());
        needs.append(numbers(field(a, "нужда")));
        predecessors.append(numbers(field(a, "предшественици"), -1));
        successors.append(numbers(field(a, "наследници"), -1));
        latest.append(field(a, "късно").number());
    }
    return {{"d", durations},
            {"n", needs},
            {"p", predecessors},
            {"s", successors},
            {"lf", latest},
            {"c", numbers(field(project, "капацитет"))},
            {"cp", field(project, "критичен_път").number()}};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QFile file(QStringLiteral(VELMORA_SOURCE_DIR "/scripts/zadacha-rcpsp.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("the task script is missing\n");
        return 1;
    }
    const Script::Evaluator evaluator(QString::fromUtf8(file.readAll()));
    if (!evaluator.problems().isEmpty()) {
        std::printf("the task has problems: %s\n", qPrintable(evaluator.problems().first()));
        return 1;
    }
    const Script::Value training = evaluator.inputs(QStringLiteral("обучение"), nullptr);
    const Script::Value test = evaluator.inputs(QStringLiteral("тест"), nullptr);
    auto all = Script::makeList(0);
    all->items = training.list()->items;
    all->items.insert(all->items.end(), test.list()->items.begin(), test.list()->items.end());
    const Script::Value inputs(all);

    QJsonArray projects;
    for (const Script::Value& project : all->items)
        projects.append(projectJson(project));
    const QByteArray projectsJson = QJsonDocument(projects).toJson(QJsonDocument::Compact);

    // Rounds alternate the two, so that load from elsewhere falls on both
    // alike; each figure is the fastest of its rounds.
    const int reps = 15;
    Script::Value result;
    double ours = -1;
    double theirs = -1;
    double theirScore = 0;
    for (int round = 0; round < reps; ++round) {
        const double ms =
            BenchTiming::fastestMs(1, [&] { result = evaluator.evaluate(evaluator.code(), inputs, {}); });
        ours = ours < 0 ? ms : std::min(ours, ms);
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"), QString::fromUtf8(pythonSchedule), QStringLiteral("1")});
        python.write(projectsJson);
        python.closeWriteChannel();
        python.waitForFinished(-1);
        const QStringList anchor = QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char(' '));
        if (anchor.size() != 2)
            continue;
        theirs = theirs < 0 ? anchor.at(0).toDouble() : std::min(theirs, anchor.at(0).toDouble());
        theirScore = anchor.at(1).toDouble();
    }

    std::printf("starting version (LFT) on %zu projects, fastest of %d runs\n", all->items.size(), reps);
    std::printf("%-12s %12s %14s\n", "", "ms", "mean score");
    std::printf("%-12s %12.1f %14.4f\n", "DE Diruve", ours, field(result, "оценка").number());
    if (theirs > 0) {
        std::printf("%-12s %12.1f %14.4f\n", "python3", theirs, theirScore);
        std::printf("ratio (ours / python3): %.2f; goal: at most 1\n", ours / theirs);
    } else {
        std::printf("python3 not available\n");
    }

    std::printf("\nready-made rules, mean score (training | test)\n");
    for (const Script::Value& rule : evaluator.comparisons().list()->items) {
        const QString code = field(rule, "код").text();
        const Script::Value onTraining = evaluator.evaluate(code, training, {});
        const Script::Value onTest = evaluator.evaluate(code, test, {});
        std::printf("%-40s %9.3f | %9.3f\n", qPrintable(field(rule, "име").text()),
                    field(onTraining, "оценка").number(), field(onTest, "оценка").number());
    }
    return 0;
}
