/*
 * Drives a RunHost directly from test threads and checks that a parallel block gives the same
 * journal keys, random draws and events however many workers run it. Fixture builds a runner, a
 * bundle and the host on one journal path, and runBlock pulls branch indexes from a shared counter
 * and calls the host around each body. Most checks make one pass, then a second with another
 * worker count or over the same journal, and compare the two. Branch bodies write into slots
 * picked by their index, so results line up although branches end in any order. The last test runs
 * a whole script instead, through the kit's Run.
 */
#include "RuntimeTestKit.h"

#include "script/library/Bundle.h"
#include "script/runtime/RunHost.h"
#include "script/runtime/RuntimeMessages.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace RuntimeTestKit;
using Host = Script::MethodRunner::RunHost;

// ПАРАЛЕЛНО blocks as the host sees them. The interpreter's side is driven
// here as it drives a host: a checkpoint, beginBranch, the body, endBranch on
// each worker thread, between beginParallel and endParallel.
class TestRunHostBranches : public QObject
{
    Q_OBJECT

private slots:
    void sameKeysAndDrawsWithAnyWorkerCount();
    void branchesReplayTheirOwnAnswers();
    void branchSequencesAreSeededByBlockAndIndex();
    void progressAndFailedBranchesInTheWorkNode();
    void oneStatusPairForAPauseAcrossBranches();
    void scriptGivesTheSameJournalWithOneOrSixWorkers();
};

namespace {

// Sorted, because with several workers the order of entries in the file depends on which thread
// got there first. What is compared is the set of keys, not the order of writing.
QStringList keysIn(const QString& path)
{
    QStringList keys = journalKeys(path);
    keys.sort();
    return keys;
}

// The runner and bundle a host needs; the runner thread is never started.
struct Fixture {
    // A journal path that already holds a file makes the host take its seed and answers from
    // there, so tests prepare the file, or let an earlier Fixture fill it, before building this
    // one.
    explicit Fixture(const QString& journalPath, std::shared_ptr<Script::Services> services = {},
                     int parallelism = 6)
        : bundle(Script::Bundle::load(Script::ScriptSnapshot{QString(), QStringLiteral("х = 1\n"), {}}))
    {
        Script::RunSetup setup = setupFor(QString(), journalPath);
        setup.parallelism = parallelism;
        runner = std::make_unique<Script::MethodRunner>(std::move(setup), std::move(services));
        // Direct, so an event is in the log before the emit returns, even when a worker thread
        // emits it. With the default connection such events would be queued to the test's thread,
        // which runs no event loop here.
        QObject::connect(runner.get(), &Script::MethodRunner::event, runner.get(),
                         [this](const QVariantMap& e) { log.append(e); }, Qt::DirectConnection);
        host = std::make_unique<Host>(runner.get(), *bundle->program);
    }
    ~Fixture()
    {
        // The host was built with a bare pointer to the runner, so it has to go first.
        host.reset();
        runner.reset();
    }

    // Members are destroyed from the last to the first. The log and the bundle stand before the
    // runner and the host, which use them, and so outlive both.
    EventLog log;
    std::unique_ptr<Script::Bundle> bundle;
    std::unique_ptr<Script::MethodRunner> runner;
    std::unique_ptr<Host> host;
};

// Runs `count` branches of `body` on min(count, workers) threads, as the
// interpreter does; a branch's error text comes back from the body.
void runBlock(Host& host, int count, int workers, const std::function<QString(int)>& body)
{
    // Opened and closed on the calling thread, once per block; the branches in between may be on
    // other threads.
    host.beginParallel(count);
    std::atomic<int> next{0};
    const auto worker = [&] {
        // The atomic post-increment gives each index to exactly one thread. With 6 branches and 1
        // worker the order is 0 to 5; with 6 workers it is whatever the threads make of it. A
        // thread stops at the first index not below count, so the counter ends past count.
        for (int i = next++; i < count; i = next++) {
            host.checkpoint();
            host.beginBranch(i, count);
            const QString error = body(i);
            host.endBranch(i, error);
        }
    };
    const int threads = qMin(count, qMax(1, workers));
    // One thread means the calling thread itself, with branches strictly in index order. That is
    // the sequential pass the parallel ones are compared with.
    if (threads == 1) {
        worker();
    } else {
        std::vector<std::unique_ptr<QThread>> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back(QThread::create(worker));
            pool.back()->start();
        }
        // The worker lambda holds references to the counter, the host and the body, so no thread
        // may outlive this call. The wait also puts every endBranch before endParallel.
        for (auto& thread : pool)
            thread->wait();
    }
    host.endParallel();
}

