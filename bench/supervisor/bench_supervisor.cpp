// Whole built-in runs with sample model replies (QX_FAKE_LLM: 150 ms a call)
// and a literature index on the loopback.
//
// Time: a fresh run of two full cycles from start to "finished", beside the
// ideal of a runner without overhead. The ideal of each phase places the
// phase's tasks, with the model calls each really made, in start order on
// four threads of 150 ms a call (a sequential phase is one task); where the
// tasks are even this is calls × 150 ms ÷ 4. The plain quotient is printed
// too. The same run with the model's waits skipped shows what the rest
// costs: literature requests, durable saves, events.
//
// Memory: one cycle resumed from a memory of 200 hypotheses and 2,000
// matches; the peak resident size above the process's size before the run,
// beside python3 loading the same memory file.
#include "bench/BenchTiming.h"
#include "research/agents/AgentContext.h"
#include "research/records/ContextMemory.h"
#include "research/supervisor/AgentCalls.h"
#include "research/supervisor/Supervisor.h"
#include "services/llm/RunPause.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

constexpr double callMs = 150.0;
constexpr double timeBudget = 1.15;
constexpr double memoryBudgetMb = 50.0;
constexpr int workers = 4;

// Phases whose tasks run on the four-thread pool.
const QSet<QString> parallelNodes = {"tools", "gen", "refl", "rank", "evol"};

thread_local int threadCalls = 0; // sample calls made on this thread

// The real roles, with the sample calls each task made, grouped by the phase
// that was working when it started.
class CountingAgents : public AgentCalls
{
public:
    struct Task {
        int group;
        int calls;
    };

    void phaseStarted()
    {
        QMutexLocker lock(&m_mutex);
        ++m_group;
    }
    QList<QList<int>> groups() const
    {
        QMutexLocker lock(&m_mutex);
        QList<QList<int>> out(m_group + 1);
        for (const Task& task : m_tasks)
            out[task.group].append(task.calls);
        return out;
    }

    // Runs one task of a phase and notes the sample calls it made.
    template <typename Call>
    auto counted(Call call) const
    {
        int index = 0;
        {
            QMutexLocker lock(&m_mutex);
            index = int(m_tasks.size());
            m_tasks.append({m_group, 0});
        }
        const int before = threadCalls;
        auto result = call();
        QMutexLocker lock(&m_mutex);
        m_tasks[index].calls = threadCalls - before;
        return result;
    }

    Agents::Configuration configure(const AgentContext& ctx, int n) const override
    {
        return counted([&] { return AgentCalls::configure(ctx, n); });
    }
    Agents::GenerationResult generate(const AgentContext& ctx, const Direction& d,
                                      const Agents::Literature& found, int count,
                                      const Agents::GenerationRun& run) const override
    {
        return counted([&] { return AgentCalls::generate(ctx, d, found, count, run); });
    }
    Agents::ReviewResult reflect(const AgentContext& ctx, const Hypothesis& h) const override
    {
        return counted([&] { return AgentCalls::reflect(ctx, h); });
    }
    Agents::ProximityResult proximity(const AgentContext& ctx, const QList<Hypothesis>& hyps) const override
    {
        return counted([&] { return AgentCalls::proximity(ctx, hyps); });
    }
    Agents::MatchResult compare(const AgentContext& ctx, const Hypothesis& a, const Hypothesis& b,
                                bool debate) const override
    {
        return counted([&] { return AgentCalls::compare(ctx, a, b, debate); });
    }
    Agents::EvolutionResult evolve(const AgentContext& ctx, const Hypothesis& parent,
                                   const QList<Hypothesis>& ranked, int seed) const override
    {
        return counted([&] { return AgentCalls::evolve(ctx, parent, ranked, seed); });
    }
    Agents::MetaResult metaReview(const AgentContext& ctx, const QStringList& notes) const override
    {
        return counted([&] { return AgentCalls::metaReview(ctx, notes); });
    }
    Agents::OverviewResult overview(const AgentContext& ctx, const QList<Hypothesis>& top) const override
    {
        return counted([&] { return AgentCalls::overview(ctx, top); });
    }

private:
    mutable QMutex m_mutex;
    mutable QList<Task> m_tasks;
    int m_group = 0;
};

// The makespan of tasks taken in order by the first free of four workers.
double scheduledMs(const QList<int>& calls)
{
    QList<double> free(workers, 0.0);
    for (int c : calls) {
        auto first = std::min_element(free.begin(), free.end());
        *first += c * callMs;
    }
    return *std::max_element(free.cbegin(), free.cend());
}

struct Figures {
    double wallMs = 0;
    double idealMs = 0;
    double plainIdealMs = 0; // calls × 150 ms, ÷ 4 on the parallel phases
    qint64 calls = 0;
    QHash<QString, qint64> callsByNode;
};

