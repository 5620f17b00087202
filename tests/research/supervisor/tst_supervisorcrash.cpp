#include "SupervisorTestKit.h"

#include "services/llm/RunPause.h"
#include "support/LoopbackServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSet>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <QMutex>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>

// The research memory survives a run killed at any moment: the file left
// behind always loads, holds at least every cycle the run reported, and the
// next run resumes from it.
class TestSupervisorCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedRunsLeaveAMemoryThatResumes();
    void killedSampleModelRunsLeaveAWholeMemory();
    void resumedRunAsksNothingItKept_data();
    void resumedRunAsksNothingItKept();
};

namespace {

const char* childVariable = "VELMORA_SUPERVISOR_CRASH_CHILD";
const char* sampleChildVariable = "VELMORA_SUPERVISOR_SAMPLE_CRASH_CHILD";
const char* resumeChildVariable = "VELMORA_SUPERVISOR_RESUME_CHILD";
// "<role> <cycle> <n>": the n-th call of the role in that cycle (from 1)
// and every later one are held for a kill, or with "stop" appended end the
// run as a stop request would.
const char* holdVariable = "VELMORA_SUPERVISOR_HOLD";

// The arguments that run only the current test function in a child.
QStringList childArguments()
{
    QStringList arguments{QString::fromLatin1(QTest::currentTestFunction())};
    const QString testName = QFileInfo(QStringLiteral(__FILE__)).completeBaseName();
    if (QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() != testName)
        arguments.prepend(testName);
    return arguments;
}

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
}

// How far a memory has come: cycle, hypotheses, matches.
QList<int> progressOf(const ContextMemory& memory)
{
    return {memory.cycle, int(memory.hyps.size()), int(memory.matches.size())};
}

// The child of the sample-model test: a whole run with the real roles and
// the sample model, without its waits. After every save it prints the hash
// and progress of the file as saved: "saved <sha1> <cycle> <hyps> <matches>".
void runSampleChild(const QString& memoryPath)
{
    LoopbackServer index;
    index.setHandler([](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply;
        const QString query = request.queryValue("search");
        QByteArray results;
        for (int i = 0; i < 3 && !query.isEmpty(); ++i) {
            results += (i ? "," : "") + QByteArray(R"({"id": "https://openalex.org/W)") + QByteArray::number(i)
                + R"(", "display_name": ")" + query.toUtf8() + R"( study", "publication_year": 2021})";
        }
        reply.body = R"({"meta": {"count": 3}, "results": [)" + results + "]}";
        return reply;
    });
    qputenv("QX_BASE_OPENALEX", index.baseUrl().toUtf8());
    qputenv("QX_FAKE_LLM", "1");
    RunPause::setHook([](int) {});

    Supervisor::Setup setup;
    setup.llmConfig = LlmConfig{QStringLiteral("kimi"), QStringLiteral("kimi-test"), QString()};
    setup.params = {{"cycles", 1000000}, {"stop", QStringLiteral("Цикли")}, {"hyps", 2}, {"k", 1},
                    {"b", 1},           {"d", 1},                            {"topN", 2}};
    setup.goal = QStringLiteral("Цел за срив");
    setup.memoryPath = memoryPath;
    setup.outputDir = QFileInfo(memoryPath).path() + "/output";
    Supervisor supervisor(setup);
    QObject::connect(&supervisor, &Supervisor::event, [&memoryPath](const QVariantMap& e) {
        const QString type = e.value("type").toString();
        if (type == u"answer" && e.value("node").toString() == u"memory") {
            const QString text = e.value("text").toString();
            std::printf("resumed %s\n", qPrintable(text.section(u' ', -1).chopped(1)));
        } else if (type == u"usage") {
            ContextMemory memory;
            if (memory.load(memoryPath)) {
                const QList<int> p = progressOf(memory);
                std::printf("saved %s %d %d %d\n", fileHash(memoryPath).constData(), p[0], p[1], p[2]);
            }
        }
        std::fflush(stdout);
    });
    supervisor.start();
    supervisor.wait();
}

