/*
 * Drives the session controller and the engine registry through starting, stopping, deleting and
 * quitting, and through whole runs on a fake language model. Most cases hold the engine's thread
 * at a latch inside its configure step, so the test can look at the session while a run is surely
 * under way, then open the latch to let the run go on. GatedEngines goes in as the supervisor
 * factory before a start and records the set-ups the controller built. The whole runs use the real
 * factory and a loopback server in place of the literature index. What an engine reports arrives
 * through the event loop, so later states are polled or awaited with a spy.
 */
#include "tst_runcontroller_cases.h"

#include "app/engines/QuitWait.h"
#include "app/models/RowModel.h"
#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionsFile.h"
#include "research/supervisor/AgentCalls.h"
#include "research/supervisor/SupervisorTestKit.h"
#include "app/ControllerTestKit.h"
#include "services/settings/SettingsController.h"
#include "support/LoopbackServer.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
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
    // The latch is borrowed: it must outlive every engine thread that can still reach configure().
    explicit GatedAgents(Latch* gate) : m_gate(gate) {}
    Agents::Configuration configure(const AgentContext& ctx, int n) const override
    {
        // The hold comes before the real work, so while the latch is closed nothing of the
        // configuration has been produced and a stop request goes unnoticed.
        m_gate->hold();
        return AgentCalls::configure(ctx, n);
    }

private:
    Latch* m_gate;
};

// Engines whose runs wait at the gate; every set-up they were given is kept.
struct GatedEngines {
    // One latch serves every engine of the factory, so opening it releases them all; a test that
    // must release engines one by one uses separate latches, as registryKeepsTheNewerEngine()
    // does.
    Latch gate;
    // Its size is also the count of engines made, which is how the tests tell a refused start from
    // an accepted one.
    QList<Supervisor::Setup> setups;

    // The returned function captures this object, so it can be called only while the object lives.
    // Install it before the start under test, or that start builds a real, ungated engine.
    EngineFactories::Supervisors factory()
    {
        return [this](Supervisor::Setup setup, QObject* parent) {
            // The copy is taken before the set-up is moved into the Supervisor; the other way
            // round, the list would keep a moved-from value.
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
    // Settings in the fresh temporary home hold no key, so the start has to fail at the key check.
    SettingsController settings;
    rc().setSettings(&settings);
    rc().createSession({}, QStringLiteral("цел"), {}, {}, true, {}, {}, {}, QStringLiteral("claude"));
    Sessions::Session& s = probe().store().current();
    QCOMPARE(s.provider, QStringLiteral("claude"));
    QVERIFY(!s.model.isEmpty());
    // Set before the start, so that the check after it can show that a refused start does not use
    // up the waiting guidance.
    s.pendingGuidance = {QStringLiteral("насока")};
    // Leaving the loop confirms all the groups and starts the run, which is how the test reaches
    // the key check without calling startEngine().
    rc().setScientistLoop(false);
    QCOMPARE(probe().store().current().runStatus, RunStatus::Error);
    QCOMPARE(probe().store().current().error,
             QStringLiteral("Няма API ключ за Claude. Въведете го в Настройки → Езикови модели и натиснете ▶."));
    QCOMPARE(probe().store().current().pendingGuidance, QStringList{"насока"});
    QVERIFY(!rc().hasEngine(probe().store().current()));
}

void RunControllerTest::startingTwiceMakesOneEngine()
{
    // Lets a built-in session start without an API key; the parameter tests leave this unset and
    // see the same start refused.
    m_home->setEnv("QX_FAKE_LLM", "1");
    GatedEngines engines;
    probe().setSupervisorFactory(engines.factory());
    const QString id = createBuiltIn();
    Sessions::Session& s = probe().store().current();
    s.pendingFiles = {QStringLiteral("c.pdf")};
    s.pendingGuidance = {QStringLiteral("насока")};
    s.pendingHypotheses = {QStringLiteral("хипотеза")};
    s.nextPick = QStringLiteral("edit");
    // Written straight into the session, because confirm() on the last group of an idle session
    // would start the run itself, before the two calls being tested.
    s.confirmed = {{"tot", true}, {"alg", true}, {"crit", true}};
    rc().startEngine(0);
    // The first engine is still held at the latch, so this call meets a running engine and must
    // not ask the factory for another.
    rc().startEngine(0);
    QCOMPARE(engines.setups.size(), 1);
    QVERIFY(rc().hasEngine(*rc().sessionById(id)));
    const Sessions::Session& started = *rc().sessionById(id);
    QCOMPARE(started.runStatus, RunStatus::Running);
    // What was waiting has moved into the set-up checked below. Left in the session, the same
    // files, guidance and hypotheses would be given to the next start again.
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
    // Lets the held thread leave configure(), so that the engine can come to an end.
    engines.gate.open();
}

void RunControllerTest::nextCycleStartsWithOneExtraCycle()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    GatedEngines engines;
    probe().setSupervisorFactory(engines.factory());
    createBuiltIn();
    // Put into review by hand, so no run has to finish before the next step can be chosen.
    probe().store().current().runStatus = RunStatus::Review;
    rc().chooseNext("next");
    QCOMPARE(engines.setups.size(), 1);
    QCOMPARE(engines.setups.first().extraCycles, 1);
    QCOMPARE(probe().store().current().runStatus, RunStatus::Running);
    engines.gate.open();
}

void RunControllerTest::deletingARunningSessionWaitsOnlySoLong()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    GatedEngines engines;
    probe().setSupervisorFactory(engines.factory());
    // Much shorter than the time the engine is held, so the delete must give up waiting while the
    // engine still runs.
    probe().setStopWait(50);
    const QString id = createBuiltIn();
    rc().setScientistLoop(false);
    // Without this the stop could arrive before the engine reaches configure(); it might then end
    // in time, and the late clean-up would not be tested.
    QVERIFY(engines.gate.waitHeld());
    {
        // The test makes the journal itself, so there is surely a file whose removal can be seen
        // to wait for the engine.
        QFile journal(SessionFiles::journalPath(id));
        QVERIFY(journal.open(QIODevice::WriteOnly));
    }
    // Attached before the delete, so that an end signalled during deleteSession() would be counted
    // too.
    QSignalSpy ended(&probe().engines(), &EngineRegistry::ended);

