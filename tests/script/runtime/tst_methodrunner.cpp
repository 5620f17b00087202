/*
 * Drives Script::MethodRunner with small scripts and checks the events it emits. Most tests build
 * a Run from setupFor() and a script, let it finish, and then read the kinds and fields of the
 * logged events. The tests of pause, early finish and stop instead start the runner themselves,
 * wait for an event that proves the run has reached the wanted state, and only then use the
 * control. Their waits are bounded, so a control that has no effect fails the test instead of
 * hanging it.
 */
#include "RuntimeTestKit.h"

#include "script/runtime/RuntimeMessages.h"

#include <QTemporaryDir>
#include <QTest>

using namespace RuntimeTestKit;

// The runner: refusals, endings, controls and the order of its events.
class TestMethodRunner : public QObject
{
    Q_OBJECT

private slots:
    void refusesMethodsThatCannotRun_data();
    void refusesMethodsThatCannotRun();
    void endsWithItsEventsInOrder_data();
    void endsWithItsEventsInOrder();
    void goalHoldsSetupAndFilesReadOnce();
    void missingTablesAreErrors_data();
    void missingTablesAreErrors();
    void pausesAndResumesAtCheckpoints();
    void finishEarlyResumesAPausedRun();
    void stopEndsACallInFlight();
    void stopBeforeStartStopsAtFirstCheckpoint();
    void deletingARunnerWaitingForAnAnswerStopsIt();
};

namespace {

// Two billion rounds will not end within a test, so a run of this loop ends only because it was
// stopped.
const QString longLoop = QStringLiteral("х = 0\nЗА i ОТ 1 ДО 2000000000\n  х = х + i\nКРАЙ\n");

} // namespace

void TestMethodRunner::refusesMethodsThatCannotRun_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");

    // An empty text cell means that only the start of the message is checked: the fault is on the
    // second line, so it must begin with "Ред 2".
    QTest::newRow("an error in the script") << QStringLiteral("х = 1\nх = )\nх = 3\n") << QString() << 2;
    QTest::newRow("schema only")
        << QStringLiteral("МЕТОД „м“\nИЗИСКВА ЛАБОРАТОРИЯ\nх = 1\n")
        << QStringLiteral("методът е само схема и не се пуска: иска опити в лаборатория - това още го няма в програмата")
        << 0;
    QTest::newRow("needs data") << QStringLiteral("МЕТОД „м“\nИЗИСКВА ДАННИ\nх = 1\n") << Script::Messages::needsData
                                << 0;
    QTest::newRow("needs a task") << QStringLiteral("МЕТОД „м“\nИЗИСКВА ОЦЕНИТЕЛ\nх = 1\n")
                                  << Script::Messages::needsTask << 0;
}

void TestMethodRunner::refusesMethodsThatCannotRun()
{
    QFETCH(QString, script);
    QFETCH(QString, text);
    QFETCH(int, line);
    auto services = std::make_shared<FakeServices>();
    Run run(setupFor(script), services);
    QVERIFY(run.finish());
    // A refused method gives no "usage" event, unlike the run-time errors in
    // endsWithItsEventsInOrder, where "usage" comes before the error.
    QCOMPARE(run.types(), QStringList({"status", "error"}));
    const QVariantMap error = run.log.last();
    if (!text.isEmpty())
        QCOMPARE(error.value("text").toString(), text);
    else
        QVERIFY(error.value("text").toString().startsWith(QStringLiteral("Ред %1").arg(line)));
    QCOMPARE(error.value("line").toInt(), line);
    QCOMPARE(error.value("stopped").toBool(), false);
}

void TestMethodRunner::endsWithItsEventsInOrder_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("stopped");

    QTest::newRow("normal end") << QStringLiteral("х = 1\n") << QStringList{"status", "usage", "finished"}
                                << QString() << 0 << false;
    QTest::newRow("СПРИ") << QStringLiteral("х = 1\nСПРИ „стига“\n") << QStringList{"status", "usage", "error"}
                          << QStringLiteral("стига") << 0 << true;
    QTest::newRow("run-time error") << QStringLiteral("х = 1\nх = 1 / 0\n")
                                    << QStringList{"status", "usage", "error"} << QString() << 2 << false;
    // With no services the call to ПОПИТАЙ fails as a run-time error on its line, after the run
    // has started, and is not a refusal.
    QTest::newRow("a host function nobody serves")
        << QStringLiteral("х = ПОПИТАЙ(„в“; „“)\n") << QStringList{"status", "usage", "error"}
        << QString() << 1 << false;
}