QByteArray indexPage()
{
    QByteArray results;
    for (int i = 0; i < 5; ++i) {
        results += (i ? "," : "") + QByteArray(R"({"id": "https://openalex.org/W)")
            + QByteArray::number(100 + i) + R"(", "display_name": "Urban park noise barrier study )"
            + QByteArray::number(i) + R"(", "publication_year": 2021, "cited_by_count": 4})";
    }
    return R"({"meta": {"count": 5}, "results": [)" + results + "]}";
}

Supervisor::Setup setupFor(const QString& home, const QString& name, int cycles)
{
    Supervisor::Setup setup;
    setup.llmConfig = LlmConfig{QStringLiteral("claude"), QStringLiteral("bench"), QString()};
    setup.params = {{"cycles", cycles}, {"hyps", 4}, {"k", 2},
                    {"b", 2},           {"d", 2},    {"stop", QStringLiteral("Цикли")}};
    setup.goal = QStringLiteral("Да се намали шумът от трафика в градските паркове");
    setup.memoryPath = home + QStringLiteral("/memory/%1.json").arg(name);
    setup.outputDir = home + QStringLiteral("/output/%1").arg(name);
    return setup;
}

Figures runOnce(const QString& home, int round)
{
    auto agents = std::make_unique<CountingAgents>();
    CountingAgents* counting = agents.get();
    Figures figures;
    QMutex mutex;
    QString node; // the node whose work is under way
    qint64 lastCalls = 0;
    Supervisor supervisor(setupFor(home, QStringLiteral("bench%1").arg(round), 2), std::move(agents));
    QObject::connect(&supervisor, &Supervisor::event, [&](const QVariantMap& e) {
        QMutexLocker lock(&mutex);
        const QString type = e.value("type").toString();
        if (type == u"step" && e.value("working").toBool()) {
            node = e.value("node").toString();
            counting->phaseStarted();
        }
        if (type == u"usage") {
            const qint64 calls = e.value("calls").toLongLong();
            figures.callsByNode[node] += calls - lastCalls;
            lastCalls = calls;
        }
        if (type == u"finished")
            figures.calls = e.value("calls").toLongLong();
    });
    QElapsedTimer timer;
    timer.start();
    supervisor.start();
    supervisor.wait();
    figures.wallMs = timer.nsecsElapsed() / 1e6;
    for (auto it = figures.callsByNode.cbegin(); it != figures.callsByNode.cend(); ++it)
        figures.plainIdealMs += it.value() * callMs / (parallelNodes.contains(it.key()) ? 4.0 : 1.0);
    for (const QList<int>& group : counting->groups())
        figures.idealMs += scheduledMs(group);
    return figures;
}