    // The engine is inside a call that a stop cannot cut: the delete returns.
    rc().deleteSession(id);
    QVERIFY(!rc().sessionById(id));
    QCOMPARE(rc().sessionId(), Sessions::demoId);
    QCOMPARE(ended.count(), 0);
    QVERIFY(QFile::exists(SessionFiles::journalPath(id)));

    // Once the call returns the engine stops, writes its memory a last time,
    // and only then do its files go; its late events change nothing.
    engines.gate.open();
    // The wait runs the event loop, which lets the engine's last events reach the controller after
    // its session has gone.
    QVERIFY(ended.wait(20000));
    QVERIFY(!QFile::exists(SessionFiles::journalPath(id)));
    QVERIFY(!QFile::exists(SessionFiles::memoryPath(id)));
    QVERIFY(!QFileInfo::exists(SessionFiles::outputDir(id)));
    QTRY_VERIFY_WITH_TIMEOUT(!probe().engines().has(id), settleWaitMs);
    // Only the demo is left: a late event has not brought the deleted session back.
    QCOMPARE(probe().store().sessions().size(), 1);
}

// Works on a registry of its own, without the controller. Two engines are started under the same
// id while the first is stuck, and the end of the first must not take away the entry that now
// belongs to the second.
void RunControllerTest::registryKeepsTheNewerEngine()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    EngineRegistry registry;
    Latch first, second;
    Latch* gates[] = {&first, &second};
    int made = 0;
    const auto supervisor = [&](Supervisor::Setup setup) {
        // The engines take the latches in the order they are made: the first waits at first, the
        // second at second.
        return new Supervisor(std::move(setup), std::make_unique<GatedAgents>(gates[made++]));
    };
    Supervisor::Setup setup;
    setup.goal = QStringLiteral("цел");
    setup.memoryPath = m_home->filePath("memory/a.json");
    setup.outputDir = m_home->filePath("output/a");
    registry.start("s", supervisor(setup));
    QVERIFY(first.waitHeld());
    QVERIFY(!registry.stop("s", 10)); // still inside its call
    // The first engine is still alive and may write its memory when it ends, so the second gets a
    // different path.
    setup.memoryPath = m_home->filePath("memory/b.json");
    registry.start("s", supervisor(setup));
    Engine* newer = registry.engine("s");
    QVERIFY(second.waitHeld());

    QSignalSpy ended(&registry, &EngineRegistry::ended);
    first.open();
    QVERIFY(ended.wait(20000));
    // The ended signal came from the older engine; a registry that removed entries by id alone
    // would have lost the newer one here.
    QCOMPARE(registry.engine("s"), newer);
    // The stop is requested before the latch opens, so it is already waiting when configure()
    // returns.
    newer->requestStop();
    second.open();
    QVERIFY(ended.wait(20000));
    QVERIFY(!registry.has("s"));
}

