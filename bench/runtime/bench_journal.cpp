// The run journal's costs as a resumed run meets them:
// - loading a journal of 100,000 results alone (every line checked, none
//   decoded);
// - loading it and replaying every one of them (digest of the arguments,
//   lookup, decode), against a 1 s budget;
// - the journal's share of one live call (digest, missed lookup, record with
//   its line appended to the file), against a 100 µs budget;
// each beside python3 doing the same work on the same file in the same run.
#include "bench/BenchTiming.h"
#include "script/runtime/Journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <functional>

namespace {

constexpr int Entries = 100000;
constexpr int LiveCalls = 10000;

std::vector<Script::Value> argumentsOf(int i)
{
    return {Script::Value(QStringLiteral("Кои трудове описват ефекта номер %1 върху почвата?").arg(i)),
            Script::Value(double(i))};
}

// A result of the size a literature search or a short model reply has.
Script::Value resultOf(int i)
{
    auto record = Script::makeRecord(0);
    record->set(QStringLiteral("общо"), Script::Value(double(i % 97)));
    auto works = Script::makeList(0);
    for (int w = 0; w < 3; ++w)
        works->items.emplace_back(QStringLiteral("W%1-%2: заглавие на труда с малко думи").arg(i).arg(w));
    record->set(QStringLiteral("трудове"), Script::Value(works));
    return Script::Value(record);
}

QString keyOf(int i)
{
    return QStringLiteral("ТЪРСИ:") + QString::fromLatin1(Script::Journal::hash(argumentsOf(i), QString()))
        + QStringLiteral("#0");
}

// python3: the same load and replay (parse every line, then look up and parse
// every result), and the same appends (digest, dump, open, write, close).
double pythonMs(const QString& mode, const QString& path, int count)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral(R"(
import hashlib, json, sys, time
mode, path, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
start = time.perf_counter()
if mode in ('load', 'replay'):
    entries = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            o = json.loads(line)
            if 'k' in o:
                entries[o['k']] = json.dumps(o['r'])
    count = count if mode == 'replay' else 0
    for i in range(count):
        args = json.dumps(['Кои трудове описват ефекта номер %d върху почвата?' % i, i], ensure_ascii=False, separators=(',', ':'))
        key = 'ТЪРСИ:' + hashlib.sha1(args.encode()).hexdigest() + '#0'
        json.loads(entries[key])
else:
    for i in range(count):
        args = json.dumps(['въпрос %d' % i, i], ensure_ascii=False, separators=(',', ':'))
        key = 'ТЪРСИ:' + hashlib.sha1(args.encode()).hexdigest() + '#0'
        line = json.dumps({'k': key, 'r': {'$r': [['общо', i], ['трудове', ['W%d' % i]]]}}, ensure_ascii=False, separators=(',', ':')) + '\n'
        with open(path, 'a', encoding='utf-8') as f:
            f.write(line)
print((time.perf_counter() - start) * 1000)
)"),
                  mode, path, QString::number(count)});
    if (!python.waitForFinished(300000) || python.exitCode() != 0)
        return -1;
    return python.readAllStandardOutput().trimmed().toDouble();
}

// Fastest processor time of the calling thread over `runs` calls of `work`,
// in milliseconds: on a machine shared with other work the wall time mostly
// measures the others, the thread's own time much less so.
double fastestCpuMs(int runs, const std::function<void()>& work)
{
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        timespec start{};
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        const double ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
        if (best < 0 || ms < best)
            best = ms;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("replay.jsonl"));
    {
        Script::Journal journal(path);
        for (int i = 0; i < Entries; ++i)
            journal.record(keyOf(i), resultOf(i));
    }

    int loaded = 0;
    const double loadMs = BenchTiming::fastestMs(5, [&] { loaded = Script::Journal(path).size(); });
    const double loadCpuMs = fastestCpuMs(5, [&] { loaded = Script::Journal(path).size(); });
    const double pythonLoadMs = pythonMs(QStringLiteral("load"), path, Entries);

    int replayed = 0;
    const double replayMs = BenchTiming::fastestMs(3, [&] {
        Script::Journal journal(path);
        replayed = 0;
        for (int i = 0; i < Entries; ++i) {
            Script::Value out;
            replayed += journal.find(keyOf(i), &out) && out.isRecord() ? 1 : 0;
        }
    });
    const double replayCpuMs = fastestCpuMs(3, [&] {
        Script::Journal journal(path);
        for (int i = 0; i < Entries; ++i) {
            Script::Value out;
            journal.find(keyOf(i), &out);
        }
    });
    const double pythonReplayMs = pythonMs(QStringLiteral("replay"), path, Entries);

    int round = 0;
    const double liveMs = BenchTiming::fastestMs(3, [&] {
        const QString livePath = dir.filePath(QStringLiteral("live%1.jsonl").arg(round++));
        Script::Journal journal(livePath);
        for (int i = 0; i < LiveCalls; ++i) {
            const QString key = keyOf(i);
            Script::Value out;
            if (!journal.find(key, &out))
                journal.record(key, resultOf(i));
        }
    });
    const double pythonLiveMs =
        pythonMs(QStringLiteral("live"), dir.filePath(QStringLiteral("python.jsonl")), LiveCalls);

    std::printf("journal load of %d entries (%d kept): %.0f ms (%.0f ms of processor time); python3 parsing "
                "every line: %.0f ms\n",
                Entries, loaded, loadMs, loadCpuMs, pythonLoadMs);
    std::printf("journal load + replay of %d entries (%d found): %.0f ms (%.0f ms of processor time; budget "
                "1000 ms); python3 same work: %.0f ms\n",
                Entries, replayed, replayMs, replayCpuMs, pythonReplayMs);
    std::printf("journal share of one live call: %.1f us (budget 100 us); python3 digest + append: %.1f us\n",
                liveMs * 1000.0 / LiveCalls, pythonLiveMs * 1000.0 / LiveCalls);
    return replayed == Entries && loaded == Entries ? 0 : 1;
}
