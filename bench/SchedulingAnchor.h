#pragma once
// The scheduling task's anchor: the serial schedule of every project in
// python3, the same algorithm as the task's starting version, fed the same
// projects as JSON on its standard input. The interpreter and evaluation
// benchmarks share it.
#include "script/evaluation/Evaluator.h"
#include "script/interpreter/Value.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace SchedulingAnchor {

// The schedule itself, as the task's starting version does it.
inline const char serial[] = R"(import json, sys, time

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

)";

// Reads the projects as JSON from stdin, then for each line on stdin
// schedules them all once and prints the time in milliseconds.
inline const char python[] = R"(projects = json.loads(sys.stdin.readline())
for line in sys.stdin:
    t = time.perf_counter()
    scores = [serial(p) for p in projects]
    ms = (time.perf_counter() - t) * 1000
    print('%.3f\t%.4f' % (ms, sum(scores) / len(scores)), flush=True)
)";

// Reads the projects as JSON from stdin, schedules them all argv[1] times
// and prints the fastest time in milliseconds and the mean score.
inline const char fastestOfRuns[] = R"(
projects = json.load(sys.stdin)
best = None
for _ in range(int(sys.argv[1])):
    t = time.perf_counter()
    scores = [serial(p) for p in projects]
    ms = (time.perf_counter() - t) * 1000
    best = ms if best is None else min(best, ms)
print(best, sum(scores) / len(scores))
)";

// The serial schedule followed by one of the drivers above.
inline QString program(const char* driver)
{
    return QString::fromUtf8(serial) + QString::fromUtf8(driver);
}

inline const Script::Value& field(const Script::Value& record, const char* name)
{
    static const Script::Value none;
    const Script::Value* value = record.record()->find(QString::fromUtf8(name));
    return value ? *value : none;
}

inline QJsonArray numbers(const Script::Value& list, int shift = 0)
{
    QJsonArray out;
    for (const Script::Value& item : list.list()->items)
        out.append(item.number() + shift);
    return out;
}

// The task's training and test projects in one list.
inline Script::Value allProjects(const Script::Value& training, const Script::Value& test)
{
    auto all = Script::makeList(0);
    all->items = training.list()->items;
    all->items.insert(all->items.end(), test.list()->items.begin(), test.list()->items.end());
    return Script::Value(all);
}

inline Script::Value allProjects(const Script::Evaluator& evaluator)
{
    return allProjects(evaluator.inputs(QStringLiteral("обучение"), nullptr),
                       evaluator.inputs(QStringLiteral("тест"), nullptr));
}

// The projects in the anchor's form, on one line.
inline QByteArray projectsJson(const Script::Value& projects)
{
    QJsonArray all;
    for (const Script::Value& project : projects.list()->items) {
        QJsonArray durations, needs, predecessors, successors, latest;
        for (const Script::Value& a : field(project, "дейности").list()->items) {
            durations.append(field(a, "време").number());
            needs.append(numbers(field(a, "нужда")));
            predecessors.append(numbers(field(a, "предшественици"), -1));
            successors.append(numbers(field(a, "наследници"), -1));
            latest.append(field(a, "късно").number());
        }
        all.append(QJsonObject{{"d", durations},
                               {"n", needs},
                               {"p", predecessors},
                               {"s", successors},
                               {"lf", latest},
                               {"c", numbers(field(project, "капацитет"))},
                               {"cp", field(project, "критичен_път").number()}});
    }
    return QJsonDocument(all).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace SchedulingAnchor
