#include "../AppShellKit.h"
#include "../ControllerTestKit.h"
#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionsFile.h"
#include "research/records/AnswerJournal.h"
#include "research/records/ContextMemory.h"
#include "research/supervisor/TaskRunner.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>

// The program killed (SIGKILL) at random moments of a fast run, and started
// again each time to resume it: the session is always in the list, its
// usage is what its kept answers cost (the journal's entries for a script,
// the research memory and the answers kept since for the built-in method),
// no kept answer is asked for again, and the run goes on to its end. VELMORA_KILL_ROUNDS sets the kills
// (a handful by default; 50 by hand).
class KilledRunsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedRunResumesWithItsUsage_data();
    void killedRunResumesWithItsUsage();
};

namespace {

constexpr int tokensPerReply = 12; // ControllerTestKit::messagesReply

// A method that asks one question after another, each its own, and reports
// every answer: a stream of steps, as fast as the provider answers.
const QString askingMethod = QStringLiteral("МЕТОД „Много въпроси“\n"
                                            "ИЗИСКВА МОДЕЛ\n"
                                            "ТАВАН ЗАЯВКИ %1\n"
                                            "СХЕМА\n"
                                            "  АГЕНТ питащ „Питащ“; „задава въпросите“\n"
                                            "КРАЙ\n"
                                            "РАБОТИ питащ „Питам…“\n"
                                            "  ЗА i ОТ 1 ДО %2\n"
                                            "    отговор = ПОПИТАЙ(„Въпрос номер “ & i; {текст: „текст“})\n"
                                            "    ОТЧЕТ отговор.текст; „“ & i\n"
                                            "  КРАЙ\n"
                                            "КРАЙ\n");

// The same questions asked four at a time, in parallel branches: the answers
// of some are kept while others are still in flight.
const QString parallelMethod = QStringLiteral("МЕТОД „Много въпроси наведнъж“\n"
                                              "ИЗИСКВА МОДЕЛ\n"
                                              "ТАВАН ЗАЯВКИ %1\n"
                                              "СХЕМА\n"
                                              "  АГЕНТ питащ „Питащ“; „задава въпросите“\n"
                                              "КРАЙ\n"
                                              "РАБОТИ питащ „Питам…“\n"
                                              "  ЗА кръг ОТ 1 ДО %2\n"
                                              "    отговори = ПАРАЛЕЛНО ЗА ВСЕКИ i В [1; 2; 3; 4]\n"
                                              "      отговор = ПОПИТАЙ(„Въпрос “ & кръг & „.“ & i; {текст: „текст“})\n"
                                              "      ВЪРНИ отговор.текст\n"
                                              "    КРАЙ\n"
                                              "    ОТЧЕТ „кръг “ & кръг; „“ & кръг\n"
                                              "  КРАЙ\n"
                                              "КРАЙ\n");
constexpr int branches = 4;

const SessionJson::ReadContext readContext{16, {}};

struct Kept {
    bool listed = false;
    RunStatus status = RunStatus::Idle;
    QVariantMap usage;
};

// The session as sessions.json holds it.
Kept keptState(const QString& id)
{
    Kept kept;
    for (const Sessions::Session& s : SessionsFile::read(SessionFiles::sessionsPath(), readContext).sessions) {
        if (s.id == id) {
            kept.listed = true;
            kept.status = s.runStatus;
            kept.usage = s.usage;
        }
    }
    return kept;
}

RunStatus statusOf(const QString& id)
{
    return keptState(id).status;
}

// The status word the file holds, before reading turns a run that was going
// into a stopped one.
QString savedStatusOf(const QString& id)
{
    QFile file(SessionFiles::sessionsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QJsonValue& s : QJsonDocument::fromJson(file.readAll()).object().value("sessions").toArray()) {
        if (s.toObject().value("id").toString() == id)
            return s.toObject().value("runStatus").toString();
    }
    return {};
}

// The first session of the file that is not the demo.
QString madeSessionId()
{
    for (const Sessions::Session& s : SessionsFile::read(SessionFiles::sessionsPath(), readContext).sessions) {
        if (!s.demo)
            return s.id;
    }
    return {};
}

// The distinct keys of the model questions a journal keeps.
int questionsKept(const QString& journalPath)
{
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QSet<QString> keys;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        // A branch's keys begin with its "<block>.<branch>|".
        const QString key = object.value("k").toString();
        if (key.section(u'|', -1).startsWith(QStringLiteral("ПОПИТАЙ:")) && object.contains("r"))
            keys.insert(key);
    }
    return int(keys.size());
}

} // namespace

