/*
 * Runs short scripts through the kit's Run and checks what reaches the services, the event log and
 * the journal. Many tests run twice over one journal path: the first pass asks live, the second
 * must give the same logged texts with the fakes counting few or no calls. Fakes are made anew for
 * each pass, so their counters speak for that pass alone, while the usage events count replayed
 * calls too. Settings, the evaluation and early messages go in before finish(), and the results
 * are read after it. Where a run has to be answered midway, a handler on the runner's event signal
 * does it.
 */
#include "RuntimeTestKit.h"

#include "script/runtime/Journal.h"
#include "script/runtime/RuntimeMessages.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace RuntimeTestKit;

// Journaled calls and their replay, the request cap, the task and program
// functions, and the questions to the scientist.
class TestRunHostCalls : public QObject
{
    Q_OBJECT

private slots:
    void identicalCallsReplayInOrder();
    void changedCallIsAskedAndOldOnePruned();
    void requestCap_data();
    void requestCap();
    void raisedCapOutlivesTheRun();
    void costIsReplayedAsFirstSeen();
    void replayLeavesTheUsageAsKept();
    void programRunSettings_data();
    void programRunSettings();
    void taskFunctionsCountLiveAndReplayed();
    void questionsWithoutTheScientist_data();
    void questionsWithoutTheScientist();
    void questionsAreAnsweredAndReplayed();
    void inboxAndFinishRequest();
};

namespace {

// Declares the two nodes the scripts name: учен is asked by ИЗЧАКАЙ, оценител does the work in
// РАБОТИ. It is put in front of a script that uses either.
const QString schema = QStringLiteral("СХЕМА\n  ЧОВЕК учен „Учен“\n  АГЕНТ оценител „Оценител“\nКРАЙ\n");

// A sandbox and a task that count their calls and echo what they were given.
class FakeEvaluation : public Script::TaskEvaluator, public Script::ProgramSandbox
{
public:
    Script::Value description() const override { return QStringLiteral("задача"); }
    Script::Value check(const QString& code) const override { return QStringLiteral("проверен ") + code; }
    // Counts the call before looking at the set, so a failed request is counted as well. An
    // unknown set is reported through error alone; the list [1] comes back in both cases, so the
    // caller has to look at the error.
    Script::Value inputs(const QString& set, QString* error) const override
    {
        ++inputCalls;
        if (set != u"обучение")
            *error = QStringLiteral("няма набор „%1“").arg(set);
        auto list = Script::makeList(0);
        list->items.push_back(1);
        return list;
    }
    Script::Value evaluate(const QString& code, const Script::Value&, const std::function<void()>& checkpoint) const override
    {
        // The checkpoint comes before the counter, so an evaluation that does not get past it is
        // not counted.
        checkpoint();
        ++evaluations;
        return QStringLiteral("оценен ") + code;
    }
    QString reference() const override { return QStringLiteral("справка"); }
    Script::Value run(const QString& code, const Script::Value&, qint64 steps, quint32 seed,
                      const std::function<void()>& checkpoint) const override
    {
        checkpoint();
        ++runs;
        lastSteps = steps;
        lastSeed = seed;
        return QStringLiteral("пуснат ") + code;
    }

    // Mutable because the interface methods are const. The counters are atomic as the run and the
    // test may be on different threads; the two plain fields are read only once finish() has
    // returned.
    mutable std::atomic<int> inputCalls{0};
    mutable std::atomic<int> evaluations{0};
    mutable std::atomic<int> runs{0};
    mutable qint64 lastSteps = 0;
    mutable quint32 lastSeed = 0;
};

// One object plays both roles. Both pointers share its ownership with the test's own, so the fake
// and its counters stay readable after the run lets go of them.
Script::RunEvaluation evaluationFrom(const std::shared_ptr<FakeEvaluation>& fake)
{
    return {std::shared_ptr<Script::TaskEvaluator>(fake, fake.get()),
            std::shared_ptr<Script::ProgramSandbox>(fake, fake.get())};
}

} // namespace