// The child: a run that never ends by itself, with a memory that grows by
// some fifty kilobytes a cycle and is saved after every phase, so that kills
// land inside writes. It prints
// "resumed N" and "cycle N" lines as it goes.
void runChild(const QString& memoryPath)
{
    Supervisor::Setup setup;
    setup.params = {{"cycles", 1000000}, {"stop", QStringLiteral("Цикли")}};
    setup.goal = QStringLiteral("Цел за срив");
    setup.memoryPath = memoryPath;
    setup.outputDir = QFileInfo(memoryPath).path() + "/output";
    auto agents = std::make_unique<SupervisorTestKit::ScriptedAgents>();
    agents->onLiterature = [](const AgentContext& ctx, const Direction& d) {
        Agents::Literature found;
        found.queries = {d.query};
        const QString cycle = QString::number(ctx.memory->cycle);
        for (int i = 0; i < 40; ++i) {
            Work work = SupervisorTestKit::work(QStringLiteral("W%1-%2-%3").arg(cycle, d.query).arg(i));
            work.abstract = QString(400, u'а');
            found.works.append(work);
        }
        return found;
    };
    Supervisor supervisor(setup, std::move(agents));
    QObject::connect(&supervisor, &Supervisor::event, [](const QVariantMap& e) {
        const QString node = e.value("node").toString();
        if (e.value("type") == QStringLiteral("answer") && node == u"memory") {
            const QString text = e.value("text").toString();
            std::printf("resumed %s\n", qPrintable(text.section(u' ', -1).chopped(1)));
        } else if (e.value("type") == QStringLiteral("step") && node == u"memory") {
            std::printf("cycle %d\n", e.value("cycle").toInt());
        }
        std::fflush(stdout);
    });
    supervisor.start();
    supervisor.wait();
}

