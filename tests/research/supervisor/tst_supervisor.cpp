/*
 * Runs a whole Supervisor against scripted agents and checks what it reports and what it leaves on
 * disk. The cases cover a new run, resuming from a saved memory, a memory that is damaged or
 * cannot be written, exceptions thrown by a role, and the limits set by the cycles and the call
 * budget. The tests prepare a Run, start it and wait for finish() before they look at the log, so
 * the supervisor thread has ended by the time results are compared. Budgets rest on the default
 * estimate of 131 calls per cycle.
 */
#include "tst_supervisor_cases.h"

#include "SupervisorTestKit.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <stdexcept>

using namespace SupervisorTestKit;

void TestSupervisor::freshRunSendsEveryEventInOrder()
{
    Run run;
    run.start();
    QVERIFY(run.finish());

    // Two directions give H1 and H2, each reviewed; one match; two variants
    // H3 and H4, reviewed, then five matches; live lists from every parallel result.
    const QStringList expected{
        "status running", "fresh",
        "step scientist", "step goal …", "detail goal", "step goal", "usage",
        "step config …", "detail config", "step config", "answer config", "answer config", "usage",
        "detail supervisor", "step supervisor",
        "step tools …", "detail tools", "step tools", "answer tools", "usage",
        "step gen …", "live", "live", "detail gen", "step gen", "answer gen", "usage",
        "step refl …", "live", "live", "answer refl", "answer refl", "detail refl", "step refl", "usage",
        "step prox …", "detail prox", "step prox", "usage",
        "step rank …", "live", "detail rank", "step rank", "answer rank", "usage",
        "step evol …", "live", "live", "detail evol", "step evol", "answer evol", "usage",
        "step refl …", "live", "live", "answer refl", "answer refl", "detail refl", "step refl", "usage",
        "step rank …", "live", "live", "live", "live", "live", "detail rank", "step rank", "answer rank", "usage",
        "step meta …", "detail meta", "step meta", "usage",
        "usage", "detail memory", "step memory",
        "step overview …", "usage", "detail overview", "step overview", "answer overview",
        "detail review", "step review", "usage",
        "finished",
    };
    // The whole trail is compared, so an added, missing or moved event fails. The live entries
    // carry no id here, so it does not matter which parallel task ends first.
    QCOMPARE(run.log.trail(), expected);

    // Steps carry the memory's cycle: 0 before the loop, 1 in it.
    QCOMPARE(run.log.on("step", "config").last().value("cycle").toInt(), 0);
    QCOMPARE(run.log.on("step", "memory").last().value("cycle").toInt(), 1);
    QCOMPARE(run.log.on("step", "memory").last().value("text").toString(),
             QStringLiteral("Състоянието е записано. Цикъл 1 приключи: достигнат е максимумът от 1 цикъл."));

    const ContextMemory memory = run.savedMemory();
    QCOMPARE(memory.cycle, 1);
    QCOMPARE(memory.goal, run.setup.goal);
    QCOMPARE(memory.directions.size(), 2);
    // One work per direction, W-alpha and W-beta.
    QCOMPARE(memory.works.size(), 2);
    QCOMPARE(memory.overview, QStringLiteral("# Обзор\n\nТекст.\n"));
    QCOMPARE(memory.hyps.size(), 4);
    // Four hypotheses have 4 × 3 / 2 = 6 pairs: one match is played before the evolution and five
    // after it.
    QCOMPARE(memory.matches.size(), 6);
    // H1 to H4 are taken, so the next hypothesis would be H5.
    QCOMPARE(memory.nextId, 5);

    // The file name carries the cycle number, so the overview of a later cycle gets a file of its
    // own.
    const QString overviewPath = QDir(run.setup.outputDir).filePath("obzor_cikal_1.md");
    QCOMPARE(readFile(overviewPath), memory.overview);

    const QVariantMap finished = run.log.last();
    QCOMPARE(finished.value("cycle").toInt(), 1);
    QCOMPARE(finished.value("hyps").toInt(), 4);
    QCOMPARE(finished.value("leader").toString(), memory.ranked().first().id);
    // The memory keeps the rating as a double, while the event reports it rounded to a whole
    // number.
    QCOMPARE(finished.value("leaderElo").toInt(), int(std::lround(memory.ranked().first().elo)));
    QCOMPARE(finished.value("overviewPath").toString(), overviewPath);
    // The scripted roles ask no model, so nothing is counted; only Setup::used or a saved memory
    // can bring in calls.
    QCOMPARE(finished.value("calls").toLongLong(), 0);

    const QVariantMap usage = run.log.ofType("usage").last();
    QCOMPARE(usage.value("queriesLimit").toLongLong(), 131); // 1 cycle × 131
}