// Two identical searches are told apart by an occurrence number, so the first replays the first
// answer and the second the second.
void TestRunHostCalls::identicalCallsReplayInOrder()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    const QString script = QStringLiteral("а = ТЪРСИ(„x“)\nб = ТЪРСИ(„x“)\nв = ПОПИТАЙ(„x“; „“)\nЛОГ а\nЛОГ б\nЛОГ в\n");
    QStringList first;
    {
        auto services = std::make_shared<FakeServices>();
        Run run(setupFor(script, path), services);
        QVERIFY(run.finish());
        QCOMPARE(services->count(), 3);
        first = logTexts(run.log);
        QCOMPARE(first.size(), 3);
        // The fake answers the same search differently each time. Without that, a replay in the
        // wrong order would go unseen.
        QVERIFY(first.at(0) != first.at(1));
        const QStringList keys = journalKeys(path);
        QCOMPARE(keys.size(), 3);
        QVERIFY(keys.at(0).startsWith(u"ТЪРСИ:") && keys.at(0).endsWith(u"#0"));
        // A key is the function, a colon, 40 characters made from the call, and # with the
        // occurrence. The two searches differ in the last character alone, 0 and 1. ПОПИТАЙ with
        // the same text starts again at #0, since the function is part of what is counted.
        QCOMPARE(keys.at(1), keys.at(0).chopped(1) + u'1');
        QCOMPARE(keys.at(0).section(u':', 1).section(u'#', 0, 0).size(), 40);
        QVERIFY(keys.at(2).startsWith(u"ПОПИТАЙ:") && keys.at(2).endsWith(u"#0"));
    }
    auto services = std::make_shared<FakeServices>();
    Run again(setupFor(script, path), services);
    QVERIFY(again.finish());
    QCOMPARE(services->count(), 0);
    QCOMPARE(logTexts(again.log), first);
    QCOMPARE(again.types().mid(0, 2), QStringList({"status", "resume"}));
    QCOMPARE(again.log.ofType("resume").first().value("entries").toInt(), 3);
    // Replayed questions still count as requests.
    QCOMPARE(again.log.ofType("usage").last().value("calls").toInt(), 1);
    QCOMPARE(again.log.last().value("calls").toInt(), 1);
}

// The first run ends in an error, so its journal is there to resume. The edited script then shares
// one call with it: x replays, z is asked, and y, which no call used, is gone once the run has
// finished.
void TestRunHostCalls::changedCallIsAskedAndOldOnePruned()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    {
        Run run(setupFor(QStringLiteral("а = ТЪРСИ(„x“)\nб = ТЪРСИ(„y“)\nх = 1 / 0\n"), path),
                std::make_shared<FakeServices>());
        QVERIFY(run.finish());
        QCOMPARE(run.log.last().value("type").toString(), QStringLiteral("error"));
    }
    const QStringList before = journalKeys(path);
    QCOMPARE(before.size(), 2);
    auto services = std::make_shared<FakeServices>();
    Run run(setupFor(QStringLiteral("а = ТЪРСИ(„x“)\nб = ТЪРСИ(„z“)\n"), path), services);
    QVERIFY(run.finish());
    QCOMPARE(services->asked(), QStringList({"ТЪРСИ z"}));
    QCOMPARE(run.log.last().value("type").toString(), QStringLiteral("finished"));
    const QStringList after = journalKeys(path);
    QCOMPARE(after.size(), 2);
    // Two entries again, with the first kept and the second dropped, so the other one is the new
    // call.
    QVERIFY(after.contains(before.at(0)));
    QVERIFY(!after.contains(before.at(1)));
}

