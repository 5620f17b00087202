#include "research/agents/AgentTestKit.h"
#include "research/records/AnswerJournal.h"
#include "research/records/ContextMemory.h"
#include "research/supervisor/Supervisor.h"
#include "research/supervisor/TaskRunner.h"
#include "services/llm/LlmClient.h"
#include "support/ChildTest.h"
#include "support/EventLog.h"
#include "support/FullDisk.h"
#include "support/LoopbackServer.h"
#include "support/NumberedReplies.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <functional>

// A built-in run keeps every answer of the model and of OpenAlex as it
// arrives: a disk that fills or a kill in the middle of a phase costs at most
// the answers in flight, the phase run again asks none of the others, and
// the usage counts each kept answer once.
class TestSupervisorAnswers : public QObject
{
    Q_OBJECT

private slots:
    void keptAnswersAreFoundAgainPastATornLine();
    void fullDiskMidPhaseLosesOnlyTheAnswersInFlight_data();
    void fullDiskMidPhaseLosesOnlyTheAnswersInFlight();
    void killsMidPhaseAskNoKeptAnswerAgain();
    void runStartedAgainAfterItsOverviewAsksNothing();
};

namespace {

const char* childVariable = "VELMORA_SUPERVISOR_ANSWERS_CHILD";
constexpr int inputTokensPerReply = 10; // AgentTestKit::chatCompletion

// The provider and OpenAlex, played by loopback servers. Every model answer
// is a sample of its schema marked with its number, so that each question of
// a run is its own and one asked again shows.
class StandIns
{
public:
    // Called on a server thread with each question's system text and its
    // number (from 1), before it is answered.
    using Hook = std::function<void(const QString& system, int number)>;

    StandIns()
    {
        m_model.setHandler([this](const LoopbackServer::Request& request) {
            const AgentTestKit::ModelCall call = AgentTestKit::modelCall(request);
            int number = 0;
            Hook hook;
            {
                QMutexLocker lock(&m_mutex);
                m_prompts.append(call.system + u'\n' + call.prompt);
                number = int(m_prompts.size());
                hook = m_hook;
            }
            if (hook)
                hook(call.system, number);
            LoopbackServer::Reply reply;
            reply.body = AgentTestKit::chatCompletion(
                NumberedReplies::numbered(LlmClient::fakeValue(call.schema, 0, call.prompt), number).toObject());
            reply.delayMs = m_delayMs;
            return reply;
        });
        m_index.setHandler([](const LoopbackServer::Request& request) {
            LoopbackServer::Reply reply;
            const QString query = request.queryValue("search");
            QJsonArray results;
            for (int i = 0; i < 3 && !query.isEmpty(); ++i) {
                // The title repeats the query, so the relevance test keeps the
                // work; the id is drawn from both, so one id is one record.
                const QString id = QString::fromLatin1(
                    QCryptographicHash::hash((query + QString::number(i)).toUtf8(), QCryptographicHash::Sha1).toHex());
                results.append(QJsonObject{{"id", "https://openalex.org/W" + id},
                                           {"display_name", query + " field study " + QString::number(i)},
                                           {"publication_year", 2021},
                                           {"cited_by_count", 5 + i}});
            }
            reply.body = AgentTestKit::resultsPage(results, int(results.size()));
            return reply;
        });
    }

    void pointHere(TempHome& home)
    {
        home.unsetEnv("QX_FAKE_LLM");
        home.setEnv("QX_BASE_KIMI", m_model.baseUrl().toUtf8());
        home.setEnv("QX_BASE_OPENALEX", m_index.baseUrl().toUtf8());
    }

    void setHook(Hook hook)
    {
        QMutexLocker lock(&m_mutex);
        m_hook = std::move(hook);
    }
    void setDelay(int ms) { m_delayMs = ms; }

