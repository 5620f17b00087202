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

#include <cstdio>

// The research memory survives a run killed at any moment: the file left
// behind always loads, holds at least every cycle the run reported, and the
// next run resumes from it.
class TestSupervisorCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedRunsLeaveAMemoryThatResumes();
    void killedSampleModelRunsLeaveAWholeMemory();
};

namespace {

const char* childVariable = "VELMORA_SUPERVISOR_CRASH_CHILD";
const char* sampleChildVariable = "VELMORA_SUPERVISOR_SAMPLE_CRASH_CHILD";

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

QTEST_GUILESS_MAIN(TestSupervisorCrash)
#include "tst_supervisorcrash.moc"