void TestSupervisor::resumedRunContinuesCycleNumbers()
{
    // The memory is saved after cycle 2 of 4, so exactly cycles 3 and 4 are left to run.
    Run run({{"cycles", 4}});
    ContextMemory saved = resumable(2);
    saved.attachments = {QStringLiteral("goal_file_study.pdf")};
    run.writeMemory(saved);
    // The goal file again, and one attached while no run was active.
    run.setup.attachments = {QStringLiteral("goal_file_study.pdf"), QStringLiteral("pending_file_study.pdf")};
    run.start();
    QVERIFY(run.finish());

    const QStringList trail = run.log.trail();
    // There is no "fresh" event: a resumed run says instead after which cycle it goes on.
    QCOMPARE(trail.mid(0, 2), (QStringList{"status running", "answer memory"}));
    QCOMPARE(run.log.all().at(1).value("text").toString(),
             QStringLiteral("Продължавам от записаното състояние след цикъл 2."));
    // The goal and the directions come from the memory, so these two phases must not run, or be
    // paid for, again.
    QVERIFY(!trail.contains("step goal"));
    QVERIFY(!trail.contains("step config"));

    const QList<QVariantMap> plans = run.log.on("step", "supervisor");
    QCOMPARE(plans.size(), 2);
    QCOMPARE(plans.at(0).value("cycle").toInt(), 3);
    QCOMPARE(plans.at(1).value("cycle").toInt(), 4);
    const QList<QVariantMap> closings = run.log.on("step", "memory");
    // The two closing texts tell the cases apart: cycle 3 leads on to the next one, cycle 4
    // reaches the maximum.
    QCOMPARE(closings.at(0).value("text").toString(),
             QStringLiteral("Състоянието е записано. Цикъл 3 приключи, продължавам със следващия."));
    QCOMPARE(closings.at(1).value("text").toString(),
             QStringLiteral("Състоянието е записано. Цикъл 4 приключи: достигнат е максимумът от 4 цикъла."));
    QCOMPARE(run.savedMemory().cycle, 4);
    QVERIFY(QFileInfo::exists(QDir(run.setup.outputDir).filePath("obzor_cikal_4.md")));
    // Only the new file is taken in, at the first checkpoint.
    QCOMPARE(run.savedMemory().attachments, (QStringList{"goal_file_study.pdf", "pending_file_study.pdf"}));
    QCOMPARE(run.log.on("answer", "goal").first().value("text").toString(),
             QStringLiteral("Добавих 1 от прикачените статии като опора (1 намерени в OpenAlex)."));
    QCOMPARE(run.lastType(), QStringLiteral("finished"));
}

void TestSupervisor::memoryWithGoalOnlyStartsOver()
{
    Run run;
    // A run that ends before its configuration is saved leaves such a memory: a goal, but no
    // directions to go on with.
    ContextMemory stopped;
    stopped.goal = QStringLiteral("стара цел");
    run.writeMemory(stopped);
    run.start();
    QVERIFY(run.finish());

    QVERIFY(run.log.trail().contains("step config"));
    QVERIFY(run.log.ofType("error").isEmpty());
    QCOMPARE(run.savedMemory().goal, run.setup.goal);
    // No s1.json.bad file appears beside it, because this memory is simply replaced and not
    // treated as damaged.
    QCOMPARE(QDir(QFileInfo(run.setup.memoryPath).path()).entryList(QDir::Files), QStringList{"s1.json"});
}