    // Every question, system text and prompt, in the order asked.
    QStringList prompts() const
    {
        QMutexLocker lock(&m_mutex);
        return m_prompts;
    }

private:
    LoopbackServer m_model;
    LoopbackServer m_index;
    mutable QMutex m_mutex;
    QStringList m_prompts;
    Hook m_hook;
    std::atomic<int> m_delayMs{0};
};

// Cycles of the real method with its default breadth: some 150 questions a
// cycle, four at a time.
Supervisor::Setup runSetup(const QString& folder, int cycles)
{
    Supervisor::Setup setup;
    setup.llmConfig = LlmConfig{QStringLiteral("kimi"), QStringLiteral("kimi-test"), QStringLiteral("test-key")};
    setup.params = {{"cycles", cycles}, {"stop", QStringLiteral("Цикли")}};
    setup.goal = QStringLiteral("Да се намали шумът от трафика в градските паркове");
    setup.memoryPath = folder + "/memory/s1.json";
    setup.answersPath = folder + "/journal/s1.jsonl";
    setup.outputDir = folder + "/output/s1";
    return setup;
}

// Runs a supervisor to its end; false when it did not end in time.
bool runToItsEnd(const Supervisor::Setup& setup, EventLog* log)
{
    Supervisor supervisor(setup);
    QObject::connect(&supervisor, &Supervisor::event, [log](const QVariantMap& e) { log->append(e); });
    supervisor.start();
    return supervisor.wait(QDeadlineTimer(240000));
}

int askedAgain(const QStringList& prompts)
{
    return int(prompts.size() - QSet<QString>(prompts.cbegin(), prompts.cend()).size());
}

// The numbers of the model answers a journal file keeps.
QSet<int> answersKept(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression mark(QStringLiteral("отговор (\\d+)"));
    QSet<int> numbers;
    for (const QRegularExpressionMatch& match : mark.globalMatch(QString::fromUtf8(file.readAll())))
        numbers.insert(match.captured(1).toInt());
    return numbers;
}

AnswerJournal::Call modelCall(const QString& prompt, int* asked)
{
    return {QStringLiteral("model"),
            {prompt},
            [=] {
                ++*asked;
                return QJsonValue(QJsonObject{{"answer", prompt + QString::number(*asked)}});
            },
            [] {
                AnswerJournal::Usage cost;
                cost.calls = 1;
                cost.inputTokens = 10;
                return cost;
            }};
}

} // namespace

void TestSupervisorAnswers::keptAnswersAreFoundAgainPastATornLine()
{
    TempHome home;
    const QString path = home.filePath("journal/s.jsonl");
    int asked = 0;
    QString error;
    {
        AnswerJournal journal(path);
        journal.load();
        QVERIFY(journal.start({}, &error));
        // Without a scope nothing is kept.
        AnswerJournal::answer(modelCall("без обхват", &asked));
        const AnswerJournal::Scope scope(&journal, "1.2.0|");
        QCOMPARE(AnswerJournal::answer(modelCall("въпрос", &asked)).toObject().value("answer").toString(), QStringLiteral("въпрос2"));
        QCOMPARE(AnswerJournal::answer(modelCall("въпрос", &asked)).toObject().value("answer").toString(), QStringLiteral("въпрос3"));
    }
    {
        // A kill in the middle of the next line.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write(R"({"k":"1.2.0|model:)");
    }
    AnswerJournal journal(path);
    journal.load();
    QCOMPARE(journal.keptUsage()->calls, qint64(2));
    QCOMPARE(journal.keptUsage()->inputTokens, qint64(20));
    {
        // The same task run again: both kept answers, in order, then a new one.
        const AnswerJournal::Scope scope(&journal, "1.2.0|");
        QCOMPARE(AnswerJournal::answer(modelCall("въпрос", &asked)).toObject().value("answer").toString(), QStringLiteral("въпрос2"));
        QCOMPARE(AnswerJournal::answer(modelCall("въпрос", &asked)).toObject().value("answer").toString(), QStringLiteral("въпрос3"));
        QCOMPARE(asked, 3);
        QCOMPARE(AnswerJournal::answer(modelCall("въпрос", &asked)).toObject().value("answer").toString(), QStringLiteral("въпрос4"));
        // Another task's calls are its own.
        const AnswerJournal::Scope other(&journal, "1.2.1|");
        QCOMPARE(AnswerJournal::answer(modelCall("въпрос", &asked)).toObject().value("answer").toString(), QStringLiteral("въпрос5"));
    }
    // The answer after the torn line is whole.
    AnswerJournal again(path);
    again.load();
    QCOMPARE(again.keptUsage()->calls, qint64(4));
    QCOMPARE(AnswerJournal::lastUsage(path)->calls, qint64(4));
    {
        const AnswerJournal::Scope scope(&again, "1.2.0|");
        for (const QString& expected : QStringList{"въпрос2", "въпрос3", "въпрос4"})
            QCOMPARE(AnswerJournal::answer(modelCall("въпрос", &asked)).toObject().value("answer").toString(), expected);
    }
    QCOMPARE(asked, 5);
    // Taken into the memory: nothing is kept any more.
    again.clear();
    QCOMPARE(QFileInfo(path).size(), 0);
    QVERIFY(!AnswerJournal::lastUsage(path));
}