// One row is a whole scenario: the first five columns set it up, the rest are what must come of
// it. servicesCalls counts questions that reached the services, requests counts tries, and the two
// part when a question takes more than one try.
void TestRunHostCalls::requestCap_data()
{
    QTest::addColumn<bool>("interactive");
    QTest::addColumn<int>("raise");
    QTest::addColumn<int>("tries");
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<bool>("finished");
    QTest::addColumn<int>("servicesCalls");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("limitAfter");

    // The raise is added to the cap and does not replace it: 10 + 5 = 15, and the eleventh
    // question goes through.
    QTest::newRow("raised by the scientist") << true << 5 << 1 << 10 << 11 << 1 << true << 11 << 11 << 15;
    QTest::newRow("declined") << true << 0 << 1 << 10 << 11 << 1 << false << 10 << 10 << 10;
    QTest::newRow("a negative raise declines") << true << -5 << 1 << 10 << 11 << 1 << false << 10 << 10 << 10;
    QTest::newRow("not interactive ends at once") << false << 0 << 1 << 10 << 11 << 0 << false << 10 << 10 << 10;
    // Ten requests under a cap of 10 pass. It is the next one that meets the cap, so the limit is
    // inclusive.
    QTest::newRow("under the cap") << false << 0 << 1 << 10 << 10 << 0 << true << 10 << 10 << 10;
    // Three tries a question: three questions make 9 requests, the fourth makes its first try as
    // number 10 and is cut at the second. Hence 4 service calls but 10 requests.
    QTest::newRow("every try of a question counts") << false << 0 << 3 << 10 << 4 << 0 << false << 4 << 10 << 10;
    // The same cut in the middle of question four, but the cap goes from 10 to 20 and the question
    // carries on with its remaining tries: 4 * 3 = 12 requests.
    QTest::newRow("tries raise the prompt too") << true << 10 << 3 << 10 << 4 << 1 << true << 4 << 12 << 20;
}

void TestRunHostCalls::requestCap()
{
    QFETCH(bool, interactive);
    QFETCH(int, raise);
    QFETCH(int, tries);
    QFETCH(int, cap);
    QFETCH(int, questions);
    QFETCH(int, prompts);
    QFETCH(bool, finished);
    QFETCH(int, servicesCalls);
    QFETCH(int, requests);
    QFETCH(int, limitAfter);

    const QString script = QStringLiteral("МЕТОД „таван“\nИЗИСКВА МОДЕЛ\nТАВАН ЗАЯВКИ %1\nЗА i ОТ 1 ДО %2\n"
                                          "  х = ПОПИТАЙ(„въпрос “ & i; „“)\nКРАЙ\n")
                               .arg(cap)
                               .arg(questions);
    Script::RunSetup setup = setupFor(script);
    setup.interactive = interactive;
    auto services = std::make_shared<FakeServices>();
    services->triesPerQuestion = tries;
    Run run(std::move(setup), services);
    // Direct, so raiseLimit runs on the emitting thread before the emit returns. The run must
    // accept an answer that comes in while it is still announcing the limit.
    QObject::connect(&run.runner, &Script::MethodRunner::event, &run.runner, [&run, raise](const QVariantMap& e) {
        if (e.value("type").toString() == u"limit")
            run.runner.raiseLimit(raise);
    }, Qt::DirectConnection);
    QVERIFY(run.finish());

    const QList<QVariantMap> limits = run.log.ofType("limit");
    QCOMPARE(limits.size(), prompts);
    if (prompts > 0) {
        QCOMPARE(limits.first().value("limit").toInt(), cap);
        // The prompt comes when exactly cap requests have been counted, before the one that would
        // go over.
        QCOMPARE(limits.first().value("calls").toInt(), cap);
    }
    QCOMPARE(services->count(), servicesCalls);
    const QVariantMap usage = run.log.ofType("usage").last();
    QCOMPARE(usage.value("calls").toInt(), requests);
    QCOMPARE(usage.value("queriesLimit").toInt(), limitAfter);
    const QVariantMap end = run.log.last();
    QCOMPARE(end.value("type").toString(), finished ? QStringLiteral("finished") : QStringLiteral("error"));
    if (!finished)
        QVERIFY(end.value("text").toString().endsWith(Script::Messages::requestCap.arg(limitAfter)));
}