void RunControllerTest::quittingLeavesAnEngineThatDoesNotStopRunning()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    Latch gate;
    // Held by pointer so that the test can destroy the registry midway, while the engine is still
    // running.
    auto registry = std::make_unique<EngineRegistry>();
    Supervisor::Setup setup;
    setup.goal = QStringLiteral("цел");
    setup.memoryPath = m_home->filePath("memory/a.json");
    setup.outputDir = m_home->filePath("output/a");
    registry->start("s", new Supervisor(setup, std::make_unique<GatedAgents>(&gate)));
    QVERIFY(gate.waitHeld());
    // A QPointer turns null when its object is deleted, so the checks below can tell whether the
    // engine survived.
    QPointer<Supervisor> engine = registry->engine<Supervisor>("s");
    QVERIFY(engine);

    // Inside a call that a stop cannot cut: the wait ends at its deadline,
    // and the engine is nobody's any more, so nothing destroys it running.
    const int leftBefore = QuitWait::leftRunning();
    registry->stopAll(QDeadlineTimer(50));
    QCOMPARE(QuitWait::leftRunning(), leftBefore + 1);
    QVERIFY(!registry->has("s"));
    QVERIFY(engine && engine->isRunning());
    // With a parent left, the engine would be deleted along with that parent.
    QCOMPARE(engine->parent(), nullptr);
    registry.reset();
    QVERIFY(engine);

    // The engine has no owner now, so the test ends it: open the latch, wait for the thread, then
    // delete. If the wait fails, QVERIFY leaves the function before the delete, so a running
    // thread is not destroyed.
    gate.open();
    QVERIFY(engine->wait(QDeadlineTimer(20000)));
    delete engine.data();
}

void RunControllerTest::builtInRunReachesReview()
{
    LoopbackServer index;
    // The index answers every request with no results, so the run must reach review without
    // finding any literature.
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
    // The third confirmation starts the idle run. "crit" is accepted because tinyParams leaves the
    // weights at their defaults, 30 + 30 + 25 + 15 = 100.
    for (const char* group : {"tot", "alg", "crit"})
        rc().confirm(group);
    QCOMPARE(probe().store().current().runStatus, RunStatus::Running);
    QTRY_COMPARE_WITH_TIMEOUT(rc().sessionById(id)->runStatus, RunStatus::Review, 90000);

    const Sessions::Session& s = *rc().sessionById(id);
    QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
    QCOMPARE(s.summary.value("type").toString(), QStringLiteral("finished"));
    QCOMPARE(s.usage.value("type").toString(), QStringLiteral("usage"));
    QVERIFY(s.usage.value("calls").toInt() > 0);
    QVERIFY(!s.live.isEmpty());
    // No row may still be shown as working once the run is in review.
    for (const Sessions::LiveEntry& e : s.live)
        QVERIFY2(!e.working, qPrintable(e.node));
    QVERIFY(s.details.contains("goal"));
    QVERIFY(QFile::exists(SessionFiles::memoryPath(id)));
    QVERIFY(!QDir(SessionFiles::outputDir(id)).entryList(QDir::Files).isEmpty());
    // The status can reach review before the engine's thread has ended, so its removal from the
    // registry is polled separately.
    QTRY_VERIFY_WITH_TIMEOUT(!probe().engines().has(id), settleWaitMs);

    // The finished run is what sessions.json holds 400 ms later.
    QTRY_VERIFY_WITH_TIMEOUT(!probe().store().savePending(), saveWaitMs);
    // Reads the file itself and not the store, to check what a later start of the program would
    // load.
    const SessionsFile::Read read = SessionsFile::read(SessionFiles::sessionsPath(), {16, {}});
    QCOMPARE(read.sessions.first().id, id);
    QCOMPARE(read.sessions.first().runStatus, RunStatus::Review);
}