void TestSupervisorAnswers::fullDiskMidPhaseLosesOnlyTheAnswersInFlight_data()
{
    FullDisk::addRows();
}

// The disk fills at the 25th question of the first review, of some fifty:
// the run stops before it asks more than the questions already under way,
// and the run resumed afterwards asks again only those.
void TestSupervisorAnswers::fullDiskMidPhaseLosesOnlyTheAnswersInFlight()
{
    QFETCH(QString, disk);
    FULL_DISK_ROW_IN_CHILD(disk);
    TempHome home;
    const QString folder = home.filePath("data");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(FullDisk::prepare(disk, folder));
    StandIns services;
    services.pointHere(home);
    const Supervisor::Setup setup = runSetup(folder, 1);

    std::atomic<int> filledAt{0};
    std::atomic<bool> filled{false};
    std::atomic<int> reviews{0};
    services.setHook([&](const QString& system, int number) {
        if (!system.contains(QStringLiteral("агентът Рефлексия")) || ++reviews != 25)
            return;
        filled = FullDisk::begin(disk, folder);
        // Filling a tmpfs takes a while on a busy machine, and the other
        // workers go on asking meanwhile: count from the moment it is full.
        filledAt = std::max(number, int(services.prompts().size()));
    });
    EventLog first;
    QVERIFY(runToItsEnd(setup, &first));
    FullDisk::makeRoom(folder);
    QVERIFY(filled.load());
    const QStringList before = services.prompts();
    const int afterFull = int(before.size()) - filledAt.load();
    // A full tmpfs still takes a line into the free end of a page the journal
    // already holds, and a worker whose answer was kept asks on: only the
    // questions whose answers were lost count against the workers.
    int keptAfterFull = 0;
    for (int number : answersKept(setup.answersPath))
        keptAfterFull += number > filledAt.load() ? 1 : 0;
    const int lost = afterFull - keptAfterFull;
    const QList<QVariantMap> errors = first.ofType("error");
    QCOMPARE(errors.size(), 1);
    qInfo("%d questions before the disk filled, %d after, %d of them kept", filledAt.load(),
          afterFull, keptAfterFull);
    QVERIFY2(lost <= TaskRunner::maxThreads, qPrintable(QString::number(lost)));
    const QString error = errors.first().value("text").toString();
    QVERIFY2(error.startsWith("Получените отговори не могат да се запишат в „" + setup.answersPath + "“: "),
             qPrintable(error));
    QVERIFY2(error.endsWith(Engine::unsavedStop(QString())), qPrintable(error));

    services.setHook({});
    EventLog second;
    QVERIFY(runToItsEnd(setup, &second));
    QVERIFY2(second.ofType("error").isEmpty(), qPrintable(second.trail().join('\n')));
    QCOMPARE(second.last().value("type").toString(), QStringLiteral("finished"));
    const QStringList all = services.prompts();
    const int again = askedAgain(all);
    qInfo("asked again after the resume: %d of %lld", again, qlonglong(before.size()));
    QVERIFY2(again <= TaskRunner::maxThreads, qPrintable(QString::number(again)));

    // Each answer kept counts once, and the lost ones not at all.
    ContextMemory memory;
    QVERIFY(memory.load(setup.memoryPath));
    const qint64 calls = memory.usage.value("calls").toLongLong();
    QCOMPARE(calls, qint64(all.size() - again));
    QCOMPARE(memory.usage.value("inputTokens").toLongLong(), calls * inputTokensPerReply);
}

