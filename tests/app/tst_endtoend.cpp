/*
 * Starts the built program as a child process and judges it from outside: by its exit code, by the
 * files it leaves in its home and by the requests that reach local servers. init() gives a test
 * its home and its index server, runApp() builds the environment and waits for the end, and
 * findFile() and sessions() read what the run wrote. The home lasts for a whole test, so a second
 * runApp() in the same test finds the sessions of the first; the resume test is built on that.
 * Model servers belong to single runs, which lets a test compare the requests of one run with
 * those of another.
 */
#include "AppShellKit.h"
#include "app/ControllerTestKit.h"
#include "research/records/ContextMemory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The program itself, started as a new user would: a fresh home, test data,
// its window offscreen, driven by its automation variables; each run quits on
// its own when the research reaches "review", or when its capture comes.
class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sampleModelRunReachesReview();
    void realClientsRunAgainstTheLoopback();
    void quitRunGoesOnWithoutRepeats();

private:
    // Runs the program with `extra` on top of the common variables; false
    // when it did not end in time. The exit code goes to *exitCode.
    bool runApp(const QHash<QString, QString>& extra, int* exitCode);
    QString findFile(const QString& name) const;
    QJsonArray sessions() const;

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<LoopbackServer> m_index;
};

namespace {

using ControllerTestKit::messagesReply;
using ControllerTestKit::systemText;

const QString goal = QStringLiteral("Как да намалим шума от трафика в градските паркове без нови стени?");

// The first test reads hyps=2 back from the saved session, so the two have to change together. The
// cycle count is the one part that varies: tinyParams(2) gives "cycles=2".
QString tinyParams(int cycles)
{
    return QStringLiteral("hyps=2,k=1,b=1,d=1,t1=0,t2=0,t3=0,t4=0,cycles=%1,stop=Цикли,topN=2,perDir=4,cite=0")
        .arg(cycles);
}

} // namespace

// Qt Test calls this before each test function. Assigning the new pointers destroys the previous
// home and server, so no session file or counted request passes from one test to the next.
void EndToEndTest::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_index = std::make_unique<LoopbackServer>();
    m_index->setHandler(ControllerTestKit::emptyIndex);
}

// On false, *exitCode keeps the caller's value; a crash gives -1. The tests start from -2, so a
// code that was never set can't be taken for a crash or for success.
bool EndToEndTest::runApp(const QHash<QString, QString>& extra, int* exitCode)
{
    QProcessEnvironment env = AppShellKit::childEnvironment(m_home->path());
    // These addresses point at a local port, so that a client the test has not set up does not go
    // out to the real service. A test that wants an answer replaces its entry through `extra`.
    for (const char* name : {"QX_BASE_CLAUDE", "QX_BASE_OPENAI", "QX_BASE_DEEPSEEK", "QX_BASE_KIMI", "QX_BASE_BRAVE",
                             "QX_UPDATE_ROOT"})
        env.insert(QString::fromLatin1(name), "http://127.0.0.1:9");
    env.insert("QX_BASE_OPENALEX", m_index->baseUrl());
    // Inserted last, because a later insert replaces an earlier one: QX_BASE_CLAUDE from a test
    // wins over the default above.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        env.insert(it.key(), it.value());

    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VELMORA_BINARY_DIR "/velmora"), {});
    if (!app.waitForStarted(30000))
        return false;
    // Five minutes, less than the ten-minute capture delay (600000 ms) that the full runs ask for.
    // A run that hangs is therefore killed here and reported as false, before its capture could
    // end it.
    if (!app.waitForFinished(300000)) {
        app.kill();
        // Waits for the killed process to go, so that the QProcess is not destroyed while its
        // child still runs.
        app.waitForFinished();
        return false;
    }
    *exitCode = app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1;
    return true;
}

