#include "app/ControllerProbe.h"
#include "app/ControllerTestKit.h"
#include "app/RunController.h"
#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionsFile.h"
#include "research/records/ContextMemory.h"
#include "services/settings/SettingsController.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <atomic>
#include <memory>

// Whole built-in runs through the controller with the real model and
// literature clients, both served by loopback servers: a run to "review" and
// what it leaves on disk, and a run quit midway and played again.
class RunControllerRunsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void realClientsRunToReview();
    void resumedRunRepeatsNoRecordedCall();

private:
    RunController& rc() { return *m_controller; }
    RunControllerProbe probe() { return RunControllerProbe(*m_controller); }
    // A built-in session with tiny parameters of `cycles` cycles, started.
    QString startRun(int cycles);

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LoopbackServer> m_index;
    std::unique_ptr<SettingsController> m_settings;
    std::unique_ptr<RunController> m_controller;
};

namespace {

const QString goal = QStringLiteral("Как да намалим шума от трафика в градските паркове без нови стени?");

using ControllerTestKit::messagesReply;

QSet<QByteArray> bodies(const QList<LoopbackServer::Request>& requests)
{
    QSet<QByteArray> out;
    for (const LoopbackServer::Request& r : requests)
        out.insert(r.body);
    return out;
}

// Answers the first `answered` requests at once and holds the others at
// its latch until it opens.
struct Valve {
    explicit Valve(int answered) : answered(answered) {}
    bool pass()
    {
        if (++seen <= answered)
            return true;
        latch.hold();
        return false;
    }

    const int answered;
    std::atomic<int> seen{0};
    SupervisorTestKit::Latch latch;
};

} // namespace

void RunControllerRunsTest::initTestCase()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

void RunControllerRunsTest::init()
{
    m_home = std::make_unique<TempHome>();
    ControllerTestKit::isolate(*m_home);
    m_home->setEnv("ANTHROPIC_API_KEY", "sk-test");
    m_index = std::make_unique<LoopbackServer>();
    m_index->setHandler(ControllerTestKit::emptyIndex);
    m_home->setEnv("QX_BASE_OPENALEX", m_index->baseUrl().toUtf8());
    m_settings = std::make_unique<SettingsController>();
    m_controller = std::make_unique<RunController>(m_settings.get());
}

void RunControllerRunsTest::cleanup()
{
    m_controller.reset();
    m_settings.reset();
    m_index.reset();
    m_home.reset();
}

QString RunControllerRunsTest::startRun(int cycles)
{
    const QString id = rc().createSession({}, goal, {}, {}, true, {}, {}, {}, QStringLiteral("claude"));
    const QVariantMap tiny{{"hyps", 2},     {"k", 1},      {"b", 1},       {"d", 1},        {"t1", false},
                           {"t2", false},    {"t3", false}, {"t4", false},  {"cycles", cycles}, {"topN", 2},
                           {"stop", "Цикли"}, {"perDir", 4}, {"cite", false}};
    for (auto it = tiny.cbegin(); it != tiny.cend(); ++it)
        rc().setParam(it.key(), it.value());
    for (const char* group : {"tot", "alg", "crit"})
        rc().confirm(group);
    return id;
}

void RunControllerRunsTest::realClientsRunToReview()
{
    LoopbackServer model;
    model.setHandler(messagesReply);
    m_home->setEnv("QX_BASE_CLAUDE", model.baseUrl().toUtf8());

    const QString id = startRun(1);
    QCOMPARE(rc().sessionById(id)->runStatus, RunStatus::Running);
    QTRY_COMPARE_WITH_TIMEOUT(rc().sessionById(id)->runStatus, RunStatus::Review, 120000);
    QVERIFY2(rc().sessionById(id)->error.isEmpty(), qPrintable(rc().sessionById(id)->error));
    QTRY_VERIFY_WITH_TIMEOUT(!probe().engines().has(id), 10000);
    const qint64 calls = rc().sessionById(id)->usage.value("calls").toLongLong();
    m_controller.reset(); // quits: the list is written

    // Every model call went to the provider with the key, and was counted once.
    QVERIFY(model.requestCount() > 0);
    QCOMPARE(calls, qint64(model.requestCount()));
    for (const LoopbackServer::Request& r : model.requests()) {
        QCOMPARE(r.path, QStringLiteral("/v1/messages"));
        QCOMPARE(r.header("x-api-key"), QByteArray("sk-test"));
    }
    QVERIFY(m_index->requestCount() > 0);

    const SessionsFile::Read read = SessionsFile::read(SessionFiles::sessionsPath(), {16, {}});
    QCOMPARE(read.sessions.size(), 2);
    QCOMPARE(read.sessions.first().id, id);
    QCOMPARE(read.sessions.first().goal, goal);
    QCOMPARE(read.sessions.first().runStatus, RunStatus::Review);
    QCOMPARE(read.sessions.last().id, Sessions::demoId);

    ContextMemory memory;
    QVERIFY(memory.load(SessionFiles::memoryPath(id)));
    QCOMPARE(memory.goal, goal);
    QCOMPARE(memory.cycle, 1);
    QVERIFY(!memory.hyps.isEmpty());
    QFile overview(QDir(SessionFiles::outputDir(id)).filePath("obzor_cikal_1.md"));
    QVERIFY(overview.open(QIODevice::ReadOnly));
    QVERIFY(!memory.overview.isEmpty());
    QCOMPARE(QString::fromUtf8(overview.readAll()), memory.overview);
}

