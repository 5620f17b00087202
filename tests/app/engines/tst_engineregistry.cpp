#include "app/engines/EngineRegistry.h"
#include "research/supervisor/SupervisorTestKit.h"
#include "script/runtime/MethodRunner.h"
#include "support/EventLog.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <map>

// A built-in and a scripted engine side by side in the one registry, driven
// through the one engine interface: start, pause, the inbox, resume, pause
// again, stop. Each session's events arrive on the GUI thread in the order
// its engine sent them.
class EngineRegistryTest : public QObject
{
    Q_OBJECT

private slots:
    void bothKindsThroughTheOneRegistry();
};

namespace {

using SupervisorTestKit::Latch;

// Takes the inbox at its first call, then runs until it is stopped.
const QString inboxThenLongLoop = QStringLiteral(
    "ЛОГ ОТ_УЧЕНИЯ()\nх = 0\nЗА i ОТ 1 ДО 2000000000\n  х = х + i\nКРАЙ\n");

// The registry's events of every session, as the GUI thread takes them.
struct Received {
    std::map<QString, EventLog> logs;

    bool waitFor(const QString& id, const QString& line, int from)
    {
        return QTest::qWaitFor([&] { return logs[id].trail().indexOf(line, from) >= 0; }, 20000);
    }
    int count(const QString& id) { return logs[id].count(); }
};

// `expected` appears in `trail` in this order, not necessarily next to each other.
bool inOrder(const QStringList& trail, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& line : expected) {
        at = trail.indexOf(line, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

} // namespace

void EngineRegistryTest::bothKindsThroughTheOneRegistry()
{
    QTemporaryDir dir;
    EngineRegistry registry;
    Received received;
    connect(&registry, &EngineRegistry::event, this,
            [&](const QString& id, const QVariantMap& e) { received.logs[id].append(e); });
    QSignalSpy ended(&registry, &EngineRegistry::ended);

    // The built-in run holds inside the configuration's call until let go.
    Latch configuring;
    auto agents = std::make_unique<SupervisorTestKit::ScriptedAgents>();
    agents->onConfigure = SupervisorTestKit::held(agents->onConfigure, &configuring);
    Supervisor::Setup setup;
    setup.goal = QStringLiteral("Да се намали шумът в парковете");
    setup.memoryPath = dir.filePath("memory/b.json");
    setup.outputDir = dir.filePath("output/b");
    Engine* builtIn = new Supervisor(setup, std::move(agents));
    Script::RunSetup scriptSetup;
    scriptSetup.script.text = inboxThenLongLoop;
    Engine* scripted = new Script::MethodRunner(scriptSetup, nullptr);

    // Paused before the start: each holds at its first checkpoint.
    for (Engine* engine : {builtIn, scripted})
        engine->setPaused(true);
    registry.start("b", builtIn);
    registry.start("s", scripted);
    QCOMPARE(registry.engine("b"), builtIn);
    QCOMPARE(registry.engine<Supervisor>("b"), builtIn);
    QCOMPARE(registry.engine<Script::MethodRunner>("b"), nullptr);
    QCOMPARE(registry.engine<Script::MethodRunner>("s"), scripted);
    for (const char* id : {"b", "s"})
        QVERIFY(received.waitFor(id, "status paused", 0));

    // The inbox waits through the pause and is taken once the run goes on.
    for (const char* id : {"b", "s"}) {
        registry.engine(id)->addGuidance(QStringLiteral("насока от %1").arg(id));
        registry.engine(id)->setPaused(false);
    }
    QVERIFY(received.waitFor("b", "step loop", 0));
    QVERIFY(received.waitFor("s", "log", 0));
    for (const char* id : {"b", "s"})
        registry.engine(id)->setPaused(true);
    configuring.open();
    const int bPaused = received.count("b"), sPaused = received.count("s");
    QVERIFY(received.waitFor("b", "status paused", bPaused));
    QVERIFY(received.waitFor("s", "status paused", sPaused));

    // A paused run stops without going on first.
    QVERIFY(registry.stop("b", 20000));
    QVERIFY(registry.stop("s", 20000));
    QVERIFY(!registry.has("b") && !registry.has("s"));
    QTRY_COMPARE(ended.size(), 2);
    QTRY_VERIFY(received.logs["b"].trail().endsWith("status stopped"));
    QTRY_VERIFY(received.logs["s"].trail().endsWith("status stopped"));

    const QStringList b = received.logs["b"].trail();
    QVERIFY2(inOrder(b, {"status running", "status paused", "status running", "step loop",
                         "answer loop", "status paused", "usage", "status stopped"}),
             qPrintable(b.join(", ")));
    QCOMPARE(b.count("status paused"), 2);
    QCOMPARE(b.count("status running"), 2);
    QCOMPARE(received.logs["b"].on("step", "loop").first().value("text").toString(),
             QStringLiteral("Насока от учения: насока от b"));

    const QStringList s = received.logs["s"].trail();
    QCOMPARE(s, (QStringList{"status running", "status paused", "status running", "log", "status paused", "usage",
                             "status stopped"}));
    QVERIFY2(received.logs["s"].ofType("log").first().value("text").toString().contains("насоки: [насока от s]"),
             qPrintable(received.logs["s"].ofType("log").first().value("text").toString()));
}

QTEST_MAIN(EngineRegistryTest)
#include "tst_engineregistry.moc"