qint64 statusKb(const char* field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// A memory after many cycles: 200 hypotheses, every one played, 2,000 matches.
ContextMemory largeMemory()
{
    ContextMemory memory;
    memory.goal = QStringLiteral("Да се намали шумът от трафика в градските паркове");
    Direction direction;
    direction.title = QStringLiteral("Растителни бариери");
    direction.query = QStringLiteral("vegetation noise barrier");
    memory.directions = {direction};
    for (int i = 1; i <= 200; ++i) {
        Hypothesis h;
        h.id = QStringLiteral("H%1").arg(i);
        h.title = QStringLiteral("Хипотеза %1 за растителните бариери край пътя").arg(i);
        h.statement = QString(600, u'т');
        h.rationale = QString(400, u'о');
        h.test = QString(300, u'п');
        h.assumptions = {QString(120, u'а'), QString(120, u'б'), QString(120, u'в')};
        h.direction = direction.title;
        h.origin = QStringLiteral("generation");
        h.status = QStringLiteral("reviewed");
        h.verdict = QStringLiteral("accept");
        h.review = QString(300, u'р');
        h.elo = 1000 + i;
        h.matches = 20;
        memory.hyps.append(h);
    }
    for (int i = 0; i < 2000; ++i) {
        Match match;
        match.a = QStringLiteral("H%1").arg(1 + i % 200);
        match.b = QStringLiteral("H%1").arg(1 + (i * 7 + 3) % 200);
        match.winner = match.a;
        match.rationale = QString(200, u'д');
        match.cycle = 1 + i / 200;
        memory.matches.append(match);
    }
    memory.cycle = 10;
    memory.nextId = 201;
    return memory;
}

// The peak resident size above the size before a resumed cycle, in MB.
double memoryAboveBaselineMb(const QString& home, QString* memoryFile)
{
    Supervisor::Setup setup = setupFor(home, QStringLiteral("large"), 11);
    largeMemory().save(setup.memoryPath);
    *memoryFile = setup.memoryPath;
    RunPause::setHook([](int) { ++threadCalls; });
    const qint64 baseline = statusKb("VmRSS:");
    {
        Supervisor supervisor(setup);
        QObject::connect(&supervisor, &Supervisor::event, [](const QVariantMap&) {});
        supervisor.start();
        supervisor.wait();
    }
    RunPause::setHook({});
    return (statusKb("VmHWM:") - baseline) / 1024.0;
}

// python3's peak with the same memory file parsed as JSON, above its peak
// without it, in MB; -1 without python3.
double pythonMb(const QString& memoryFile)
{
    const auto peakKb = [](const QString& load) {
        QProcess python;
        python.start(
            QStringLiteral("python3"),
            {QStringLiteral("-c"),
             // VmHWM, not ru_maxrss: the latter keeps the forking parent's peak across exec.
             QStringLiteral(
                 "import json, sys\n"
                 "data = json.load(open(sys.argv[1], encoding='utf-8')) if sys.argv[1] else None\n"
                 "print([l.split()[1] for l in open('/proc/self/status') if l.startswith('VmHWM:')][0])"),
             load});
        if (!python.waitForFinished(60000) || python.exitCode() != 0)
            return -1.0;
        return python.readAllStandardOutput().trimmed().toDouble();
    };
    const double with = peakKb(memoryFile), without = peakKb(QString());
    return with < 0 || without < 0 ? -1 : (with - without) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TempHome home;
    LoopbackServer index;
    index.setHandler([page = indexPage()](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.body = page;
        return reply;
    });
    home.setEnv("QX_FAKE_LLM", "1");
    home.setEnv("QX_BASE_OPENALEX", index.baseUrl().toUtf8());

    // Memory first, while the process is still small.
    QString memoryFile;
    const double aboveMb = memoryAboveBaselineMb(home.path(), &memoryFile);
    const double pythonAnchorMb = pythonMb(memoryFile);

    // Without the model's time; the hook skips only the sample waits.
    RunPause::setHook([](int) { ++threadCalls; });
    QList<double> rest;
    for (int round = 0; round < 3; ++round)
        rest.append(runOnce(home.path(), 10 + round).wallMs);
    std::sort(rest.begin(), rest.end());
    RunPause::setHook([](int ms) {
        ++threadCalls;
        QThread::msleep(ulong(ms));
    });

    QList<Figures> runs;
    for (int round = 0; round < 3; ++round)
        runs.append(runOnce(home.path(), round));
    RunPause::setHook({});
    std::sort(runs.begin(), runs.end(),
              [](const Figures& a, const Figures& b) { return a.wallMs / a.idealMs < b.wallMs / b.idealMs; });
    const Figures& median = runs.at(1);

    std::printf(
        "Fresh built-in run, 2 full cycles, QX_FAKE_LLM (%.0f ms a call), median of 3; load average %s\n",
        callMs, qPrintable(BenchTiming::loadAverage()));
    QStringList nodes = median.callsByNode.keys();
    nodes.sort();
    for (const QString& node : nodes) {
        if (median.callsByNode.value(node) > 0) {
            std::printf("  %-10s %4lld calls  %s\n", qPrintable(node), median.callsByNode.value(node),
                        parallelNodes.contains(node) ? "parallel" : "sequential");
        }
    }
    const double ratio = median.wallMs / median.idealMs;
    std::printf("  supervisor: %8.1f ms for %lld calls\n", median.wallMs, median.calls);
    std::printf("  ideal:      %8.1f ms (the tasks' calls on 4 threads)\n", median.idealMs);
    std::printf(
        "  plain:      %8.1f ms (calls × 150 ms ÷ 4 on the parallel phases; uneven tasks cannot reach it)\n",
        median.plainIdealMs);
    std::printf("  the run without the model's time: %.1f ms\n", rest.at(1));
    std::printf("  ratio:      %8.3f (budget %.2f) %s\n", ratio, timeBudget,
                ratio <= timeBudget ? "ok" : "OVER BUDGET");

    std::printf("Resumed cycle over 200 hypotheses and 2,000 matches (memory file %.1f MB)\n",
                QFileInfo(memoryFile).size() / 1048576.0);
    std::printf("  peak above the baseline: %6.1f MB (budget %.0f MB) %s\n", aboveMb, memoryBudgetMb,
                aboveMb <= memoryBudgetMb ? "ok" : "OVER BUDGET");
    if (pythonAnchorMb >= 0)
        std::printf("  python3 holding the file as JSON: %6.1f MB\n", pythonAnchorMb);
    return ratio <= timeBudget && aboveMb <= memoryBudgetMb ? 0 : 1;
}