// The counts in the session's last usage event must arrive in Setup::used, so that a resumed run
// adds to them: with 258 calls behind it, its next call is the 259th, not the first.
void RunControllerTest::nextStartCountsOnFromTheSessionsUsage()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    GatedEngines engines;
    probe().setSupervisorFactory(engines.factory());
    const QString id = createBuiltIn();
    Sessions::Session& s = probe().store().current();
    // What the interrupted start had used, as its last usage event said.
    s.usage = {{"type", "usage"}, {"calls", qint64(258)}, {"inputTokens", qint64(90000)},
               {"outputTokens", qint64(30000)}, {"openAlexSearches", 14}, {"exemptCalls", qint64(40)},
               {"queriesLimit", qint64(433)}};
    s.runStatus = RunStatus::Stopped;
    s.confirmed = {{"tot", true}, {"alg", true}, {"crit", true}};
    rc().startEngine(0);
    QCOMPARE(engines.setups.size(), 1);
    const Supervisor::Used used = engines.setups.first().used;
    QCOMPARE(used.calls, 258);
    QCOMPARE(used.inputTokens, 90000);
    QCOMPARE(used.outputTokens, 30000);
    QCOMPARE(used.openAlexSearches, 14);
    QCOMPARE(used.exemptCalls, 40);

    // The run's first usage event already holds the earlier calls.
    QTRY_COMPARE_WITH_TIMEOUT(rc().sessionById(id)->usage.value("calls").toLongLong(), qint64(258), settleWaitMs);
    engines.gate.open();
}