QString EndToEndTest::findFile(const QString& name) const
{
    // The name serves as a filter over the whole home, hidden folders included, and the first
    // match wins in no promised order. Look up names that occur once; with no match the result is
    // an empty string.
    QDirIterator it(m_home->path(), {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

QJsonArray EndToEndTest::sessions() const
{
    QFile file(findFile("sessions.json"));
    // A missing file gives an empty name, which fails to open and yields an empty array. Reading
    // at(0) of that gives an empty object, so the callers' comparisons fail without a crash.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("sessions").toArray();
}

void EndToEndTest::sampleModelRunReachesReview()
{
    int exitCode = -2;
    QVERIFY(runApp({{"QX_FAKE_LLM", "1"},
                    {"QX_CREATE_GOAL", goal},
                    {"QX_PARAMS", tinyParams(1)},
                    {"QX_CONFIRM", ""},
                    {"QX_QUIT_WHEN_DONE", ""},
                    {"QX_SCREENSHOT_DELAY", "600000"}},
                   &exitCode));
    QCOMPARE(exitCode, 0);
    // size() is 0 for a missing file too, so this covers both a capture that was not written and
    // an empty one.
    QVERIFY(QFileInfo(m_home->filePath("window.png")).size() > 0);

    // The new session first, then the demo a new user starts with.
    const QJsonArray list = sessions();
    QCOMPARE(list.size(), 2);
    const QJsonObject session = list.at(0).toObject();
    QCOMPARE(session.value("goal").toString(), goal);
    QCOMPARE(session.value("runStatus").toString(), QStringLiteral("review"));
    QCOMPARE(session.value("params").toObject().value("hyps").toInt(), 2);
    QCOMPARE(list.at(1).toObject().value("id").toString(), QStringLiteral("demo"));

    const QString id = session.value("id").toString();
    ContextMemory memory;
    // The session's id leads from the list to its memory file, and the overview's path must hold
    // the same id. This ties the three files to one session.
    QVERIFY(memory.load(findFile(id + ".json")));
    QCOMPARE(memory.goal, goal);
    QCOMPARE(memory.cycle, 1);
    QVERIFY(!memory.hyps.isEmpty());
    const QString overviewPath = findFile("obzor_cikal_1.md");
    QVERIFY2(overviewPath.contains(id), qPrintable(overviewPath));
    QFile overview(overviewPath);
    QVERIFY(overview.open(QIODevice::ReadOnly));
    QVERIFY(!memory.overview.isEmpty());
    QCOMPARE(QString::fromUtf8(overview.readAll()), memory.overview);
}

void EndToEndTest::realClientsRunAgainstTheLoopback()
{
    LoopbackServer model;
    model.setHandler(messagesReply);
    int exitCode = -2;
    QVERIFY(runApp({{"QX_BASE_CLAUDE", model.baseUrl()},
                    {"ANTHROPIC_API_KEY", "sk-test"},
                    {"QX_CREATE_GOAL", goal},
                    {"QX_PARAMS", tinyParams(1)},
                    {"QX_CONFIRM", ""},
                    {"QX_QUIT_WHEN_DONE", ""},
                    {"QX_SCREENSHOT_DELAY", "600000"}},
                   &exitCode));
    QCOMPARE(exitCode, 0);
    const QJsonObject session = sessions().at(0).toObject();
    QCOMPARE(session.value("runStatus").toString(), QStringLiteral("review"));
    QVERIFY(model.requestCount() > 0);
    for (const LoopbackServer::Request& r : model.requests()) {
        QCOMPARE(r.path, QStringLiteral("/v1/messages"));
        QCOMPARE(r.header("x-api-key"), QByteArray("sk-test"));
    }
    // Checked before the loop, which would pass without a word if the index had received no
    // request.
    QVERIFY(m_index->requestCount() > 0);
    for (const LoopbackServer::Request& r : m_index->requests())
        QVERIFY2(r.path.startsWith("/works") || r.path.startsWith("/topics"), qPrintable(r.path));
    // The run counted every call the provider answered, once.
    QCOMPARE(session.value("usage").toObject().value("calls").toInt(), model.requestCount());
}

// Three runs share one home: a whole one that sets the measure, one cut off halfway, and one that
// resumes the cut session. Only the last two concern the same session.
void EndToEndTest::quitRunGoesOnWithoutRepeats()
{
    const QHash<QString, QString> common{{"ANTHROPIC_API_KEY", "sk-test"}, {"QX_CONFIRM", ""}};

    // A whole run of two cycles, for the number of questions it asks.
    LoopbackServer whole;
    whole.setHandler(messagesReply);
    QHash<QString, QString> wholeRun = common;
    wholeRun.insert({{"QX_BASE_CLAUDE", whole.baseUrl()},
                     {"QX_CREATE_GOAL", goal},
                     {"QX_PARAMS", tinyParams(2)},
                     {"QX_QUIT_WHEN_DONE", ""},
                     {"QX_SCREENSHOT_DELAY", "600000"}});
    int exitCode = -2;
    QVERIFY(runApp(wholeRun, &exitCode));
    QCOMPARE(exitCode, 0);
    const int wholeCalls = whole.requestCount();
    QVERIFY(wholeCalls > 4);

    // The same run, whose provider stops answering halfway: the capture ends
    // the program while a call waits.
    std::atomic<int> seen{0};
    LoopbackServer first;
    // The counter grows before it is compared. With 20 calls in the whole run, requests 1 to 10
    // are answered and the eleventh and later ones stall.
    first.setHandler([&seen, wholeCalls](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply = messagesReply(request);
        reply.stall = ++seen > wholeCalls / 2;
        return reply;
    });
    QHash<QString, QString> quitRun = common;
    // There is no QX_QUIT_WHEN_DONE here: the capture after 8 seconds is what ends the program.
    quitRun.insert({{"QX_BASE_CLAUDE", first.baseUrl()},
                    {"QX_CREATE_GOAL", goal},
                    {"QX_PARAMS", tinyParams(2)},
                    {"QX_SCREENSHOT_DELAY", "8000"}});
    QVERIFY(runApp(quitRun, &exitCode));
    QCOMPARE(exitCode, 0);
    // Shows that the run got as far as a stalled request, and was not merely slow to reach the
    // middle when the capture came.
    QVERIFY(first.requestCount() > wholeCalls / 2);
    const QString id = sessions().at(0).toObject().value("id").toString();
    QVERIFY(!id.isEmpty());
    QVERIFY(sessions().at(0).toObject().value("runStatus").toString() != QStringLiteral("review"));

    // Started again on that session and played: it goes on from its memory.
    LoopbackServer again;
    again.setHandler(messagesReply);
    int resumeExit = -2;
    // Neither a goal nor parameters are passed: QX_SELECT names the saved session, and both must
    // come from what the second run left on disk.
    QVERIFY(runApp({{"QX_BASE_CLAUDE", again.baseUrl()},
                    {"ANTHROPIC_API_KEY", "sk-test"},
                    {"QX_SELECT", id},
                    {"QX_PLAY", ""},
                    {"QX_QUIT_WHEN_DONE", ""},
                    {"QX_SCREENSHOT_DELAY", "600000"}},
                   &resumeExit));
    QCOMPARE(resumeExit, 0);
    const QJsonObject resumed = sessions().at(0).toObject();
    QCOMPARE(resumed.value("id").toString(), id);
    QCOMPARE(resumed.value("runStatus").toString(), QStringLiteral("review"));

    const QList<LoopbackServer::Request> asked = again.requests();
    QVERIFY(!asked.isEmpty());
    QVERIFY2(asked.size() < wholeCalls, qPrintable(QStringLiteral("%1 of %2").arg(asked.size()).arg(wholeCalls)));
    // Everything up to the first cycle's meta-review is in the memory: none
    // of those questions is asked again.
    QSet<QByteArray> recorded;
    for (const LoopbackServer::Request& r : first.requests()) {
        // Inserted before the test for the break, so the request that ends the loop counts as
        // recorded too. Bodies are compared byte for byte.
        recorded.insert(r.body);
        if (systemText(r).contains(QStringLiteral("агентът Мета-преглед")))
            break;
    }
    // Had the loop found no place to stop, the set would hold the body of each request; a smaller
    // set is the sign that it stopped early.
    QVERIFY(recorded.size() < first.requestCount());
    for (const LoopbackServer::Request& r : asked)
        QVERIFY2(!recorded.contains(r.body), qPrintable(systemText(r).left(60)));
}

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
