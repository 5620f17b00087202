// The built-in scheduling task against a reference written here from the
// textbook definitions: the same seeded generator, the critical path method
// and the serial schedule generation scheme, coded independently of the
// script, so a fault in either shows as a difference.
#include "script/evaluation/Evaluator.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/ValueOps.h"

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <vector>

using Script::Evaluator;
using Script::Value;

namespace {

// One generated project together with the figures derived from it. Vectors other than capacity
// have one entry per activity, and need[i][r] is what activity i takes of resource kind r for as
// long as it lasts.
struct Project {
    std::vector<int> capacity;
    std::vector<int> duration;
    std::vector<std::vector<int>> need;
    std::vector<std::vector<int>> predecessors; // 0-based
    // The time the longest chain of predecessors takes, with resources left out of account.
    std::vector<int> earliestStart;
    // The latest end that does not push the project past criticalPath.
    std::vector<int> latestFinish;
    // Distinct activities that depend on this one, directly or through others.
    std::vector<int> allSuccessors;
    int criticalPath = 0;
};

// 30 activities, 4 kinds: capacities, then per activity 5 + kinds draws.
Project generate(long seed, int count = 30, int kinds = 4)
{
    // Maps a seed from 0 up to a state in 1 to 2147483646; state 0 would repeat itself forever.
    // The product below reaches about 10^14, hence the 64-bit type.
    long long state = seed % 2147483646 + 1;
    // 4 + 30 × 9 = 274 draws, all made in advance, so that each value has a fixed place and a draw
    // that goes unused does not shift the ones after it.
    std::vector<double> u(size_t(kinds + count * (5 + kinds)));
    for (double& x : u) {
        state = state * 48271 % 2147483647;
        x = double(state) / 2147483647.0;
    }
    Project p;
    // A draw lies below 1, so capacities run from 4 to 7. Seed 1001 starts at state 1002, its
    // first draw is 48367542 / 2147483647, about 0.0225, and the first capacity is 4.
    for (int r = 0; r < kinds; ++r)
        p.capacity.push_back(4 + int(u[size_t(r)] * 4));
    size_t at = size_t(kinds);
    // Nine draws per activity, counted from at: the duration, the number of predecessors wanted,
    // three candidates and four demands.
    for (int i = 0; i < count; ++i) {
        p.duration.push_back(1 + int(u[at] * 10));
        std::vector<int> before;
        if (i > 0) {
            // Predecessors come from the six activities just before this one, or from fewer near
            // the start. The first activity has none, and its four draws for them are skipped.
            const int window = std::min(6, i);
            const int wanted = 1 + int(u[at + 1] * 3);
            for (int k = 0; k < wanted; ++k) {
                // Falls between i - window and i - 1. For i = 10 and a draw of 0.5 it is 10 - 1 -
                // 3 = 6. Links lead only to lower indices, so there can be no cycle and the passes
                // below come to an end.
                const int candidate = i - 1 - int(u[at + 2 + size_t(k)] * window);
                // A repeated candidate is dropped and not drawn again, so an activity may get
                // fewer predecessors than wanted, but at least one.
                if (std::find(before.begin(), before.end(), candidate) == before.end())
                    before.push_back(candidate);
            }
        }
        p.predecessors.push_back(before);
        std::vector<int> need;
        // Rounding down leaves each demand below the capacity of its kind, 0 to 3 for a capacity
        // of 4. Each activity therefore fits on its own, which the search for a start in
        // serialSchedule relies on.
        for (int r = 0; r < kinds; ++r)
            need.push_back(int(u[at + 5 + size_t(r)] * p.capacity[size_t(r)]));
        p.need.push_back(need);
        at += size_t(5 + kinds);
    }

    // Forward and backward passes over a topological order found by
    // repeated relaxation, not by relying on the numbering.
    const int n = count;
    p.earliestStart.assign(size_t(n), 0);
    // Raises each start to the latest end among its predecessors until a full round changes
    // nothing. With predecessors that end at 3 and 7 the start settles at 7.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < n; ++i) {
            for (int q : p.predecessors[size_t(i)]) {
                const int start = p.earliestStart[size_t(q)] + p.duration[size_t(q)];
                if (start > p.earliestStart[size_t(i)]) {
                    p.earliestStart[size_t(i)] = start;
                    changed = true;
                }
            }
        }
    }
    for (int i = 0; i < n; ++i)
        p.criticalPath = std::max(p.criticalPath, p.earliestStart[size_t(i)] + p.duration[size_t(i)]);
    // All activities begin with the project's end as their bound, which remains the value for
    // those without successors. The loop then lowers each predecessor to the latest start of the
    // activity that waits for it, so criticalPath must be final by now.
    p.latestFinish.assign(size_t(n), p.criticalPath);
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < n; ++i) {
            for (int q : p.predecessors[size_t(i)]) {
                const int finish = p.latestFinish[size_t(i)] - p.duration[size_t(i)];
                if (finish < p.latestFinish[size_t(q)]) {
                    p.latestFinish[size_t(q)] = finish;
                    changed = true;
                }
            }
        }
    }
    // Every activity reachable through successor links, by depth-first search.
    std::vector<std::vector<int>> successors(static_cast<size_t>(n));
    // Turns the predecessor lists round, since the search below has to follow links forward.
    for (int i = 0; i < n; ++i) {
        for (int q : p.predecessors[size_t(i)])
            successors[size_t(q)].push_back(i);
    }
    for (int i = 0; i < n; ++i) {
        std::vector<bool> seen(size_t(n), false);
        std::vector<int> stack = successors[size_t(i)];
        int reached = 0;
        while (!stack.empty()) {
            const int j = stack.back();
            stack.pop_back();
            // An activity can be on the stack several times when more than one path leads to it;
            // it is counted on the first visit only.
            if (seen[size_t(j)])
                continue;
            seen[size_t(j)] = true;
            ++reached;
            for (int k : successors[size_t(j)])
                stack.push_back(k);
        }
        p.allSuccessors.push_back(reached);
    }
    return p;
}