// Asks with an empty second argument. A call that returns false comes back as an empty Value, so a
// failure shows up in the comparison of answers.
Script::Value ask(Host& host, const QString& prompt)
{
    Script::Value out;
    if (!host.call(QStringLiteral("ПОПИТАЙ"), {Script::Value(prompt), Script::Value(QString())}, &out))
        return {};
    return out;
}

// Writes a journal holding just its first line, for example {"date":"2026-01-05","seed":"12345"}.
// A host opened on it draws from that seed and takes that day as today. The seed is text because a
// JSON number read as a double is exact only up to 2^53.
void writeSeed(const QString& path, quint64 seed)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"date":"2026-01-05","seed":")" + QByteArray::number(seed) + "\"}\n");
}

} // namespace

// Runs the same two blocks with 1 and with 6 workers, each on its own journal with the same seed.
// Two of the three questions are common to all branches, so keys that did not carry block and
// branch would get their occurrence numbers from thread timing.
void TestRunHostBranches::sameKeysAndDrawsWithAnyWorkerCount()
{
    QTemporaryDir dir;
    QList<QStringList> keysOf;
    QList<QList<double>> drawsOf;
    for (const int workers : {1, 6}) {
        const QString path = dir.filePath(QStringLiteral("j%1.jsonl").arg(workers));
        writeSeed(path, 12345);
        Fixture f(path, std::make_shared<FakeServices>(), workers);
        // One slot per draw, at (block * 6 + i) * 3 + d: block 1, branch 2, draw 1 goes to 25. No
        // two branches share a slot, so the threads need no lock.
        QList<double> draws(12 * 3);
        for (int block = 0; block < 2; ++block) {
            runBlock(*f.host, 6, workers, [&](int i) {
                ask(*f.host, QStringLiteral("общ въпрос"));
                ask(*f.host, QStringLiteral("общ въпрос"));
                ask(*f.host, QStringLiteral("въпрос %1").arg(i));
                for (int d = 0; d < 3; ++d)
                    draws[(block * 6 + i) * 3 + d] = f.host->random();
                return QString();
            });
        }
        keysOf.append(keysIn(path));
        drawsOf.append(draws);
    }
    QCOMPARE(keysOf.at(0), keysOf.at(1));
    QCOMPARE(drawsOf.at(0), drawsOf.at(1));
    const QStringList keys = keysOf.at(0);
    QCOMPARE(keys.size(), 2 * 6 * 3);
    for (int block = 0; block < 2; ++block) {
        for (int i = 0; i < 6; ++i) {
            // A key made inside a branch starts with its block and branch, as in "0.3|ПОПИТАЙ:".
            // Blocks are numbered from 0 in the order they are opened.
            const QString prefix = QStringLiteral("%1.%2|ПОПИТАЙ:").arg(block).arg(i);
            int mine = 0;
            for (const QString& key : keys)
                mine += key.startsWith(prefix) ? 1 : 0;
            QCOMPARE(mine, 3);
        }
    }
    // The same question twice in one branch: occurrences 0 and 1.
    QVERIFY(keys.filter(QRegularExpression(QStringLiteral("^0\\.3\\|.*#1$"))).size() == 1);
}

// The four branches ask the very same question, so only the branch part of the key can bring each
// its own answer back. The first Fixture is closed before the second one opens the journal.
void TestRunHostBranches::branchesReplayTheirOwnAnswers()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    QStringList first(4);
    {
        Fixture f(path, std::make_shared<FakeServices>(), 4);
        runBlock(*f.host, 4, 4, [&](int i) {
            first[i] = Script::ValueOps::toText(ask(*f.host, QStringLiteral("същият")));
            return QString();
        });
    }
    auto services = std::make_shared<FakeServices>();
    Fixture f(path, services, 1);
    QVERIFY(f.host->resumed());
    QStringList again(4);
    runBlock(*f.host, 4, 1, [&](int i) {
        // Stored from the back and turned round after the block, so again[i] ends up as the answer
        // of branch i, ready to compare with first[i].
        again[3 - i] = Script::ValueOps::toText(ask(*f.host, QStringLiteral("същият")));
        return QString();
    });
    std::reverse(again.begin(), again.end());
    QCOMPARE(again, first);
    QCOMPARE(services->count(), 0);
}