void KilledRunsTest::initTestCase()
{
    // This process reads the child's data folder as the program does.
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

void KilledRunsTest::killedRunResumesWithItsUsage_data()
{
    QTest::addColumn<QString>("method"); // empty: the built-in method
    QTest::addColumn<int>("replyMs");    // the provider's pace
    QTest::addColumn<int>("inFlight");   // questions asked at once
    QTest::newRow("scripted method") << askingMethod << 4 << 1;
    QTest::newRow("scripted method, parallel branches") << parallelMethod << 4 << branches;
    QTest::newRow("built-in method") << QString() << 10 << TaskRunner::maxThreads;
}

void KilledRunsTest::killedRunResumesWithItsUsage()
{
    QFETCH(QString, method);
    QFETCH(int, replyMs);
    QFETCH(int, inFlight);
    const bool scripted = !method.isEmpty();
    const int kills = qEnvironmentVariableIsSet("VELMORA_KILL_ROUNDS")
        ? qEnvironmentVariableIntValue("VELMORA_KILL_ROUNDS")
        : 4;
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("seed %u, %d kills", seed, kills);
    // Long enough that most kills land inside the run, whatever their number.
    const int questions = 200 * (kills + 1);
    const int cycles = 1 + kills;

    TempHome home; // the child's home and this process's data folder alike
    const QString script = home.filePath("method.txt");
    if (scripted) {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // As many questions either way: rounds of four for the branches.
        file.write(method.arg(questions + 10).arg(questions / inFlight).toUtf8());
    }
    // The provider stand-in answers every few milliseconds; prompts are
    // counted, to find a question asked again.
    LoopbackServer server;
    QMutex promptsMutex;
    QHash<QString, int> prompts;
    server.setHandler([&](const LoopbackServer::Request& request) {
        if (request.path.endsWith(u"/messages")) {
            const QJsonObject body = request.json().object();
            const QString prompt = body.value("messages").toArray().at(0).toObject().value("content").toString();
            {
                QMutexLocker lock(&promptsMutex);
                ++prompts[prompt];
            }
            LoopbackServer::Reply reply = ControllerTestKit::messagesReply(request);
            reply.delayMs = replyMs;
            return reply;
        }
        return ControllerTestKit::emptyIndex(request);
    });

    QProcessEnvironment env = AppShellKit::childEnvironment(home.path());
    AppShellKit::servicesAt(env, server.baseUrl());
    env.insert("QX_WORKERS", "4");

    const auto requests = [&] { return server.requestCount(); };
    const auto duplicates = [&] {
        QMutexLocker lock(&promptsMutex);
        int extra = 0;
        for (int n : std::as_const(prompts))
            extra += n - 1;
        return extra;
    };
    const auto distinctQuestions = [&] {
        QMutexLocker lock(&promptsMutex);
        return qint64(prompts.size());
    };

    QString id;
    int killed = 0;
    for (int round = 0; round <= kills; ++round) {
        const bool last = round == kills;
        QProcessEnvironment roundEnv = env;
        if (round == 0) {
            roundEnv.insert("QX_CREATE_GOAL", "Как да намалим шума от трафика в градските паркове?");
            roundEnv.insert("QX_NO_LOOP", "1");
            if (scripted) {
                roundEnv.insert("QX_SCRIPT_FILE", script);
                roundEnv.insert("QX_CREATE_METHOD", "");
            } else {
                roundEnv.insert("QX_PARAMS", QStringLiteral("cycles=%1").arg(cycles));
            }
        } else {
            roundEnv.insert("QX_PLAY", "1"); // resume the current session's run
        }
        QProcess app;
        app.setProcessEnvironment(roundEnv);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const int before = requests();
        QElapsedTimer clock;
        clock.start();
        app.start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
        QVERIFY(app.waitForStarted(30000));

        // Until the run is under way again, or ends without asking more.
        const auto ended = [&] { return !id.isEmpty() && statusOf(id) == RunStatus::Review; };
        const QDeadlineTimer resumed(120000);
        while (requests() == before && !ended() && !resumed.hasExpired())
            QThread::msleep(50);
        QVERIFY2(requests() > before || ended(), qPrintable(QStringLiteral("round %1: the run did not resume").arg(round)));

        if (last) {
            // The last round runs to the end.
            const QDeadlineTimer done(240000);
            while ((id.isEmpty() || !ended()) && !done.hasExpired()) {
                if (id.isEmpty())
                    id = madeSessionId();
                QThread::msleep(100);
            }
            QVERIFY2(ended(), qPrintable(QStringLiteral("the run did not end: %1").arg(RunStatuses::text(statusOf(id)))));
            app.terminate();
            QVERIFY(app.waitForFinished(30000));
            break;
        }
        // A random moment of the busy run, at least half a second in.
        QThread::msleep(std::max<qint64>(0, 500 - clock.elapsed()) + random.bounded(2500));
        const bool done = ended();
        app.kill();
        QVERIFY(app.waitForFinished(30000));
        if (!done)
            ++killed;

        if (id.isEmpty())
            id = madeSessionId();
        QVERIFY2(!id.isEmpty(), qPrintable(QStringLiteral("round %1: the new session is not in the list").arg(round)));
        // The program started again, and quit once it has written what it
        // read back: the session as the list shows it after a crash.
        {
            QProcess again;
            again.setProcessEnvironment(env);
            again.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            again.start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
            QVERIFY(again.waitForStarted(30000));
            const QDeadlineTimer read(60000);
            while (savedStatusOf(id) == u"running" && !read.hasExpired())
                QThread::msleep(50);
            const QString saved = savedStatusOf(id);
            QVERIFY2(saved == u"stopped" || saved == u"review", qPrintable(saved));
            again.terminate();
            QVERIFY(again.waitForFinished(30000));
        }
        const Kept kept = keptState(id);
        QVERIFY2(kept.listed, qPrintable(QStringLiteral("round %1: the session is gone").arg(round)));
        const qint64 calls = kept.usage.value("calls").toLongLong();
        const qint64 tokens = kept.usage.value("inputTokens").toLongLong();
        const QString where = QStringLiteral("round %1 after %2 ms: %3 calls, %4 tokens, %5 requests so far")
                                  .arg(round)
                                  .arg(clock.elapsed())
                                  .arg(calls)
                                  .arg(tokens)
                                  .arg(requests());
        qInfo("%s", qPrintable(where));
        QVERIFY2(tokens == calls * tokensPerReply, qPrintable(where));
        QVERIFY2(calls <= requests(), qPrintable(where));
        if (scripted) {
            // Every kept answer counted, none twice.
            QCOMPARE(calls, questionsKept(SessionFiles::journalPath(id)));
        } else {
            ContextMemory memory;
            if (memory.load(SessionFiles::memoryPath(id))) {
                QVariantMap usage = memory.usage;
                if (const auto kept = AnswerJournal::lastUsage(SessionFiles::journalPath(id)))
                    kept->raise(&usage);
                QCOMPARE(calls, usage.value("calls").toLongLong());
            }
        }
        // At most the questions in flight are lost to a kill.
        QVERIFY2(duplicates() <= killed * inFlight, qPrintable(QString::number(duplicates())));
        if (kept.status == RunStatus::Review)
            break; // the run ended before this kill
    }

    const Kept kept = keptState(id);
    QCOMPARE(kept.status, RunStatus::Review);
    const qint64 calls = kept.usage.value("calls").toLongLong();
    qInfo("ended with %lld calls after %d kills inside the run; %d requests, %d asked again", calls, killed,
          requests(), duplicates());
    QCOMPARE(kept.usage.value("inputTokens").toLongLong(), calls * tokensPerReply);
    QVERIFY(duplicates() <= killed * inFlight);
    // Every question counted once, kept or asked again.
    if (scripted)
        QCOMPARE(calls, questions);
    else
        QCOMPARE(calls, distinctQuestions());
}

QTEST_MAIN(KilledRunsTest)
#include "tst_killedruns.moc"