// Killed (SIGKILL) at random moments of a run of several cycles and started
// again each time: no answer the journal kept is asked for again, at most
// the questions in flight are lost to each kill, and the usage counts every
// answer once. VELMORA_KILL_ROUNDS sets the kills (6 by default).
void TestSupervisorAnswers::killsMidPhaseAskNoKeptAnswerAgain()
{
    const int kills = qEnvironmentVariableIsSet("VELMORA_KILL_ROUNDS")
        ? qEnvironmentVariableIntValue("VELMORA_KILL_ROUNDS")
        : 6;
    // Long enough that most kills land inside the run, whatever their number.
    const int cycles = 1 + kills / 2;
    const QByteArray childFolder = qgetenv(childVariable);
    if (!childFolder.isEmpty()) {
        EventLog log;
        runToItsEnd(runSetup(QString::fromLocal8Bit(childFolder), cycles), &log);
        if (log.last().value("type") == QStringLiteral("finished"))
            std::printf("finished\n");
        std::fflush(stdout);
        return;
    }
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("seed %u, %d kills", seed, kills);

    TempHome home;
    const QString folder = home.filePath("data");
    const Supervisor::Setup setup = runSetup(folder, cycles);
    StandIns services;
    services.setDelay(15);
    services.pointHere(home); // the child's too

    int killed = 0;
    int keptAsked = 0;
    bool finished = false;
    QList<QPair<int, QSet<QString>>> keptAtKill; // questions asked by then, the kept ones among them
    for (int round = 0; round <= kills && !finished; ++round) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qsizetype before = services.prompts().size();
        QVERIFY(ChildTest::start(child, __FILE__, childVariable, folder));
        if (round == kills) {
            QVERIFY(child.waitForFinished(240000));
            finished = child.readAll().contains("finished");
            break;
        }
        // A random moment of the busy run, once it has asked something.
        const QDeadlineTimer asking(60000);
        while (services.prompts().size() == before && child.state() == QProcess::Running && !asking.hasExpired())
            QThread::msleep(5);
        QThread::msleep(random.bounded(1200));
        child.kill();
        QVERIFY(child.waitForFinished(30000));
        if (child.exitStatus() == QProcess::NormalExit) {
            finished = child.readAll().contains("finished");
            continue;
        }
        ++killed;
        const QStringList asked = services.prompts();
        QSet<QString> kept;
        for (int number : answersKept(setup.answersPath))
            kept.insert(asked.value(number - 1));
        keptAtKill.append({int(asked.size()), kept});
        ContextMemory memory;
        QVERIFY2(!QFileInfo::exists(setup.memoryPath) || memory.load(setup.memoryPath), "the memory is torn");
    }
    QVERIFY2(finished, "the run did not end");

    const QStringList all = services.prompts();
    for (const auto& [askedBy, kept] : std::as_const(keptAtKill)) {
        for (qsizetype i = askedBy; i < all.size(); ++i)
            keptAsked += kept.contains(all.at(i)) ? 1 : 0;
    }
    const int again = askedAgain(all);
    qInfo("%d kills inside the run; %lld questions, kept answers asked again %d, lost in flight %d", killed,
          qlonglong(all.size()), keptAsked, again);
    QCOMPARE(keptAsked, 0);
    QVERIFY2(again <= killed * TaskRunner::maxThreads, qPrintable(QString::number(again)));
    ContextMemory memory;
    QVERIFY(memory.load(setup.memoryPath));
    QCOMPARE(memory.cycle, cycles);
    const qint64 calls = memory.usage.value("calls").toLongLong();
    QCOMPARE(calls, qint64(all.size() - again));
    QCOMPARE(memory.usage.value("inputTokens").toLongLong(), calls * inputTokensPerReply);
}

// A run killed after its overview was saved, before the session heard that
// it ended, is started again: it writes its overview again from the kept
// answer, without a question.
void TestSupervisorAnswers::runStartedAgainAfterItsOverviewAsksNothing()
{
    TempHome home;
    StandIns services;
    services.pointHere(home);
    const Supervisor::Setup setup = runSetup(home.filePath("data"), 1);
    EventLog first;
    QVERIFY(runToItsEnd(setup, &first));
    QCOMPARE(first.last().value("type").toString(), QStringLiteral("finished"));
    const qsizetype asked = services.prompts().size();

    EventLog again;
    QVERIFY(runToItsEnd(setup, &again));
    QCOMPARE(again.last().value("type").toString(), QStringLiteral("finished"));
    QCOMPARE(services.prompts().size(), asked);
    QCOMPARE(again.last().value("calls").toLongLong(), qint64(asked));
}

QTEST_GUILESS_MAIN(TestSupervisorAnswers)
#include "tst_supervisoranswers.moc"