// Pins the formula that makes a branch's seed from the run's seed. Changing it would give other
// draws to runs resumed from an existing journal.
void TestRunHostBranches::branchSequencesAreSeededByBlockAndIndex()
{
    QTemporaryDir dir;
    const quint64 seed = 0x5DEECE66Dull;
    const QString path = dir.filePath("j.jsonl");
    writeSeed(path, seed);
    Fixture f(path);
    const double topFirst = f.host->random();
    QList<double> blockDraws;
    for (int block = 0; block < 2; ++block) {
        QList<double> draws(3);
        runBlock(*f.host, 3, 3, [&](int i) {
            draws[i] = f.host->random();
            return QString();
        });
        blockDraws += draws;
    }
    const double topSecond = f.host->random();

    // A top-level sequence seeded as a branch is seeded draws what the branch drew.
    const auto firstDrawOf = [&](quint64 s) {
        const QString other = dir.filePath(QStringLiteral("s%1.jsonl").arg(s));
        writeSeed(other, s);
        Fixture g(other);
        return g.host->random();
    };
    for (int block = 0; block < 2; ++block) {
        for (int i = 0; i < 3; ++i) {
            // Block number plus one in the upper 32 bits, branch index plus one in the lower,
            // XORed into the run's seed. Block 0, branch 0 gives 0x5DEECE66D ^ 0x100000001 =
            // 0x4DEECE66C; block 1, branch 2 gives 0x7DEECE66E.
            const quint64 branchSeed = seed ^ ((quint64(block + 1) << 32) + 1 + quint64(i));
            QCOMPARE(blockDraws.at(block * 3 + i), firstDrawOf(branchSeed));
        }
    }
    // The top level goes on as if the blocks had not drawn.
    Fixture plain(path);
    QCOMPARE(plain.host->random(), topFirst);
    QCOMPARE(plain.host->random(), topSecond);
    QCOMPARE(f.host->today(), QDate(2026, 1, 5));
}

// Failed branches are not lost: their texts are gathered on the node and come out in its detail
// event, while progress counts them like the others.
void TestRunHostBranches::progressAndFailedBranchesInTheWorkNode()
{
    Fixture f(QString{});
    f.host->beginWork(QStringLiteral("узел"), QString());
    for (int block = 0; block < 2; ++block) {
        const int count = block == 0 ? 5 : 2;
        runBlock(*f.host, count, 3, [&](int i) {
            return (block == 0 && (i == 1 || i == 3)) || (block == 1 && i == 0)
                       ? QStringLiteral("Ред 7: грешка в клон %1.%2").arg(block).arg(i)
                       : QString();
        });
    }
    f.host->endWork(QStringLiteral("узел"), false);

    const QList<QVariantMap> progress = f.log.ofType("progress");
    QCOMPARE(progress.size(), 7);
    // done goes up by one per ended branch, whichever branch it is, so the events read 1 to 5 even
    // with three workers. The next block starts again from 1 with its own total.
    for (int n = 0; n < 5; ++n) {
        QCOMPARE(progress.at(n).value("node").toString(), QStringLiteral("узел"));
        QCOMPARE(progress.at(n).value("done").toInt(), n + 1);
        QCOMPARE(progress.at(n).value("total").toInt(), 5);
    }
    QCOMPARE(progress.at(5).value("done").toInt(), 1);
    QCOMPARE(progress.at(6).value("total").toInt(), 2);

    const QVariantList sections = f.log.on("detail", "узел").first().value("sections").toList();
    // Both blocks share one section; the list is not started anew for the second block.
    QCOMPARE(sections.size(), 1);
    const QVariantMap failed = sections.first().toMap();
    QCOMPARE(failed.value("h").toString(), Script::Messages::failedBranches);
    QStringList items;
    for (const QVariant& item : failed.value("items").toList()) {
        QCOMPARE(item.toMap().value("tone").toString(), QStringLiteral("cut"));
        items.append(item.toMap().value("t").toString());
    }
    // Branches 1 and 3 may fail in either order, so the items are sorted before the comparison.
    items.sort();
    QCOMPARE(items, QStringList({"Ред 7: грешка в клон 0.1", "Ред 7: грешка в клон 0.3",
                                 "Ред 7: грешка в клон 1.0"}));

    // Outside a work node a block reports nothing.
    const int before = f.log.count();
    runBlock(*f.host, 3, 3, [](int) { return QStringLiteral("грешка"); });
    QCOMPARE(f.log.count(), before);
}

