#include "tst_runcontroller_cases.h"

#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionsFile.h"
#include "research/supervisor/AgentCalls.h"
#include "research/supervisor/SupervisorTestKit.h"
#include "services/settings/SettingsController.h"
#include "support/LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

using SupervisorTestKit::Latch;

// The real roles, except that configuring the search waits at a latch that a
// stop does not open, as a call that cannot be cut would not.
class GatedAgents : public AgentCalls
{
public:
    explicit GatedAgents(Latch* gate) : m_gate(gate) {}
    Agents::Configuration configure(const AgentContext& ctx, int n) const override
    {
        m_gate->hold();
        return AgentCalls::configure(ctx, n);
    }

private:
    Latch* m_gate;
};

// Engines whose runs wait at the gate; every set-up they were given is kept.
struct GatedEngines {
    Latch gate;
    QList<Supervisor::Setup> setups;

    EngineRegistry::SupervisorFactory factory()
    {
        return [this](Supervisor::Setup setup, QObject* parent) {
            setups.append(setup);
            return new Supervisor(std::move(setup), std::make_unique<GatedAgents>(&gate), parent);
        };
    }
};

// Tiny parameters: one cycle of two hypotheses, no trees.
const QVariantMap tinyParams{{"hyps", 2}, {"k", 1},     {"b", 1},        {"d", 1},      {"t1", false},
                             {"t2", false}, {"t3", false}, {"t4", false},  {"cycles", 1}, {"stop", "Цикли"},
                             {"topN", 2},  {"perDir", 4}, {"cite", false}};

} // namespace

void RunControllerTest::missingKeyNamesTheProvider()
{
    SettingsController settings;
    rc().createSession({}, QStringLiteral("цел"), {}, {}, true, {}, {}, {}, QStringLiteral("claude"));
    Sessions::Session& s = rc().store().current();
    QCOMPARE(s.provider, QStringLiteral("claude"));
    QVERIFY(!s.model.isEmpty());
    s.pendingGuidance = {QStringLiteral("насока")};
    rc().setScientistLoop(false);
    QCOMPARE(rc().store().current().runStatus, QStringLiteral("error"));
    QCOMPARE(rc().store().current().error,
             QStringLiteral("Няма API ключ за claude. Въведете го в Настройки → Езикови модели и натиснете ▶."));
    QCOMPARE(rc().store().current().pendingGuidance, QStringList{"насока"});
    QVERIFY(!rc().hasEngine(rc().store().current()));
}

void RunControllerTest::startingTwiceMakesOneEngine()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    GatedEngines engines;
    rc().engines().setSupervisorFactory(engines.factory());
    const QString id = createBuiltIn();
    Sessions::Session& s = rc().store().current();
    s.pendingFiles = {QStringLiteral("c.pdf")};
    s.pendingGuidance = {QStringLiteral("насока")};
    s.pendingHypotheses = {QStringLiteral("хипотеза")};
    s.nextPick = QStringLiteral("edit");
    s.confirmed = {{"tot", true}, {"alg", true}, {"crit", true}};
    rc().startEngine(0);
    rc().startEngine(0);
    QCOMPARE(engines.setups.size(), 1);
    QVERIFY(rc().hasEngine(*rc().sessionById(id)));
    const Sessions::Session& started = *rc().sessionById(id);
    QCOMPARE(started.runStatus, QStringLiteral("running"));
    QVERIFY(started.pendingFiles.isEmpty() && started.pendingGuidance.isEmpty() && started.pendingHypotheses.isEmpty());
    QVERIFY(started.nextPick.isEmpty());

    const Supervisor::Setup& setup = engines.setups.first();
    QCOMPARE(setup.goal, started.goal);
    QCOMPARE(setup.attachments, QStringList{"c.pdf"});
    QCOMPARE(setup.guidance, QStringList{"насока"});
    QCOMPARE(setup.hypotheses, QStringList{"хипотеза"});
    QCOMPARE(setup.memoryPath, SessionFiles::memoryPath(id));
    QCOMPARE(setup.outputDir, SessionFiles::outputDir(id));
    QCOMPARE(setup.extraCycles, 0);
    QVERIFY(setup.loop);
    QCOMPARE(setup.params, started.params);

    // The demo never starts an engine.
    rc().selectSession(Sessions::demoId);
    rc().startEngine(0);
    QCOMPARE(engines.setups.size(), 1);
    engines.gate.open();
}

void RunControllerTest::nextCycleStartsWithOneExtraCycle()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    GatedEngines engines;
    rc().engines().setSupervisorFactory(engines.factory());
    createBuiltIn();
    rc().store().current().runStatus = QStringLiteral("review");
    rc().chooseNext("next");
    QCOMPARE(engines.setups.size(), 1);
    QCOMPARE(engines.setups.first().extraCycles, 1);
    QCOMPARE(rc().store().current().runStatus, QStringLiteral("running"));
    engines.gate.open();
}