// The child of the resume test: three cycles of scripted roles whose every
// answer depends on what the memory holds when asked, printed as
// "answered <call>" once it is given, so that the same call asked again, or
// asked of another state, shows. The hold of holdVariable stops it halfway.
void runResumeChild(const QString& memoryPath)
{
    Supervisor::Setup setup;
    // Without rating changes the order of the verdicts' arrival decides
    // nothing: two runs of it ask the same calls.
    setup.params = {{"cycles", 3}, {"stop", QStringLiteral("Цикли")}, {"kf", 0}};
    setup.goal = QStringLiteral("Цел за продължаване");
    setup.memoryPath = memoryPath;
    setup.outputDir = QFileInfo(memoryPath).path() + "/output";

    const QStringList hold = qEnvironmentVariable(holdVariable).split(u' ', Qt::SkipEmptyParts);
    static QMutex printing;
    const auto print = [](const QString& line) {
        QMutexLocker lock(&printing);
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    std::atomic<Supervisor*> running{nullptr};
    auto starts = std::make_shared<QHash<QString, int>>();
    // Counts the call's start; holds it, or ends the run, when the hold names it.
    const auto gate = [=, &running](const AgentContext& ctx, const QString& role) {
        int n = 0;
        {
            QMutexLocker lock(&printing);
            n = ++(*starts)[role + QString::number(ctx.memory->cycle)];
        }
        if (hold.size() < 3 || hold.at(0) != role || hold.at(1).toInt() != ctx.memory->cycle
            || n < hold.at(2).toInt())
            return;
        if (hold.value(3) == u"stop") {
            running.load()->requestStop();
            throw Cancelled();
        }
        print(QStringLiteral("held"));
        QThread::sleep(3600); // until killed
    };
    const auto answered = [=](const QString& call) { print(QStringLiteral("answered ") + call); };

    auto agents = std::make_unique<SupervisorTestKit::ScriptedAgents>();
    agents->onGenerate = [=](const AgentContext& ctx, const Direction& d, const Agents::Literature&, int,
                             const Agents::GenerationRun&) {
        gate(ctx, QStringLiteral("generate"));
        Agents::GenerationResult result;
        // The real prompt holds the goal block with the meta-review's feedback.
        const QString title = QStringLiteral("Хипотеза за %1 след „%2“").arg(d.title, ctx.memory->metaFeedback);
        result.hypotheses = {SupervisorTestKit::generated(title, d.title)};
        answered(QStringLiteral("generate ") + title);
        return result;
    };
    agents->onReflect = [=](const AgentContext& ctx, const Hypothesis& h) {
        gate(ctx, QStringLiteral("reflect"));
        Agents::ReviewResult review;
        review.verdict = QStringLiteral("accept");
        review.score = 6 + h.title.size() % 4;
        review.summary = QStringLiteral("проверима");
        review.weaknesses = {QStringLiteral("слабост на ") + h.title};
        answered(QStringLiteral("reflect ") + h.title);
        return review;
    };
    agents->onProximity = [=](const AgentContext& ctx, const QList<Hypothesis>& hyps) {
        gate(ctx, QStringLiteral("proximity"));
        Agents::ProximityResult result;
        if (hyps.size() >= 2)
            result.pairs = {{hyps.at(0).id, hyps.at(1).id}};
        answered(QStringLiteral("proximity %1 %2").arg(ctx.memory->cycle).arg(hyps.size()));
        return result;
    };
    agents->onCompare = [=](const AgentContext& ctx, const Hypothesis& a, const Hypothesis& b, bool debate) {
        gate(ctx, QStringLiteral("compare"));
        Agents::MatchResult verdict;
        verdict.winner = a.title < b.title ? a.id : b.id;
        verdict.rationale = QStringLiteral("по-ясна");
        if (debate)
            verdict.turns = {QStringLiteral("A: за"), QStringLiteral("B: против")};
        answered(QStringLiteral("compare %1 | %2 | %3 %4").arg(a.title, b.title).arg(a.matches).arg(b.matches));
        return verdict;
    };
    agents->onEvolve = [=](const AgentContext& ctx, const Hypothesis& parent, const QList<Hypothesis>&, int seed) {
        gate(ctx, QStringLiteral("evolve"));
        Agents::EvolutionResult result;
        Hypothesis variant = SupervisorTestKit::generated(QStringLiteral("Вариант %1 на %2").arg(seed).arg(parent.title),
                                                          parent.direction);
        variant.origin = QStringLiteral("evolution:grounding");
        variant.parents = {parent.id};
        result.variants = {variant};
        answered(QStringLiteral("evolve ") + variant.title);
        return result;
    };
    agents->onMetaReview = [=](const AgentContext& ctx, const QStringList& notes) {
        gate(ctx, QStringLiteral("meta"));
        Agents::MetaResult result;
        result.feedback = QStringLiteral("съвет след цикъл %1 от %2 бележки").arg(ctx.memory->cycle).arg(notes.size());
        answered(QStringLiteral("meta ") + result.feedback);
        return result;
    };
    Supervisor supervisor(setup, std::move(agents));
    running = &supervisor;
    QObject::connect(&supervisor, &Supervisor::event, [&](const QVariantMap& e) {
        if (e.value("type") == QStringLiteral("finished"))
            print(QStringLiteral("finished"));
    });
    supervisor.start();
    supervisor.wait();
}

} // namespace