// Replayed questions count as requests, so the eleventh would run into a cap of 10 again on the
// second pass. The raised cap, 10 + 4 = 14, has to come back with the journal for the replay to
// get through without a prompt.
void TestRunHostCalls::raisedCapOutlivesTheRun()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    const QString script = QStringLiteral("МЕТОД „таван“\nИЗИСКВА МОДЕЛ\nТАВАН ЗАЯВКИ 10\nЗА i ОТ 1 ДО 11\n"
                                          "  х = ПОПИТАЙ(„в“ & i; „“)\nКРАЙ\nСПРИ „пауза“\n");
    for (int pass = 0; pass < 2; ++pass) {
        Script::RunSetup setup = setupFor(script, path);
        setup.interactive = true;
        auto services = std::make_shared<FakeServices>();
        Run run(std::move(setup), services);
        QObject::connect(&run.runner, &Script::MethodRunner::event, &run.runner, [&run](const QVariantMap& e) {
            if (e.value("type").toString() == u"limit")
                run.runner.raiseLimit(4);
        }, Qt::DirectConnection);
        QVERIFY(run.finish());
        // The handler is connected in both passes, so a second prompt would be answered and would
        // show up only in this count.
        QCOMPARE(run.log.ofType("limit").size(), pass == 0 ? 1 : 0);
        QCOMPARE(services->count(), pass == 0 ? 11 : 0);
        QCOMPARE(run.log.ofType("usage").last().value("queriesLimit").toInt(), 14);
    }
}

void TestRunHostCalls::replayLeavesTheUsageAsKept()
{
    // A resumed run counts its replayed calls up from 0; until it reaches a
    // call the journal lacks, the usage it has is not the run's, so neither
    // the window nor the journal hears of it.
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    const QString script = QStringLiteral("МЕТОД „пет въпроса“\nИЗИСКВА МОДЕЛ\nЗА i ОТ 1 ДО 5\n"
                                          "  х = ПОПИТАЙ(„в“ & i; „“)\nКРАЙ\n");
    {
        Run first(setupFor(script, path), std::make_shared<FakeServices>());
        QVERIFY(first.finish());
        QCOMPARE(first.log.ofType("usage").last().value("calls").toInt(), 5);
    }
    // Five questions at 10 input tokens each in the fake. The later 60 for six questions rests on
    // the same figure.
    QCOMPARE(Script::Journal::lastMeta(path).value("inputTokens").toLongLong(), 50);
    {
        // Stopped before the replay is over.
        Run stopped(setupFor(script, path), std::make_shared<FakeServices>());
        stopped.runner.requestStop();
        QVERIFY(stopped.finish());
        QCOMPARE(stopped.log.last().value("state").toString(), QStringLiteral("stopped"));
        QVERIFY(stopped.log.ofType("usage").isEmpty());
    }
    // The stopped run must not write its partial count over the 5 kept from the first run.
    QCOMPARE(Script::Journal::lastMeta(path).value("calls").toInt(), 5);

    // One question more: the first usage the resumed run reports is past
    // the replay, and counts all six.
    const QString longer = QString(script).replace(QStringLiteral("ДО 5"), QStringLiteral("ДО 6"));
    // The longer loop leaves the first five prompts as they were, so they replay and only the
    // sixth reaches the services.
    auto services = std::make_shared<FakeServices>();
    Run resumed(setupFor(longer, path), services);
    QVERIFY(resumed.finish());
    QCOMPARE(services->count(), 1);
    const QList<QVariantMap> usage = resumed.log.ofType("usage");
    QVERIFY(!usage.isEmpty());
    QCOMPARE(usage.first().value("calls").toInt(), 6);
    QCOMPARE(usage.first().value("inputTokens").toLongLong(), 60);
    QCOMPARE(Script::Journal::lastMeta(path).value("calls").toInt(), 6);
}

// РАЗХОД() reads a running total, so a script that branches on it would go another way if a replay
// showed other numbers. Both passes end in the same division by zero and must log the same two
// records.
void TestRunHostCalls::costIsReplayedAsFirstSeen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    const QString script = QStringLiteral("х = ТЪРСИ(„а“)\nЛОГ РАЗХОД()\nх = ТЪРСИ(„б“)\nЛОГ РАЗХОД()\nх = 1 / 0\n");
    QStringList first;
    for (int pass = 0; pass < 2; ++pass) {
        auto services = std::make_shared<FakeServices>();
        Run run(setupFor(script, path), services);
        QVERIFY(run.finish());
        if (pass == 0)
            first = logTexts(run.log);
        else
            QCOMPARE(logTexts(run.log), first);
    }
    // A search adds 10 input tokens and 1 output token here, and the second record is the sum so
    // far: 20 and 2. заявки stays 0 because searches are not requests. value() gives an empty text
    // for a missing line, so a short log fails the comparison and does not trip an assert.
    QCOMPARE(first.value(0), QStringLiteral("{заявки: 0; входни: 10; изходни: 1; търсения: 0; оценявания: 0; изпълнения: 0}"));
    QCOMPARE(first.value(1), QStringLiteral("{заявки: 0; входни: 20; изходни: 2; търсения: 0; оценявания: 0; изпълнения: 0}"));
}