void TestMethodRunner::endsWithItsEventsInOrder()
{
    QFETCH(QString, script);
    QFETCH(QStringList, types);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(bool, stopped);
    // No services: the run still starts and ends, and serves what is its own.
    Run run(setupFor(script));
    QVERIFY(run.finish());
    QCOMPARE(run.types(), types);
    QCOMPARE(run.log.all().first().value("state").toString(), QStringLiteral("running"));
    const QVariantMap end = run.log.last();
    // A finished run is checked by fields of its own, no calls and no documents, and returns
    // before the checks on line and stopped, which are for errors.
    if (end.value("type").toString() == u"finished") {
        QCOMPARE(end.value("calls").toInt(), 0);
        QVERIFY(end.value("documents").toStringList().isEmpty());
        return;
    }
    if (!text.isEmpty())
        QCOMPARE(end.value("text").toString(), text);
    QCOMPARE(end.value("line").toInt(), line);
    QCOMPARE(end.value("stopped").toBool(), stopped);
}

// Runs one script twice on the same journal. The first pass asks the file service for the
// attachments and the journal keeps the answers; the second must take them from there and log the
// same texts.
void TestMethodRunner::goalHoldsSetupAndFilesReadOnce()
{
    QTemporaryDir dir;
    const QString journal = dir.filePath("j.jsonl");
    const QString script = QStringLiteral("ПАРАМЕТРИ „Карта“\n  п = ЧИСЛОВО ПОЛЕ „П“ ОТ 1 ДО 10 ПЪРВОНАЧАЛНО 2\nКРАЙ\n"
                                          "ЛОГ п\nЛОГ ЦЕЛ.ТЕКСТ\nЛОГ ЦЕЛ.ОГРАНИЧЕНИЯ\nЛОГ ЦЕЛ.ПРИКАЧЕНИ\n"
                                          "");
    QStringList firstLogs;
    for (int pass = 0; pass < 2; ++pass) {
        Script::RunSetup setup = setupFor(script, journal);
        setup.goal = QStringLiteral("цел");
        setup.constraints = {QStringLiteral("без животни"), QStringLiteral("до година")};
        // The fake file service gives one field more per "+" in the path.
        setup.attachments = {QStringLiteral("a+"), QStringLiteral("b+++"), QStringLiteral("c")};
        // Overrides the field's initial value of 2; 5 lies within its range of 1 to 10, and the
        // first log line must show it.
        setup.variables.insert(QStringLiteral("п"), 5);
        // New services for each pass, so asked() holds the requests of that pass alone.
        auto services = std::make_shared<FakeServices>();
        Run run(std::move(setup), services);
        QVERIFY(run.finish());
        QCOMPARE(run.log.last().value("type").toString(), QStringLiteral("finished"));
        // The texts are read below with value(), which gives an empty string for a missing index,
        // so a short log fails a comparison and does not crash the test.
        const QStringList logs = logTexts(run.log);
        QCOMPARE(logs.value(0), QStringLiteral("5"));
        QCOMPARE(logs.value(1), QStringLiteral("цел"));
        QCOMPARE(logs.value(2), QStringLiteral("[без животни; до година]"));
        // Only the start is compared: "a+" has one plus and so one field, поле0, before the second
        // record opens.
        QVERIFY(logs.value(3).startsWith(QStringLiteral("[{път: a+; поле0: 0}; {път: b+++;")));
        if (pass == 0) {
            // One request per attachment, in the order of the setup. The second pass expects none.
            QCOMPARE(services->asked(), QStringList({"ПРИКАЧЕН a+", "ПРИКАЧЕН b+++", "ПРИКАЧЕН c"}));
            firstLogs = logTexts(run.log);
        } else {
            QVERIFY(services->asked().isEmpty());
            QCOMPARE(logTexts(run.log), firstLogs);
        }
    }
}

void TestMethodRunner::missingTablesAreErrors_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::newRow("ДАННИ") << QStringLiteral("х = ДАННИ.КОЛОНИ\n") << Script::Messages::noData;
    QTest::newRow("ЗАДАЧА") << QStringLiteral("х = ЗАДАЧА\n") << Script::Messages::noTask.arg("ЗАДАЧА");
}

void TestMethodRunner::missingTablesAreErrors()
{
    QFETCH(QString, script);
    QFETCH(QString, text);
    Run run(setupFor(script));
    QVERIFY(run.finish());
    const QVariantMap end = run.log.last();
    QCOMPARE(end.value("type").toString(), QStringLiteral("error"));
    // Only the end of the message is compared, so text in front of it does not matter; the whole
    // message is printed on failure.
    QVERIFY2(end.value("text").toString().endsWith(text), qPrintable(end.value("text").toString()));
}