void TestSupervisor::damagedMemoryIsKeptAsideAndReported_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("opening");
    // Valid as JSON, and with a hypothesis from three cycles, but without directions. Unlike a
    // memory with a goal alone it holds results that would be lost, so it must be kept aside.
    ContextMemory orphaned;
    orphaned.cycle = 3;
    orphaned.hyps.append(hypothesis("H1", "reviewed", 1250));
    // The text breaks off inside an array and does not parse. The next row does parse, but as a
    // string where an object is needed; both lead to the same notice.
    QTest::newRow("torn") << QByteArray("{\"directions\": [") << QStringLiteral("Записаната памет на изследването не може");
    QTest::newRow("not an object") << QByteArray("\"text\"") << QStringLiteral("Записаната памет на изследването не може");
    QTest::newRow("research without directions") << QJsonDocument(orphaned.toJson()).toJson()
                                                 << QStringLiteral("Записаната памет съдържа изследване без посоки");
}

void TestSupervisor::damagedMemoryIsKeptAsideAndReported()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, opening);

    Run run;
    // Opening a QFile creates no folders, so the folder of the memory has to be made first.
    QDir().mkpath(QFileInfo(run.setup.memoryPath).path());
    {
        // The block ends the life of the file object, which closes and flushes the file before the
        // supervisor reads it.
        QFile file(run.setup.memoryPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    run.start();
    QVERIFY(run.finish());

    // The end of the name is chosen during the run, so the file is found by pattern, and there
    // must be exactly one.
    const QStringList kept = QDir(QFileInfo(run.setup.memoryPath).path()).entryList({"s1.json.bad-*"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    // The damaged content must survive unchanged, since the run writes a new memory at the old
    // path.
    QCOMPARE(readFile(QFileInfo(run.setup.memoryPath).path() + "/" + kept.first()).toUtf8(), content);

    // Recovered, not failed: a notice naming the kept file, and the run goes
    // on from the start without a single error.
    QCOMPARE(run.log.trail().mid(0, 4), (QStringList{"status running", "fresh", "notice", "answer memory"}));
    const QVariantMap notice = run.log.ofType("notice").first();
    const QString text = notice.value("text").toString();
    QVERIFY2(text.startsWith(opening), qPrintable(text));
    QVERIFY2(text.contains(kept.first()), qPrintable(text));
    QCOMPARE(notice.value("keptAs").toString(), kept.first());
    QVERIFY(run.log.ofType("error").isEmpty());
    // Only the first "status running" is sent; recovering does not announce the run a second time.
    QCOMPARE(run.log.ofType("status").size(), 1);
    QCOMPARE(run.lastType(), QStringLiteral("finished"));
    QCOMPARE(run.savedMemory().goal, run.setup.goal);
}

void TestSupervisor::memoryThatCannotBeKeptAsideIsNotOverwritten()
{
    // A file that is not a memory and cannot be renamed, even by root.
    const QString path = QStringLiteral("/proc/self/status");
    // Elsewhere there is no file with these properties, so the test is skipped and not failed.
    if (!QFileInfo::exists(path))
        QSKIP("needs /proc");
    Run run;
    run.setup.memoryPath = path;
    run.start();
    QVERIFY(run.finish());
    // The run ends before its first phase. Without "fresh" and without any step it is plain that
    // nothing was begun that would later save over the file.
    QCOMPARE(run.log.trail(), (QStringList{"status running", "usage", "error"}));
    const QString text = run.log.last().value("text").toString();
    QVERIFY2(text.contains(path) && text.contains("Спирам, за да не я презапиша."), qPrintable(text));
}

void TestSupervisor::configurationErrorsEndTheRun_data()
{
    QTest::addColumn<bool>("fatal");
    // Both rows expect the same end: without a configuration there are no directions to work on,
    // so the flag makes no difference in this phase.
    QTest::newRow("fatal") << true;
    QTest::newRow("not fatal") << false;
}

void TestSupervisor::configurationErrorsEndTheRun()
{
    QFETCH(bool, fatal);
    Run run;
    // The return type is written out because the body only throws; it would otherwise be deduced
    // as void and not fit the hook.
    run.agents->onConfigure = [fatal](const AgentContext&, int) -> Agents::Configuration {
        throw LlmError(QStringLiteral("Ключът е отхвърлен (401)"), fatal);
    };
    run.start();
    QVERIFY(run.finish());

    const QStringList trail = run.log.trail();
    // The opened step is never closed: after "step config …" come only the counters and the error.
    QCOMPARE(trail.mid(trail.size() - 3), (QStringList{"step config …", "usage", "error"}));
    QCOMPARE(run.log.last().value("text").toString(), QStringLiteral("Ключът е отхвърлен (401)"));
    const ContextMemory memory = run.savedMemory();
    QCOMPARE(memory.goal, run.setup.goal); // the goal phase's state, nothing of the configuration
    QVERIFY(memory.directions.isEmpty());
    QVERIFY(memory.preferences.isEmpty());
}

void TestSupervisor::foreignExceptionInATaskEndsWithItsText()
{
    Run run;
    // One direction succeeds and the other throws something other than LlmError. The text of
    // what() must still reach the user as the error of the run.
    run.agents->onLiterature = [](const AgentContext&, const Direction& d) -> Agents::Literature {
        if (d.title == u"Посока Б")
            throw std::runtime_error("неочакван отговор на OpenAlex");
        return {};
    };
    run.start();
    QVERIFY(run.finish());
    QCOMPARE(run.lastType(), QStringLiteral("error"));
    QCOMPARE(run.log.last().value("text").toString(), QStringLiteral("неочакван отговор на OpenAlex"));
    // The phase sends no detail, although the task for the other direction had a result, because
    // one failed task fails the phase.
    QVERIFY(run.log.on("detail", "tools").isEmpty());
}

void TestSupervisor::extraCycleRunsOneMoreCycle()
{
    Run run({{"cycles", 2}});
    run.writeMemory(resumable(5)); // already past the maximum
    // The saved cycle 5 is already past the maximum of 2. The extra cycle is granted all the same,
    // runs as number 6 and closes with a text of its own.
    run.setup.extraCycles = 1;
    run.start();
    QVERIFY(run.finish());
    const QList<QVariantMap> closings = run.log.on("step", "memory");
    QCOMPARE(closings.size(), 1);
    QCOMPARE(closings.first().value("text").toString(),
             QStringLiteral("Състоянието е записано. Цикъл 6 приключи: допълнителният цикъл приключи."));
    QCOMPARE(run.lastType(), QStringLiteral("finished"));
}

void TestSupervisor::resumedRunNeverExceedsTheCycles_data()
{
    QTest::addColumn<int>("savedCycle");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<qint64>("usedCalls");
    QTest::addColumn<QList<int>>("runCycles");
    QTest::addColumn<QString>("closing");
    // The place %1 takes the reason: either the maximum of cycles or the spent budget.
    const QString noMore = QStringLiteral("Нов цикъл не започвам: %1. Пиша обзора.");
    // Killed in its last cycle: that cycle counts, the overview follows.
    QTest::newRow("interrupted in the last cycle")
        << 2 << 2 << qint64(0) << QList<int>{} << noMore.arg("достигнат е максимумът от 2 цикъла");
    QTest::newRow("past the cycles set") << 3 << 2 << qint64(0) << QList<int>{}
                                         << noMore.arg("достигнат е максимумът от 2 цикъла");
    // Three cycles of 131 make a budget of 393. All of it is spent after one saved cycle, so no
    // other starts, although two cycles would be left.
    QTest::newRow("budget of every start spent")
        << 1 << 3 << qint64(393) << QList<int>{} << noMore.arg("изразходван е бюджетът от 393 заявки");
    // The one row in which a cycle still runs: number 3, which then reaches the maximum.
    QTest::newRow("one cycle left")
        << 2 << 3 << qint64(0) << QList<int>{3}
        << QStringLiteral("Състоянието е записано. Цикъл 3 приключи: достигнат е максимумът от 3 цикъла.");
}

void TestSupervisor::resumedRunNeverExceedsTheCycles()
{
    QFETCH(int, savedCycle);
    QFETCH(int, cycles);
    QFETCH(qint64, usedCalls);
    QFETCH(QList<int>, runCycles);
    QFETCH(QString, closing);

    Run run({{"cycles", cycles}, {"stop", QStringLiteral("Бюджет")}});
    run.writeResumable(savedCycle, {hypothesis("H1", "reviewed", 1250)});
    // Stands for the calls of earlier starts; the scripted roles add none to them.
    run.setup.used.calls = usedCalls;
    run.start();
    QVERIFY(run.finish());

    QList<int> ran;
    // A "step supervisor" event appears once per planned cycle, so its numbers show which cycles
    // ran.
    for (const QVariantMap& plan : run.log.on("step", "supervisor"))
        ran.append(plan.value("cycle").toInt());
    QCOMPARE(ran, runCycles);
    QCOMPARE(run.log.on("step", "memory").last().value("text").toString(), closing);
    QCOMPARE(run.lastType(), QStringLiteral("finished"));
    // value(0) gives 0 for an empty list, so the saved cycle is expected when none ran: max(2, 0)
    // = 2. In the last row it is max(2, 3) = 3.
    QCOMPARE(run.log.last().value("cycle").toInt(), std::max(savedCycle, runCycles.value(0)));
    QVERIFY(run.log.ofType("fresh").isEmpty());
}

void TestSupervisor::usageCountsOnFromEarlierStarts_data()
{
    QTest::addColumn<qint64>("usedCalls");
    QTest::addColumn<int>("cyclesRun");
    // A budget of 7 exempt calls and two cycles of 131; the scripted roles
    // call no model, so only the earlier starts' calls count.
    QTest::newRow("no calls before") << qint64(0) << 2;
    // The limit is 7 + 2 × 131 = 269. With 131 calls used there is room after cycle 1, so cycle 2
    // follows.
    QTest::newRow("half the budget spent before") << qint64(131) << 2;
    // The limit of 269 is reached from the start, yet a new run still does its first cycle and
    // stops after it. A resumed run in the same position starts none.
    QTest::newRow("the whole budget spent before") << qint64(269) << 1;
}

void TestSupervisor::usageCountsOnFromEarlierStarts()
{
    QFETCH(qint64, usedCalls);
    QFETCH(int, cyclesRun);

    Run run({{"cycles", 2}, {"stop", QStringLiteral("Бюджет")}});
    // The order is calls, input tokens, output tokens, exempt calls and OpenAlex searches, as the
    // comparisons below show.
    run.setup.used = {usedCalls, 1000, 2000, 7, 5};
    run.start();
    QVERIFY(run.finish());

    const QVariantMap usage = run.log.ofType("usage").last();
    QCOMPARE(usage.value("calls").toLongLong(), usedCalls);
    QCOMPARE(usage.value("inputTokens").toLongLong(), 1000);
    QCOMPARE(usage.value("outputTokens").toLongLong(), 2000);
    QCOMPARE(usage.value("openAlexSearches").toInt(), 5);
    QCOMPARE(usage.value("exemptCalls").toLongLong(), 7);
    // The exempt calls of earlier starts stay outside the budget.
    QCOMPARE(usage.value("queriesLimit").toLongLong(), 7 + 2 * 131);
    // The number of planned cycles shows whether the earlier calls were held against the budget.
    QCOMPARE(run.log.on("step", "supervisor").size(), cyclesRun);
    QCOMPARE(run.log.last().value("calls").toLongLong(), usedCalls);
}

void TestSupervisor::resumedRunCountsWhatItsMemoryCost()
{
    // Killed after the memory's save and before the session heard of it:
    // the session says 40 calls, the memory's answers cost 269, the whole
    // budget of 7 exempt calls and two cycles of 131, so no cycle is left.
    Run run({{"cycles", 2}, {"stop", QStringLiteral("Бюджет")}});
    ContextMemory memory = resumable(1);
    // These counters are higher than the session's, 269 calls against 40 and 12 searches against
    // 3, and must win over them.
    memory.usage = {{"calls", qint64(269)}, {"inputTokens", qint64(3228)}, {"outputTokens", qint64(1076)},
                    {"openAlexSearches", 12}, {"exemptCalls", qint64(7)}};
    run.writeMemory(memory);
    run.setup.used = {40, 480, 160, 7, 3};
    run.start();
    QVERIFY(run.finish());

    // With the session's 40 calls there would have been room below 269 and cycle 2 would have run.
    QVERIFY(run.log.on("step", "supervisor").isEmpty());
    QVariantMap usage = run.log.ofType("usage").last();
    QCOMPARE(usage.value("calls").toLongLong(), 269);
    QCOMPARE(usage.value("inputTokens").toLongLong(), 3228);
    QCOMPARE(usage.value("openAlexSearches").toInt(), 12);
    // Every save keeps the counters of its answers.
    usage.remove("type");
    // Both sides are turned into JSON, so that a number read back from the file may have another
    // variant type than the one in the event. The "type" entry belongs to the event alone and was
    // removed above.
    QCOMPARE(QJsonObject::fromVariantMap(run.savedMemory().usage), QJsonObject::fromVariantMap(usage));
}

void TestSupervisor::runThatCannotSaveStopsBeforePayingMore_data()
{
    QTest::addColumn<int>("resumeAfter"); // cycles of a memory to resume; -1 a new run
    QTest::addColumn<int>("failSavesFrom"); // 0: the memory's folder cannot be made
    QTest::addColumn<QString>("lastCall");  // the last call before the failed save
    // Saves: the goal's, the configuration's, then one per phase that changed the memory.
    QTest::newRow("new run, folder that cannot be made") << -1 << 0 << QStringLiteral("findWork");
    // The attached file is looked up in the goal phase, ahead of that phase's save, so findWork is
    // already paid for when the first save fails.
    QTest::newRow("new run, disk full at the first save") << -1 << 1 << QStringLiteral("findWork");
    // The goal and the configuration are saved as first and second, so the third save is the
    // literature's. The next row fails one save later, after the generation.
    QTest::newRow("disk full after the literature") << -1 << 3 << QStringLiteral("literature");
    QTest::newRow("disk full after the generation") << -1 << 4 << QStringLiteral("generate");
    // A resumed run saves before it asks for anything, so no call at all may appear.
    QTest::newRow("resumed run, disk full at once") << 1 << 1 << QString();
}

void TestSupervisor::runThatCannotSaveStopsBeforePayingMore()
{
    QFETCH(int, resumeAfter);
    QFETCH(int, failSavesFrom);
    QFETCH(QString, lastCall);

    Run run({{"cycles", 2}});
    // Gives the goal phase of a new run something to look up before it saves.
    run.setup.attachments = {QStringLiteral("deep_learning-review.pdf")};
    if (resumeAfter >= 0)
        run.writeResumable(resumeAfter, {hypothesis("H1", "reviewed", 1250)});
    // Empty for a new run, as there is no file yet.
    const QByteArray before = readFile(run.setup.memoryPath).toUtf8();
    // With 0 the scripted failure stays off, so here the real save has to fail. This row writes no
    // memory first, so the folder's place is still free for the blocking file.
    if (failSavesFrom == 0)
        blockFolder(run.home.filePath("memory")); // nothing can be saved below it
    run.agents->failSavesFrom = failSavesFrom;
    ScriptedAgents* agents = run.agents;
    run.start();
    QVERIFY(run.finish());

    // Nothing is asked once the memory could not be kept: at most the calls
    // of the phase whose save failed were paid for.
    QStringList calls = agents->calls();
    // A save is noted even when it fails, so the saves are taken out to leave only the calls to
    // the roles.
    calls.removeAll(QStringLiteral("save"));
    // Entries carry arguments, such as the title after findWork, so only the first word is
    // compared.
    QCOMPARE(calls.isEmpty() ? QString() : calls.last().section(u' ', 0, 0), lastCall);
    QCOMPARE(run.lastType(), QStringLiteral("error"));
    const QString text = run.log.last().value("text").toString();
    // A folder that cannot be made is reported with its path, a full disk with the text that the
    // scripted save returned.
    QVERIFY2(text.startsWith(failSavesFrom == 0 ? QStringLiteral("Паметта не може да се запише в „")
                                                : ScriptedAgents::diskFull),
             qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral(
                 " – изпълнението спира, за да не се плащат заявки, които после не могат да се възстановят")),
             qPrintable(text));
    // Told once, by the run's error, not by an answer besides.
    QVERIFY(run.log.on("answer", "memory").size() == (resumeAfter >= 0 ? 1 : 0));
    QVERIFY(run.log.ofType("finished").isEmpty());
    // A failed first save must leave an earlier memory as it was. For a new run both readings are
    // empty, which shows that no content was left behind.
    if (failSavesFrom == 1)
        QCOMPARE(readFile(run.setup.memoryPath).toUtf8(), before);
}

QTEST_GUILESS_MAIN(TestSupervisor)