// Two threads wait at the same pause, yet the window must hear of it once: one paused and one
// running, not a pair per thread.
void TestRunHostBranches::oneStatusPairForAPauseAcrossBranches()
{
    Fixture f(QString{});
    f.runner->setPaused(true);
    // Both branches reach the paused checkpoint at the start of their branch.
    std::unique_ptr<QThread> unpause(QThread::create([&] {
        f.log.waitForStatus("paused");
        f.runner->setPaused(false);
    }));
    // Started before the block, because runBlock does not return while its branches are held at
    // the pause.
    unpause->start();
    runBlock(*f.host, 2, 2, [&](int) {
        f.host->checkpoint();
        return QString();
    });
    unpause->wait();
    QStringList states;
    for (const QVariantMap& e : f.log.ofType("status"))
        states.append(e.value("state").toString());
    QCOMPARE(states, QStringList({"paused", "running"}));
}

// In element 5 the division by zero comes after its three searches. So all 36 calls are still
// made, all 12 branches report progress and the run finishes.
void TestRunHostBranches::scriptGivesTheSameJournalWithOneOrSixWorkers()
{
    const QString script = QStringLiteral("СХЕМА\n  АГЕНТ узел „Узел“\nКРАЙ\n"
                                          "РАБОТИ узел „клонове“\n"
                                          "  р = ПАРАЛЕЛНО ЗА ВСЕКИ н В [1; 2; 3; 4; 5; 6; 7; 8; 9; 10; 11; 12]\n"
                                          "    х = ТЪРСИ(„общо“)\n    х = ТЪРСИ(„общо“)\n    х = ТЪРСИ(н)\n"
                                          "    АКО н = 5\n      х = 1 / 0\n    КРАЙ\n"
                                          "    ВЪРНИ СЛУЧАЙНО()\n  КРАЙ\n  ЛОГ р\nКРАЙ\nЛОГ СЛУЧАЙНО()\n");
    QTemporaryDir dir;
    QList<QStringList> keys;
    QList<QStringList> logs;
    for (const int workers : {1, 6}) {
        const QString path = dir.filePath(QStringLiteral("j%1.jsonl").arg(workers));
        writeSeed(path, 777);
        Script::RunSetup setup = setupFor(script, path);
        setup.parallelism = workers;
        auto services = std::make_shared<FakeServices>();
        Run run(std::move(setup), services);
        QVERIFY(run.finish());
        QCOMPARE(run.log.last().value("type").toString(), QStringLiteral("finished"));
        QCOMPARE(services->count(), 12 * 3);
        QCOMPARE(run.log.ofType("progress").size(), 12);
        keys.append(keysIn(path));
        QStringList texts;
        for (const QVariantMap& e : run.log.ofType("log"))
            texts.append(e.value("text").toString());
        logs.append(texts);
    }
    QCOMPARE(keys.at(0), keys.at(1));
    QCOMPARE(logs.at(0), logs.at(1));
    // The first line is the list of branch results, the second a top-level draw. Their equality
    // shows that results keep the order of the elements and that the blocks leave the outer
    // sequence alone.
    QCOMPARE(logs.at(0).size(), 2);

    // Resumed with the other worker count, every branch replays its own calls.
    Script::RunSetup setup = setupFor(script, dir.filePath("j6.jsonl"));
    setup.parallelism = 1;
    auto services = std::make_shared<FakeServices>();
    Run run(std::move(setup), services);
    QVERIFY(run.finish());
    QCOMPARE(services->count(), 0);
    QStringList texts;
    for (const QVariantMap& e : run.log.ofType("log"))
        texts.append(e.value("text").toString());
    QCOMPARE(texts, logs.at(0));
}

// Needs no display, as only a QCoreApplication is made. The moc include must stay below, since the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestRunHostBranches)
#include "tst_runhostbranches.moc"