// settings is pasted right after the code argument of ИЗПЪЛНИ, which is why it starts with a
// semicolon. Rows with an error leave steps and seed at 0, as those columns are not looked at
// then.
void TestRunHostCalls::programRunSettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("error");
    QTest::addColumn<qint64>("steps");
    QTest::addColumn<quint32>("seed");

    QTest::newRow("defaults") << QString() << QString() << qint64(20000000) << quint32(1);
    QTest::newRow("nothing") << QStringLiteral("; НИЩО; НИЩО") << QString() << qint64(20000000) << quint32(1);
    QTest::newRow("steps only") << QStringLiteral("; НИЩО; {стъпки: 5000000}") << QString() << qint64(5000000)
                                << quint32(1);
    // 2147483648 is 2^31, one more than the largest signed 32-bit number, and reaches the sandbox
    // as 1.
    QTest::newRow("seed wraps") << QStringLiteral("; НИЩО; {зърно: 2147483648}") << QString() << qint64(20000000)
                                << quint32(1);
    // Text is taken as a number, with a comma for the decimal point, and the fraction is dropped:
    // „10,9“ becomes 10 steps.
    QTest::newRow("numbers as text") << QStringLiteral("; НИЩО; {зърно: „7“; стъпки: „10,9“}") << QString()
                                     << qint64(10) << quint32(7);
    QTest::newRow("negative steps") << QStringLiteral("; НИЩО; {стъпки: -1}")
                                    << Script::Messages::runSettingsField.arg("стъпки") << qint64(0) << quint32(0);
    QTest::newRow("unknown field") << QStringLiteral("; НИЩО; {скорост: 3}")
                                   << Script::Messages::runSettingsField.arg("скорост") << qint64(0) << quint32(0);
    QTest::newRow("not a record") << QStringLiteral("; НИЩО; 5") << Script::Messages::runSettingsRecord << qint64(0)
                                  << quint32(0);
    // X is no setting but a mark for the test, which then calls ИЗПЪЛНИ(5), a number where the
    // code should be text.
    QTest::newRow("code not text") << QStringLiteral("X")
                                   << Script::Messages::wants.arg("ИЗПЪЛНИ", Script::Messages::runUsage) << qint64(0)
                                   << quint32(0);
}

void TestRunHostCalls::programRunSettings()
{
    QFETCH(QString, settings);
    QFETCH(QString, error);
    QFETCH(qint64, steps);
    QFETCH(quint32, seed);
    const QString call = settings == u"X" ? QStringLiteral("ИЗПЪЛНИ(5)") : QStringLiteral("ИЗПЪЛНИ(„код“%1)").arg(settings);
    auto fake = std::make_shared<FakeEvaluation>();
    // The call sits in ОПИТАЙ, so a good result and a caught error both end up as the first logged
    // line, and one script serves all rows.
    Run run(setupFor(QStringLiteral("ОПИТАЙ\n  ЛОГ %1\nПРИ ГРЕШКА г\n  ЛОГ г\nКРАЙ\n").arg(call)));
    run.runner.setEvaluation(evaluationFrom(fake));
    QVERIFY(run.finish());
    const QString logged = logTexts(run.log).value(0);
    if (!error.isEmpty()) {
        QVERIFY2(logged.endsWith(error), qPrintable(logged));
        // Bad settings are turned down before the sandbox is called, not after a run with
        // defaults.
        QCOMPARE(fake->runs.load(), 0);
        return;
    }
    QCOMPARE(logged, QStringLiteral("пуснат код"));
    QCOMPARE(fake->lastSteps, steps);
    QCOMPARE(fake->lastSeed, seed);
}