// The serial scheme: the eligible activity of highest priority (lowest
// index on ties) starts at the first time from its precedence-feasible start
// at which its demand fits throughout its duration. Returns the makespan.
int serialSchedule(const Project& p, const std::function<double(int)>& priority)
{
    const int n = int(p.duration.size());
    // An end of -1 marks an activity that is not scheduled yet; real ends are at least 1.
    std::vector<int> finish(size_t(n), -1);
    // One row of time units per resource kind. Thirty activities of at most 10 units add up to 300
    // even when run one after another, so 1000 units leave room for the generated projects.
    std::vector<std::vector<int>> used(p.capacity.size(), std::vector<int>(1000, 0));
    int makespan = 0;
    for (int scheduled = 0; scheduled < n; ++scheduled) {
        // Some activity is eligible in every round: the unscheduled one with the lowest index has
        // only lower-numbered predecessors, and those are done. So chosen is a valid index after
        // the loop.
        int chosen = -1;
        for (int i = 0; i < n; ++i) {
            if (finish[size_t(i)] >= 0)
                continue;
            const auto& before = p.predecessors[size_t(i)];
            const bool eligible =
                std::all_of(before.begin(), before.end(), [&](int q) { return finish[size_t(q)] >= 0; });
            // The strict comparison keeps the earlier activity when priorities are equal; with >=
            // ties would go to the highest index and the schedules would differ from the script's.
            if (eligible && (chosen < 0 || priority(i) > priority(chosen)))
                chosen = i;
        }
        int start = 0;
        for (int q : p.predecessors[size_t(chosen)])
            start = std::max(start, finish[size_t(q)]);
        // Tests the units from t up to but not including t + duration, so an activity may begin in
        // the very unit in which another one ends.
        auto fits = [&](int t) {
            for (size_t r = 0; r < p.capacity.size(); ++r) {
                for (int m = t; m < t + p.duration[size_t(chosen)]; ++m) {
                    if (used[r][size_t(m)] + p.need[size_t(chosen)][r] > p.capacity[r])
                        return false;
                }
            }
            return true;
        };
        // Ends at the latest once t is past all reserved units, because each demand alone is below
        // capacity. An activity chosen later may still land in a gap before one chosen earlier.
        while (!fits(start))
            ++start;
        for (size_t r = 0; r < p.capacity.size(); ++r) {
            for (int m = start; m < start + p.duration[size_t(chosen)]; ++m)
                used[r][size_t(m)] += p.need[size_t(chosen)][r];
        }
        finish[size_t(chosen)] = start + p.duration[size_t(chosen)];
        makespan = std::max(makespan, finish[size_t(chosen)]);
    }
    return makespan;
}

// The excess over the critical path in percent, negated so that higher is better: a makespan of 60
// against a critical path of 50 gives -20. The factor 100.0 makes the whole expression floating
// point.
double score(const Project& p, const std::function<double(int)>& priority)
{
    return -100.0 * (serialSchedule(p, priority) - p.criticalPath) / p.criticalPath;
}