void RunControllerTest::deletingARunningSessionWaitsOnlySoLong()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    GatedEngines engines;
    rc().engines().setSupervisorFactory(engines.factory());
    rc().setStopWait(50);
    const QString id = createBuiltIn();
    rc().setScientistLoop(false);
    QVERIFY(engines.gate.waitHeld());
    {
        QFile journal(SessionFiles::journalPath(id));
        QVERIFY(journal.open(QIODevice::WriteOnly));
    }
    QSignalSpy ended(&rc().engines(), &EngineRegistry::ended);

    // The engine is inside a call that a stop cannot cut: the delete returns.
    rc().deleteSession(id);
    QVERIFY(!rc().sessionById(id));
    QCOMPARE(rc().sessionId(), Sessions::demoId);
    QCOMPARE(ended.count(), 0);
    QVERIFY(QFile::exists(SessionFiles::journalPath(id)));

    // Once the call returns the engine stops, writes its memory a last time,
    // and only then do its files go; its late events change nothing.
    engines.gate.open();
    QVERIFY(ended.wait(20000));
    QVERIFY(!QFile::exists(SessionFiles::journalPath(id)));
    QVERIFY(!QFile::exists(SessionFiles::memoryPath(id)));
    QVERIFY(!QFileInfo::exists(SessionFiles::outputDir(id)));
    QTRY_VERIFY_WITH_TIMEOUT(!rc().engines().has(id), 5000);
    QCOMPARE(rc().store().sessions().size(), 1);
}

void RunControllerTest::registryKeepsTheNewerEngine()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    EngineRegistry registry;
    Latch first, second;
    Latch* gates[] = {&first, &second};
    int made = 0;
    registry.setSupervisorFactory([&](Supervisor::Setup setup, QObject* parent) {
        return new Supervisor(std::move(setup), std::make_unique<GatedAgents>(gates[made++]), parent);
    });
    Supervisor::Setup setup;
    setup.goal = QStringLiteral("цел");
    setup.memoryPath = m_home->filePath("memory/a.json");
    setup.outputDir = m_home->filePath("output/a");
    registry.startSupervisor("s", setup);
    QVERIFY(first.waitHeld());
    QVERIFY(!registry.stop("s", 10)); // still inside its call
    setup.memoryPath = m_home->filePath("memory/b.json");
    registry.startSupervisor("s", setup);
    Supervisor* newer = registry.supervisor("s");
    QVERIFY(second.waitHeld());

    QSignalSpy ended(&registry, &EngineRegistry::ended);
    first.open();
    QVERIFY(ended.wait(20000));
    QCOMPARE(registry.supervisor("s"), newer);
    newer->requestStop();
    second.open();
    QVERIFY(ended.wait(20000));
    QVERIFY(!registry.has("s"));
}

void RunControllerTest::builtInRunReachesReview()
{
    LoopbackServer index;
    index.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.body = R"({"meta": {"count": 0}, "results": []})";
        return reply;
    });
    m_home->setEnv("QX_FAKE_LLM", "1");
    m_home->setEnv("QX_BASE_OPENALEX", index.baseUrl().toUtf8());

    const QString id = createBuiltIn(QStringLiteral("Да се намали шумът от трафика в градските паркове"));
    for (auto it = tinyParams.cbegin(); it != tinyParams.cend(); ++it)
        rc().setParam(it.key(), it.value());
    for (const char* group : {"tot", "alg", "crit"})
        rc().confirm(group);
    QCOMPARE(rc().store().current().runStatus, QStringLiteral("running"));
    QTRY_COMPARE_WITH_TIMEOUT(rc().sessionById(id)->runStatus, QStringLiteral("review"), 90000);

    const Sessions::Session& s = *rc().sessionById(id);
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QCOMPARE(s.summary.value("type").toString(), QStringLiteral("finished"));
    QCOMPARE(s.usage.value("type").toString(), QStringLiteral("usage"));
    QVERIFY(s.usage.value("calls").toInt() > 0);
    QVERIFY(!s.live.isEmpty());
    for (const Sessions::LiveEntry& e : s.live)
        QVERIFY2(!e.working, qPrintable(e.node));
    QVERIFY(s.details.contains("goal"));
    QVERIFY(QFile::exists(SessionFiles::memoryPath(id)));
    QVERIFY(!QDir(SessionFiles::outputDir(id)).entryList(QDir::Files).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!rc().engines().has(id), 5000);

    // The finished run is what sessions.json holds 400 ms later.
    QTRY_VERIFY_WITH_TIMEOUT(!rc().store().savePending(), 5000);
    const SessionsFile::Read read = SessionsFile::read(SessionFiles::sessionsPath(), {16, {}});
    QCOMPARE(read.sessions.first().id, id);
    QCOMPARE(read.sessions.first().runStatus, QStringLiteral("review"));
}