// Evaluations and program runs must show the same totals whether they were made or replayed, both
// in the usage and in the node's detail. The fake's own counters show which of the two it was.
void TestRunHostCalls::taskFunctionsCountLiveAndReplayed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    const QString script = schema + QStringLiteral("РАБОТИ оценител „оценявам“\n"
                                          "  в = ВХОДОВЕ(„обучение“)\n  ЛОГ ОЦЕНИ(„к“; в)\n  ЛОГ ИЗПЪЛНИ(„п“)\n"
                                          "  ЛОГ ПРОВЕРИ(„к“)\n  ЛОГ СПРАВКА()\nКРАЙ\n"
                                          "ОПИТАЙ\n  х = ВХОДОВЕ(„изпит“)\nПРИ ГРЕШКА г\n  ЛОГ г\nКРАЙ\nх = 1 / 0\n");
    for (int pass = 0; pass < 2; ++pass) {
        auto fake = std::make_shared<FakeEvaluation>();
        Run run(setupFor(script, path));
        run.runner.setEvaluation(evaluationFrom(fake));
        QVERIFY(run.finish());
        const QStringList logs = logTexts(run.log);
        QCOMPARE(logs.mid(0, 4), QStringList({"оценен к", "пуснат п", "проверен к", "справка"}));
        // The set is unknown to the fake, so its error text comes through inside the runtime's
        // message, and the script can catch it and go on.
        QVERIFY(logs.value(4).endsWith(Script::Messages::inputsFailed.arg("няма набор „изпит“")));
        const QVariantMap usage = run.log.ofType("usage").last();
        QCOMPARE(usage.value("evaluations").toInt(), 1);
        QCOMPARE(usage.value("runs").toInt(), 1);
        // The failed ВХОДОВЕ is asked again; the others replay.
        QCOMPARE(fake->inputCalls.load(), pass == 0 ? 2 : 1);
        // In the second pass the work is not done again: the fake counts 0, while the usage above
        // still says 1.
        QCOMPARE(fake->evaluations.load(), pass == 0 ? 1 : 0);
        QCOMPARE(fake->runs.load(), pass == 0 ? 1 : 0);
        const QVariantMap detail = run.log.on("detail", "оценител").first();
        QStringList metrics;
        for (const QVariant& m : detail.value("metrics").toList())
            metrics.append(m.toMap().value("k").toString() + u'=' + m.toMap().value("v").toString());
        QCOMPARE(metrics, QStringList({"Оценявания=1", "Изпълнения=1"}));
    }
}

// The test column is a condition the script itself works out, so it checks the type of the answer
// as well as its text: the choice 1 must come back as „1“.
void TestRunHostCalls::questionsWithoutTheScientist_data()
{
    QTest::addColumn<QString>("choices");
    QTest::addColumn<QString>("test");
    QTest::newRow("texts") << QStringLiteral("; [„Да“; „Не“]") << QStringLiteral("х = „Да“");
    QTest::newRow("numbers become text") << QStringLiteral("; [1; 2]") << QStringLiteral("х = „1“");
    QTest::newRow("no choices") << QString() << QStringLiteral("х = НИЩО");
}

// With nobody to ask, the run takes the first choice, or НИЩО when there are none, and goes on
// without an ask event. The setup stays as setupFor gives it; tests that want a scientist set
// interactive to true.
void TestRunHostCalls::questionsWithoutTheScientist()
{
    QFETCH(QString, choices);
    QFETCH(QString, test);
    Run run(setupFor(schema + QStringLiteral("х = ИЗЧАКАЙ учен; „Да?“%1\nЛОГ %2\n").arg(choices, test)));
    QVERIFY(run.finish());
    QCOMPARE(logTexts(run.log), QStringList{QStringLiteral("ИСТИНА")});
    QVERIFY(run.log.ofType("ask").isEmpty());
}