// The five ready-made rules, by the names the task gives them.
std::function<double(int)> rule(const QString& name, const Project& p)
{
    // The scheduler takes the highest priority, so rules that prefer the smallest value negate it.
    // The returned functions refer to p without copying it, so the project must outlive them.
    if (name.contains(QStringLiteral("LFT")))
        return [&p](int i) { return -double(p.latestFinish[size_t(i)]); };
    if (name.contains(QStringLiteral("MTS")))
        return [&p](int i) { return double(p.allSuccessors[size_t(i)]); };
    if (name.contains(QStringLiteral("MSLK")))
        return [&p](int i) {
            // Slack is the latest end less the duration and the earliest start: 20 - 4 - 10 = 6
            // gives priority -6, and an activity without slack gets 0, the highest.
            return -double(p.latestFinish[size_t(i)] - p.duration[size_t(i)] - p.earliestStart[size_t(i)]);
        };
    if (name.contains(QStringLiteral("SPT")))
        return [&p](int i) { return -double(p.duration[size_t(i)]); };
    // Any other name falls back to the order of numbering, lowest first.
    return [](int i) { return -double(i + 1); };
}

// Reads the task from the resources built into the program. A failure to open gives an empty text,
// which initTestCase turns into a failed check.
QString taskText()
{
    QFile file(QStringLiteral(":/scripts/zadacha-rcpsp.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// Gives a pointer into the record, or null when the field is missing. The record has to stay alive
// while the pointer is in use.
const Value* fieldOf(const Value& record, const char* name)
{
    return record.record()->find(QString::fromUtf8(name));
}

// Accepts the null that fieldOf may return, so a missing field shows up as a readable mismatch and
// not as a crash.
QString text(const Value* value)
{
    return value ? Script::ValueOps::toText(*value) : QStringLiteral("<няма>");
}

// Writes the list the way the script prints one, so that both sides can be compared as text. With
// shift 1 the indices 0 and 4 become [1; 5], matching the script's numbering from 1.
QString numbers(const std::vector<int>& list, int shift = 0)
{
    QStringList items;
    for (int x : list)
        items << QString::number(x + shift);
    return QLatin1Char('[') + items.join(QStringLiteral("; ")) + QLatin1Char(']');
}

} // namespace

class TestSchedulingTask : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other functions and skips them if it fails, so they can use
    // m_evaluator without checking it.
    void initTestCase()
    {
        m_text = taskText();
        QVERIFY(!m_text.isEmpty());
        m_evaluator = std::make_unique<Evaluator>(m_text);
    }

    void parsesWithoutDiagnostics()
    {
        const auto program = Script::Parser::parse(m_text, Script::Dialect::scientist());
        QStringList diagnostics;
        for (const Script::Diagnostic& d : program->diagnostics)
            diagnostics << d.toString();
        // Not even a warning is accepted, and приоритет must be the only function the task
        // declares as evolving.
        QCOMPARE(diagnostics, QStringList{});
        QCOMPARE(m_evaluator->problems(), QStringList{});
        QCOMPARE(m_evaluator->header().evolves, QStringList{QStringLiteral("приоритет")});
    }

    void projectsMatchTheReference_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("seed");
        QTest::newRow("training, first") << "обучение" << 1 << 1001;
        QTest::newRow("training, last") << "обучение" << 50 << 1050;
        QTest::newRow("test, seventh") << "тест" << 7 << 2007;
        // A set name other than the two known ones gets seeds from 1000 up, like the training set,
        // so project 3 has seed 1003.
        QTest::newRow("other names train") << "проба" << 3 << 1003;
    }
    void projectsMatchTheReference()
    {
        QFETCH(QString, set);
        QFETCH(int, index);
        QFETCH(int, seed);
        QString error;
        const Value inputs = m_evaluator->inputs(set, &error);
        QCOMPARE(error, QString());
        QCOMPARE(inputs.list()->items.size(), size_t(50));
        // Positions count from 1, as in the seeds: base 1000 or 2000 plus the position.
        const Value& project = inputs.list()->items[size_t(index - 1)];
        const Project expected = generate(seed);
        QCOMPARE(text(fieldOf(project, "капацитет")), numbers(expected.capacity));
        QCOMPARE(text(fieldOf(project, "критичен_път")), QString::number(expected.criticalPath));
        const auto& activities = fieldOf(project, "дейности")->list()->items;
        QCOMPARE(activities.size(), size_t(30));
        for (size_t i = 0; i < activities.size(); ++i) {
            const Value& a = activities[i];
            const QString where = QStringLiteral("дейност %1").arg(i + 1);
            QCOMPARE(text(fieldOf(a, "време")), QString::number(expected.duration[i]));
            QCOMPARE(text(fieldOf(a, "нужда")), numbers(expected.need[i]));
            // Compared as text, so the order counts too: the script has to list predecessors in
            // the order in which they were drawn.
            QCOMPARE(text(fieldOf(a, "предшественици")), numbers(expected.predecessors[i], 1));
            QCOMPARE(text(fieldOf(a, "ранно")), QString::number(expected.earliestStart[i]));
            QCOMPARE(text(fieldOf(a, "късно")), QString::number(expected.latestFinish[i]));
            QCOMPARE(text(fieldOf(a, "резерв")),
                     QString::number(expected.latestFinish[i] - expected.duration[i] - expected.earliestStart[i]));
            QVERIFY2(text(fieldOf(a, "след")) == QString::number(expected.allSuccessors[i]), qPrintable(where));
        }
    }

    // Each ready-made rule scores on a few projects exactly as the reference
    // schedules them; the starting version is the LFT rule.
    void rulesScoreAsTheReference_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QList<int>>("positions");
        QTest::newRow("training") << "обучение" << QList<int>{1, 2, 3, 17};
        QTest::newRow("test") << "тест" << QList<int>{1, 33, 50};
    }
    void rulesScoreAsTheReference()
    {
        QFETCH(QString, set);
        QFETCH(QList<int>, positions);
        // Added to a position it gives the seed, so position 33 of the test set is rebuilt from
        // seed 2033.
        const int base = set == QStringLiteral("тест") ? 2000 : 1000;
        const Value all = m_evaluator->inputs(set, nullptr);
        auto some = Script::makeList(0);
        // Just a few projects are scored, as each of the five rules schedules all of them. Their
        // order here is the order of the scores below.
        for (int position : positions)
            some->items.push_back(all.list()->items[size_t(position - 1)]);

        const auto& rules = m_evaluator->comparisons().list()->items;
        QCOMPARE(rules.size(), size_t(5));
        QStringList means;
        for (const Value& ruleRecord : rules) {
            const QString name = text(fieldOf(ruleRecord, "име"));
            const Value result = m_evaluator->evaluate(text(fieldOf(ruleRecord, "код")), Value(some), {});
            QVERIFY2(text(fieldOf(result, "годен")) == QStringLiteral("ИСТИНА"), qPrintable(text(fieldOf(result, "грешка"))));
            const auto& scores = fieldOf(result, "оценки")->list()->items;
            double sum = 0;
            for (int k = 0; k < positions.size(); ++k) {
                const Project p = generate(base + positions[k]);
                const double expected = score(p, rule(name, p));
                // No schedule can be shorter than the critical path, so a positive value would
                // point to an error in the reference itself.
                QVERIFY(expected <= 0);
                // The script and the reference may order their floating-point operations
                // differently, so a small difference is allowed.
                QVERIFY2(qAbs(scores[size_t(k)].number() - expected) < 1e-9,
                         qPrintable(QStringLiteral("%1, проект %2: %3 вместо %4")
                                        .arg(name)
                                        .arg(positions[k])
                                        .arg(scores[size_t(k)].number())
                                        .arg(expected)));
                sum += expected;
            }
            // The overall score must be the plain mean of the scores per project.
            QVERIFY(qAbs(fieldOf(result, "оценка")->number() - sum / positions.size()) < 1e-9);
            means << text(fieldOf(result, "оценка"));
        }
        const Value starting = m_evaluator->evaluate(m_evaluator->code(), Value(some), {});
        // The starting version is compared with the first rule in the list, so that rule has to
        // stay in first place.
        QCOMPARE(text(fieldOf(starting, "оценка")), means.first());
    }

    // The starting version runs on all 100 projects within the step limit.
    void startingVersionPassesBothSets()
    {
        for (const QString& set : {QStringLiteral("обучение"), QStringLiteral("тест")}) {
            const Value result = m_evaluator->evaluate(m_evaluator->code(), m_evaluator->inputs(set, nullptr), {});
            QVERIFY2(text(fieldOf(result, "годен")) == QStringLiteral("ИСТИНА"), qPrintable(text(fieldOf(result, "грешка"))));
            QCOMPARE(fieldOf(result, "оценки")->list()->items.size(), size_t(50));
        }
    }

    void priorityMustBeANumber()
    {
        const Value all = m_evaluator->inputs(QStringLiteral("тест"), nullptr);
        auto one = Script::makeList(0);
        one->items.push_back(all.list()->items.front());
        // The function itself runs without error; its text result fails only where the surrounding
        // task code uses it as a number. That is why the message must name the skeleton and quote
        // the value.
        const Value result = m_evaluator->evaluate(
            QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  ВЪРНИ „висок“\nКРАЙ"), Value(one), {});
        const QString error = text(fieldOf(result, "грешка"));
        QVERIFY2(error.startsWith(QStringLiteral("в скелета на задачата: ")) && error.contains(QStringLiteral("„висок“")),
                 qPrintable(error));
        // The failing input is reported by its position, counted from 1.
        QCOMPARE(text(fieldOf(result, "вход")), QStringLiteral("1"));
    }

private:
    QString m_text;
    std::unique_ptr<Evaluator> m_evaluator;
};

QTEST_GUILESS_MAIN(TestSchedulingTask)
#include "tst_schedulingtask.moc"