void TestSupervisorCrash::killedRunsLeaveAMemoryThatResumes()
{
    // The same test, started again with the variable set, is the child.
    const QByteArray childPath = qgetenv(childVariable);
    if (!childPath.isEmpty()) {
        runChild(QString::fromLocal8Bit(childPath));
        return;
    }
    // The child runs only this function, of this test: an executable that
    // holds several tests takes the test's name first.
    const QStringList arguments = childArguments();

    TempHome home;
    const QString memoryPath = home.filePath("memory/crash.json");
    QRandomGenerator random(20240518);
    int saved = 0; // the cycle the last killed run left in the file
    for (int round = 0; round < 8; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(childVariable, memoryPath);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(child.waitForStarted());

        // Kill after a random number of reported cycles, then a random bit more.
        const int cyclesToSee = 1 + int(random.bounded(3));
        int seen = 0, reported = saved;
        QString resumed;
        while (seen < cyclesToSee) {
            QVERIFY2(child.waitForReadyRead(20000), "the child stopped reporting");
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                if (line.startsWith("resumed "))
                    resumed = line.mid(8);
                if (line.startsWith("cycle ")) {
                    reported = line.mid(6).toInt();
                    ++seen;
                }
            }
        }
        QThread::usleep(random.bounded(40000));
        child.kill(); // SIGKILL: no destructor, no flush
        QVERIFY(child.waitForFinished());

        if (round > 0)
            QCOMPARE(resumed, QString::number(saved));
        ContextMemory memory;
        QVERIFY2(memory.load(memoryPath), "the memory file is torn");
        QCOMPARE(memory.directions.size(), 2);
        QVERIFY2(memory.cycle >= reported, qPrintable(QStringLiteral("%1 < %2").arg(memory.cycle).arg(reported)));
        saved = memory.cycle;
    }
    // Nothing of the memory was ever set aside as damaged.
    QCOMPARE(QDir(home.filePath("memory")).entryList({"*.bad-*"}, QDir::Files), QStringList());
}

void TestSupervisorCrash::killedSampleModelRunsLeaveAWholeMemory()
{
    const QByteArray childPath = qgetenv(sampleChildVariable);
    if (!childPath.isEmpty()) {
        runSampleChild(QString::fromLocal8Bit(childPath));
        return;
    }
    const QStringList arguments = childArguments();
    TempHome home;
    const QString memoryPath = home.filePath("memory/sample.json");
    QRandomGenerator random(20261217);
    QByteArray before; // the file's hash when the child started
    bool resumable = false; // the file holds directions to go on from
    int savedCycle = 0;
    for (int round = 0; round < 20; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(sampleChildVariable, memoryPath);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(child.waitForStarted());

        // Kill after a random number of saves, then a random bit more.
        const int savesToSee = 1 + int(random.bounded(12));
        QSet<QByteArray> versions{before};
        QList<int> lastSaved{0, 0, 0};
        QString resumed;
        int seen = 0;
        const auto readLines = [&] {
            while (child.canReadLine()) {
                const QStringList words = QString::fromUtf8(child.readLine()).trimmed().split(u' ');
                if (words.first() == u"resumed")
                    resumed = words.value(1);
                if (words.first() == u"saved" && words.size() == 5) {
                    versions.insert(words.at(1).toLatin1());
                    lastSaved = {words.at(2).toInt(), words.at(3).toInt(), words.at(4).toInt()};
                    ++seen;
                }
            }
        };
        while (seen < savesToSee) {
            QVERIFY2(child.waitForReadyRead(20000), "the child stopped reporting");
            readLines();
        }
        QThread::usleep(random.bounded(20000));
        child.kill(); // SIGKILL: no destructor, no flush
        QVERIFY(child.waitForFinished());
        readLines();

        QCOMPARE(resumed, resumable ? QString::number(savedCycle) : QString());
        // Never torn: the previous version, one the child saved, or one it
        // saved after its last report, which is at least as far on.
        ContextMemory memory;
        QVERIFY2(memory.load(memoryPath), "the memory file is torn");
        const QByteArray hash = fileHash(memoryPath);
        if (!versions.contains(hash)) {
            const QList<int> now = progressOf(memory);
            for (int i = 0; i < 3; ++i)
                QVERIFY2(now[i] >= lastSaved[i], qPrintable(QStringLiteral("round %1").arg(round)));
        }
        // Ids are never given twice, and the next one is still free.
        QSet<QString> ids;
        for (const Hypothesis& h : std::as_const(memory.hyps)) {
            QVERIFY(!ids.contains(h.id));
            ids.insert(h.id);
            QVERIFY(h.id.mid(1).toInt() < memory.nextId);
        }
        before = hash;
        resumable = !memory.directions.isEmpty();
        savedCycle = memory.cycle;
    }
    QCOMPARE(QDir(home.filePath("memory")).entryList({"*.bad-*"}, QDir::Files), QStringList());
}