void TestMethodRunner::pausesAndResumesAtCheckpoints()
{
    Run run(setupFor(longLoop));
    run.runner.start();
    // Pausing before the run is under way could change the order of the status events that is
    // checked at the end.
    QVERIFY(run.log.waitForStatus("running"));
    run.runner.setPaused(true);
    QVERIFY(run.log.waitForStatus("paused"));
    // The number of events so far, passed to the next wait so that the first "running" is not
    // taken for the one after the pause.
    const int pausedAt = run.log.count();
    run.runner.setPaused(false);
    QVERIFY(run.log.waitForStatus("running", pausedAt));
    run.runner.requestStop();
    QVERIFY(run.runner.wait(60000));
    // The three leading statuses are running, paused and running; the stop then gives "usage" and
    // a last status, with no "error" or "finished".
    QCOMPARE(run.types(), QStringList({"status", "status", "status", "usage", "status"}));
    QCOMPARE(run.log.last().value("state").toString(), QStringLiteral("stopped"));
}

void TestMethodRunner::finishEarlyResumesAPausedRun()
{
    // The loop tests ПРИКЛЮЧВАНЕ() in each round and ends itself through СПРИ, so the run closes
    // with the script's own text and "stopped" true.
    const QString script = QStringLiteral("ЗА i ОТ 1 ДО 2000000000\n  АКО ПРИКЛЮЧВАНЕ()\n    СПРИ „приключих“\n"
                                          "  КРАЙ\nКРАЙ\n");
    Run run(setupFor(script));
    run.runner.setPaused(true);
    run.runner.start();
    QVERIFY(run.log.waitForStatus("paused"));
    // Nobody calls setPaused(false) here: finishEarly() has to wake the paused run itself, or the
    // wait below runs out.
    run.runner.finishEarly();
    QVERIFY(run.runner.wait(60000));
    QCOMPARE(run.log.last().value("text").toString(), QStringLiteral("приключих"));
    QCOMPARE(run.log.last().value("stopped").toBool(), true);
}

void TestMethodRunner::stopEndsACallInFlight()
{
    auto services = std::make_shared<FakeServices>();
    services->holdCalls = true;
    Run run(setupFor(QStringLiteral("х = ТЪРСИ(„опит“)\nЛОГ х\n")), services);
    run.runner.start();
    // Returns once the call has reached the fake service and is held there, so the stop surely
    // meets a call without an answer.
    QVERIFY(services->waitHeld());
    run.runner.requestStop();
    QVERIFY(run.runner.wait(60000));
    // No "log" among the events: the ЛОГ after the interrupted call did not run.
    QCOMPARE(run.types(), QStringList({"status", "usage", "status"}));
    QCOMPARE(run.log.last().value("state").toString(), QStringLiteral("stopped"));
}

void TestMethodRunner::stopBeforeStartStopsAtFirstCheckpoint()
{
    Run run(setupFor(longLoop));
    // The request comes before the thread exists to see it, and the start must not clear it.
    run.runner.requestStop();
    QVERIFY(run.finish());
    QCOMPARE(run.log.last().value("state").toString(), QStringLiteral("stopped"));
}

void TestMethodRunner::deletingARunnerWaitingForAnAnswerStopsIt()
{
    // Declared before the runner so that it outlives it: the handler holds a reference to it, and
    // events still arrive while the runner is being destroyed.
    EventLog log;
    Script::RunSetup setup = setupFor(QStringLiteral("СХЕМА\n  ЧОВЕК учен „Учен“\nКРАЙ\nх = ИЗЧАКАЙ учен; „Продължаваме ли?“; [„Да“; „Не“]\n"));
    setup.interactive = true;
    // Held by a pointer and not in a Run, so that the test can destroy the runner and still read
    // the log afterwards. The question needs no services.
    auto runner = std::make_unique<Script::MethodRunner>(std::move(setup), nullptr);
    QObject::connect(runner.get(), &Script::MethodRunner::event, runner.get(),
                     [&log](const QVariantMap& e) { log.append(e); }, Qt::DirectConnection);
    runner->start();
    QVERIFY(log.waitFor([](const QVariantMap& e) { return e.value("type").toString() == u"ask"; }));
    const QVariantMap ask = log.ofType("ask").first();
    QCOMPARE(ask.value("node").toString(), QStringLiteral("учен"));
    QCOMPARE(ask.value("options").toStringList(), QStringList({"Да", "Не"}));
    // The question is still open here. Destroying the runner must end the wait and deliver the
    // "stopped" status before reset() returns.
    runner.reset();
    QCOMPARE(log.last().value("state").toString(), QStringLiteral("stopped"));
}

QTEST_GUILESS_MAIN(TestMethodRunner)
#include "tst_methodrunner.moc"