void RunControllerTest::damagedMemoryIsANoticeNotAnError()
{
    LoopbackServer index;
    // The same kind of empty index as in builtInRunReachesReview().
    index.setHandler(ControllerTestKit::emptyIndex);
    m_home->setEnv("QX_FAKE_LLM", "1");
    m_home->setEnv("QX_BASE_OPENALEX", index.baseUrl().toUtf8());

    const QString id = createBuiltIn(QStringLiteral("Да се намали шумът от трафика в градските паркове"));
    for (auto it = tinyParams.cbegin(); it != tinyParams.cend(); ++it)
        rc().setParam(it.key(), it.value());
    // An earlier run showed a step, and its memory was damaged since.
    probe().onEngineEvent(id, {{"type", "step"}, {"node", "config"}, {"text", "Стъпка на стария опит"}});
    // Leaves the session stopped, so the confirmations below do not start it and the explicit
    // startEngine() does.
    probe().onEngineEvent(id, {{"type", "status"}, {"state", "stopped"}});
    QDir().mkpath(QFileInfo(SessionFiles::memoryPath(id)).path());
    {
        QFile memory(SessionFiles::memoryPath(id));
        QVERIFY(memory.open(QIODevice::WriteOnly));
        // JSON cut off inside an array, which no parser can accept.
        memory.write("{\"directions\": [");
    }

    // Collects each status as it changes, so that a passing error would be seen even if the run
    // recovered. On the empty list value(-1) gives an empty string, so the first status is
    // recorded too.
    QStringList states;
    connect(&rc(), &RunController::stateChanged, this, [&] {
        const Sessions::Session* s = rc().sessionById(id);
        if (s && states.value(states.size() - 1) != RunStatuses::text(s->runStatus))
            states.append(RunStatuses::text(s->runStatus));
    });
    QSignalSpy noticesChanged(&rc(), &RunController::noticesChanged);
    for (const char* group : {"tot", "alg", "crit"})
        rc().confirm(group);
    rc().startEngine(0); // the stopped run started again
    QTRY_COMPARE_WITH_TIMEOUT(rc().sessionById(id)->runStatus, RunStatus::Review, 90000);

    // Never an error on the way, so QX_QUIT_WHEN_DONE would not end it early.
    QVERIFY2(!states.contains("error"), qPrintable(states.join(", ")));
    QVERIFY(rc().sessionById(id)->error.isEmpty());
    // The damaged file is set aside next to the memory under a ".bad-" name, not overwritten, and
    // the notice must name it.
    const QStringList kept = QDir(QFileInfo(SessionFiles::memoryPath(id)).path()).entryList({"*.bad-*"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY(noticesChanged.count() >= 1);
    const QVariantList notices = rc().notices();
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().toMap().value("key").toString(), "memory:" + id);
    const QString text = notices.first().toMap().value("text").toString();
    QVERIFY2(text.contains(kept.first()) && text.contains(rc().sessionById(id)->title), qPrintable(text));

    // The discarded run's rows left the chat; the new run's are there.
    for (const Sessions::LiveEntry& e : rc().sessionById(id)->live)
        QVERIFY(e.text != QStringLiteral("Стъпка на стария опит"));
    // The chat has its own row model, so it is checked as well as the session's live entries.
    for (int row = 0; row < rc().messages()->rowCount(); ++row)
        QVERIFY(rc().messages()->get(row).value("text").toString() != QStringLiteral("Стъпка на стария опит"));
    QVERIFY(rc().sessionById(id)->details.contains("goal"));

    // A deleted session takes its notice along.
    QTRY_VERIFY_WITH_TIMEOUT(!probe().engines().has(id), settleWaitMs);
    rc().deleteSession(id);
    QVERIFY(rc().notices().isEmpty());
}

void RunControllerTest::runWhoseSessionsCannotBeWrittenStops()
{
    m_home->setEnv("QX_FAKE_LLM", "1");
    GatedEngines engines;
    probe().setSupervisorFactory(engines.factory());
    const QString id = createBuiltIn();
    probe().store().current().pendingGuidance = {QStringLiteral("насока")};
    const QString path = SessionFiles::sessionsPath();
    // A folder where the file is replaced: no save can land.
    const auto block = [&] { QVERIFY(QFile::remove(path) && QDir().mkdir(path)); };
    const auto unblock = [&] { QVERIFY(QDir().rmdir(path)); };
    const QString tail =
        QStringLiteral(" – изпълнението спира, за да не се плащат заявки, които после не могат да се възстановят");

    // Not started: the run would be paid for and lost with its session.
    QVERIFY(probe().store().save()); // the list is on disk before the block
    block();
    rc().startEngine(0);
    const Sessions::Session* s = rc().sessionById(id);
    QCOMPARE(s->runStatus, RunStatus::Error);
    QVERIFY2(s->error.startsWith(QStringLiteral("Сесиите не могат да се запишат (")) && s->error.endsWith(tail),
             qPrintable(s->error));
    // The failed save is noticed before the factory is called, so no engine was made and, as
    // checked below, the guidance is still waiting.
    QVERIFY(engines.setups.isEmpty());
    QVERIFY(!rc().hasEngine(*s));
    QCOMPARE(s->pendingGuidance, QStringList{"насока"});

    // Started while it can be written; stopped once it cannot.
    unblock();
    // The error left by the refused start does not prevent a new one.
    rc().startEngine(0);
    QCOMPARE(engines.setups.size(), 1);
    QCOMPARE(rc().sessionById(id)->runStatus, RunStatus::Running);
    block();
    // The scheduled save fails against the folder and leads to the stop. The engine can act on it
    // only after the latch opens on the next line.
    probe().store().saveSoon();
    engines.gate.open();
    QTRY_VERIFY_WITH_TIMEOUT(!rc().hasEngine(*rc().sessionById(id)), 20000);
    // Looked up again, since the event loop has run since the pointer was taken.
    s = rc().sessionById(id);
    QCOMPARE(s->runStatus, RunStatus::Error);
    QVERIFY2(s->error.startsWith(QStringLiteral("Сесиите не могат да се запишат (")) && s->error.endsWith(tail),
             qPrintable(s->error));
    // Puts the path back, so that saves after this test body can land again.
    unblock();
}