void RunControllerRunsTest::resumedRunRepeatsNoRecordedCall()
{
    // A whole run of two cycles, for the number of calls it takes.
    LoopbackServer model;
    model.setHandler(messagesReply);
    m_home->setEnv("QX_BASE_CLAUDE", model.baseUrl().toUtf8());
    const QString whole = startRun(2);
    QTRY_COMPARE_WITH_TIMEOUT(rc().sessionById(whole)->runStatus, RunStatus::Review, 120000);
    const int wholeCalls = model.requestCount();
    QVERIFY(wholeCalls > 0);
    rc().deleteSession(whole);

    // The same run, quit in its second cycle while the provider holds its
    // calls: what was held was never answered.
    Valve valve(wholeCalls / 2);
    LoopbackServer held;
    held.setHandler([&valve](const LoopbackServer::Request& request) {
        LoopbackServer::Reply reply = messagesReply(request);
        if (!valve.pass())
            reply.close = true; // the answer comes too late: the run was stopped
        return reply;
    });
    m_home->setEnv("QX_BASE_CLAUDE", held.baseUrl().toUtf8());
    // The calls answered when the first cycle was saved whole.
    qint64 calls = 0;
    qint64 firstCycle = -1;
    connect(&probe().engines(), &EngineRegistry::event, this, [&](const QString&, const QVariantMap& event) {
        const QString type = event.value("type").toString();
        if (type == u"usage")
            calls = event.value("calls").toLongLong();
        else if (type == u"step" && event.value("node").toString() == u"memory" && firstCycle < 0)
            firstCycle = calls;
    });
    const QString id = startRun(2);
    QVERIFY(valve.latch.waitHeld(60000));
    probe().engines().stop(id, 0); // returns at once; the run ends when its held calls return
    valve.latch.open();
    QTRY_VERIFY_WITH_TIMEOUT(!probe().engines().has(id), 60000);
    QVERIFY2(firstCycle > 0 && firstCycle < wholeCalls / 2, qPrintable(QString::number(firstCycle)));
    const QList<LoopbackServer::Request> first = held.requests();
    QSet<QByteArray> recorded;
    for (int i = 0; i < firstCycle; ++i)
        recorded.insert(first.at(i).body);
    m_controller.reset();
    QCOMPARE(SessionsFile::read(SessionFiles::sessionsPath(), {16, {}}).sessions.first().runStatus,
             RunStatus::Stopped);

    // Started again and played: it goes on from its memory.
    LoopbackServer again;
    again.setHandler(messagesReply);
    m_home->setEnv("QX_BASE_CLAUDE", again.baseUrl().toUtf8());
    m_controller = std::make_unique<RunController>(m_settings.get());
    rc().selectSession(id);
    QCOMPARE(rc().sessionId(), id);
    rc().togglePlay();
    QCOMPARE(probe().store().current().runStatus, RunStatus::Running);
    QTRY_COMPARE_WITH_TIMEOUT(rc().sessionById(id)->runStatus, RunStatus::Review, 120000);
    const QList<LoopbackServer::Request> second = again.requests();
    QVERIFY(!second.isEmpty());
    QVERIFY2(second.size() < wholeCalls, qPrintable(QStringLiteral("%1 of %2").arg(second.size()).arg(wholeCalls)));
    // The goal, the plan and the whole first cycle are in the memory: none of
    // their questions is asked again.
    const QSet<QByteArray> repeated = bodies(second).intersect(recorded);
    QVERIFY2(repeated.isEmpty(), qPrintable(QString::number(repeated.size())));
}

QTEST_MAIN(RunControllerRunsTest)
#include "tst_runcontrollerruns.moc"