// The first run answers one question and is stopped at the second, so its journal holds a single
// answer. The resumed run has to replay that one and put the other to the scientist. Both
// questions have the same text and choices, so only their order tells them apart.
void TestRunHostCalls::questionsAreAnsweredAndReplayed()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    const QString script = schema + QStringLiteral("а = ИЗЧАКАЙ учен; „Първо?“; [„Да“; „Не“]\nЛОГ а\n"
                                          "б = ИЗЧАКАЙ учен; „Първо?“; [„Да“; „Не“]\nЛОГ б\n");
    {
        Script::RunSetup setup = setupFor(script, path);
        setup.interactive = true;
        Run run(std::move(setup));
        // An answer before the question does not answer it.
        run.runner.answer(QStringLiteral("рано"));
        int asked = 0;
        QObject::connect(&run.runner, &Script::MethodRunner::event, &run.runner, [&](const QVariantMap& e) {
            if (e.value("type").toString() != u"ask")
                return;
            if (++asked == 1)
                run.runner.answer(QStringLiteral("свое"));
            else
                run.runner.requestStop();
        }, Qt::DirectConnection);
        QVERIFY(run.finish());
        QCOMPARE(logTexts(run.log), QStringList({"свое"}));
        QCOMPARE(run.log.last().value("state").toString(), QStringLiteral("stopped"));
    }
    Script::RunSetup setup = setupFor(script, path);
    setup.interactive = true;
    Run run(std::move(setup));
    QObject::connect(&run.runner, &Script::MethodRunner::event, &run.runner, [&](const QVariantMap& e) {
        // A replayed question is announced too, so the window can show it, but it must not be
        // answered again. An answer given here could be taken for the next question.
        if (e.value("type").toString() == u"ask" && !e.value("replay").toBool())
            run.runner.answer(QStringLiteral("второ"));
    }, Qt::DirectConnection);
    QVERIFY(run.finish());
    QCOMPARE(logTexts(run.log), QStringList({"свое", "второ"}));
    const QList<QVariantMap> asks = run.log.ofType("ask");
    QCOMPARE(asks.size(), 2);
    QCOMPARE(asks.at(0).value("replay").toBool(), true);
    // A live question has no replay field at all, rather than one set to false.
    QVERIFY(!asks.at(1).contains("replay"));
    const QList<QVariantMap> answers = run.log.ofType("asked");
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).value("answer").toString(), QStringLiteral("свое"));
}

// What the scientist sent is handed over once: the first ОТ_УЧЕНИЯ() takes it all and the second
// finds nothing. Those reads, and the answer of ПРИКЛЮЧВАНЕ(), are journaled, because they depend
// on when the messages came and could not be repeated otherwise.
void TestRunHostCalls::inboxAndFinishRequest()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("j.jsonl");
    const QString script = QStringLiteral("ЛОГ ОТ_УЧЕНИЯ()\nЛОГ ОТ_УЧЕНИЯ()\nЛОГ ПРИКЛЮЧВАНЕ()\nх = 1 / 0\n");
    QStringList first;
    {
        Run run(setupFor(script, path), std::make_shared<FakeServices>());
        run.runner.addGuidance(QStringLiteral("по-кратко"));
        run.runner.addHypothesis(QStringLiteral("хипотеза"));
        run.runner.addAttachments({QStringLiteral("f+")});
        QVERIFY(run.finish());
        first = logTexts(run.log);
        QCOMPARE(first, QStringList({"{насоки: [по-кратко]; хипотези: [хипотеза]; прикачени: [{път: f+; поле0: 0}]}",
                                     "{насоки: []; хипотези: []; прикачени: []}", "ЛЪЖА"}));
    }
    auto services = std::make_shared<FakeServices>();
    Run run(setupFor(script, path), services);
    run.runner.addGuidance(QStringLiteral("ново"));
    // New guidance and a finish request are both waiting before the replay starts, yet the logged
    // lines must still be the old ones, with ЛЪЖА at the end.
    run.runner.finishEarly();
    QVERIFY(run.finish());
    // Replayed: the first run's inbox and answer, nothing read again.
    QCOMPARE(logTexts(run.log), first);
    QCOMPARE(services->count(), 0);
}

QTEST_GUILESS_MAIN(TestRunHostCalls)
#include "tst_runhostcalls.moc"