void TestSupervisorCrash::resumedRunAsksNothingItKept_data()
{
    // Where the first run ends: killed (SIGKILL) while the call is held, or
    // stopped, which saves on its way out. Each a phase of a cycle whose
    // earlier phases have answered.
    QTest::addColumn<QString>("hold");
    QTest::newRow("killed in the generation of cycle 2") << "generate 2 1";
    QTest::newRow("stopped in the generation of cycle 2") << "generate 2 1 stop";
    QTest::newRow("killed in the second review of cycle 1") << "reflect 1 3";
    QTest::newRow("killed in the tournament of cycle 2") << "compare 2 1";
    QTest::newRow("stopped in the evolution of cycle 1") << "evolve 1 1 stop";
    QTest::newRow("stopped in the meta-review of cycle 1") << "meta 1 1 stop";
    QTest::newRow("killed in the meta-review of cycle 3") << "meta 3 1";
}

void TestSupervisorCrash::resumedRunAsksNothingItKept()
{
    QFETCH(QString, hold);
    const QByteArray childPath = qgetenv(resumeChildVariable);
    if (!childPath.isEmpty()) {
        runResumeChild(QString::fromLocal8Bit(childPath));
        return;
    }
    QStringList arguments = childArguments();
    arguments.last() += u':' + QString::fromLatin1(QTest::currentDataTag());

    // One run of the child: the calls it answered, and whether it finished.
    const auto runChild = [&](const QString& memoryPath, const QString& holdAt, QStringList* calls) -> bool {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(resumeChildVariable, memoryPath);
        env.insert(holdVariable, holdAt);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        if (!child.waitForStarted())
            return false;
        bool finished = false;
        const auto readLines = [&] {
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                if (line.startsWith(u"answered "))
                    calls->append(line.mid(9));
                else if (line == u"finished")
                    finished = true;
                else if (line == u"held")
                    child.kill(); // SIGKILL: no destructor, no save
            }
        };
        while (child.state() == QProcess::Running && child.waitForReadyRead(30000))
            readLines();
        child.waitForFinished(30000);
        readLines();
        return finished;
    };

    TempHome home;
    QStringList uninterrupted;
    QVERIFY(runChild(home.filePath("memory/whole.json"), QString(), &uninterrupted));

    QStringList beforeStop, afterResume;
    const QString memoryPath = home.filePath("memory/resumed.json");
    QVERIFY(!runChild(memoryPath, hold, &beforeStop));
    ContextMemory stopped;
    QVERIFY(stopped.load(memoryPath));
    QVERIFY2(stopped.progress.open, "the run was stopped inside a cycle");
    QVERIFY(runChild(memoryPath, QString(), &afterResume));

    // Every call of the whole run made once: none of the first run's asked
    // again, none of an earlier state, none left out.
    QStringList resumed = beforeStop + afterResume;
    std::sort(uninterrupted.begin(), uninterrupted.end());
    std::sort(resumed.begin(), resumed.end());
    QCOMPARE(resumed, uninterrupted);
    ContextMemory memory;
    QVERIFY(memory.load(memoryPath));
    QSet<QString> seen;
    for (const Hypothesis& h : std::as_const(memory.hyps)) {
        const QString text = h.title + u'\n' + h.statement;
        QVERIFY2(!seen.contains(text), qPrintable(QStringLiteral("twice: ") + h.title));
        seen.insert(text);
    }
    QCOMPARE(memory.cycle, 3);
}

QTEST_GUILESS_MAIN(TestSupervisorCrash)
#include "tst_supervisorcrash.moc"

