#include "tst_supervisor_cases.h"

#include "SupervisorTestKit.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTest>

using namespace SupervisorTestKit;

namespace {

int indexOf(const QStringList& trail, const QString& line, int from = 0)
{
    return int(trail.indexOf(line, from));
}

} // namespace

void TestSupervisor::stopDuringAPhaseEndsStopped_data()
{
    QTest::addColumn<QString>("phase");
    QTest::newRow("configuration") << QStringLiteral("config");
    QTest::newRow("literature") << QStringLiteral("tools");
    QTest::newRow("generation") << QStringLiteral("gen");
    QTest::newRow("reflection") << QStringLiteral("refl");
    QTest::newRow("proximity") << QStringLiteral("prox");
    QTest::newRow("ranking") << QStringLiteral("rank");
    QTest::newRow("evolution") << QStringLiteral("evol");
    QTest::newRow("meta-review") << QStringLiteral("meta");
    QTest::newRow("overview") << QStringLiteral("overview");
}

void TestSupervisor::stopDuringAPhaseEndsStopped()
{
    QFETCH(QString, phase);
    Run run;
    Latch latch;
    Supervisor& supervisor = run.make();
    ScriptedAgents& agents = *run.agents;
    if (phase == u"config")
        agents.onConfigure = held(agents.onConfigure, &latch, &supervisor);
    else if (phase == u"tools")
        agents.onLiterature = held(agents.onLiterature, &latch, &supervisor);
    else if (phase == u"gen")
        agents.onGenerate = held(agents.onGenerate, &latch, &supervisor);
    else if (phase == u"refl")
        agents.onReflect = held(agents.onReflect, &latch, &supervisor);
    else if (phase == u"prox")
        agents.onProximity = held(agents.onProximity, &latch, &supervisor);
    else if (phase == u"rank")
        agents.onCompare = held(agents.onCompare, &latch, &supervisor);
    else if (phase == u"evol")
        agents.onEvolve = held(agents.onEvolve, &latch, &supervisor);
    else if (phase == u"meta")
        agents.onMetaReview = held(agents.onMetaReview, &latch, &supervisor);
    else
        agents.onOverview = held(agents.onOverview, &latch, &supervisor);
    supervisor.start();
    QVERIFY(latch.waitHeld());
    supervisor.requestStop();
    latch.open();
    QVERIFY(run.finish());

    const QStringList trail = run.log.trail();
    QCOMPARE(trail.mid(trail.size() - 2), (QStringList{"usage", "status stopped"}));
    QVERIFY(!trail.contains("finished"));
    QVERIFY(!trail.contains("detail " + phase)); // the phase reports nothing after a stop
    QVERIFY(QFileInfo::exists(run.setup.memoryPath));
    QVERIFY(!QFileInfo::exists(QDir(run.setup.outputDir).filePath("obzor_cikal_1.md")));
    // Nothing of the stopped phase reaches the memory.
    const ContextMemory memory = run.savedMemory();
    if (phase == u"tools")
        QVERIFY(memory.works.isEmpty());
    if (phase == u"gen")
        QVERIFY(memory.hyps.isEmpty());
    if (phase == u"refl") {
        for (const Hypothesis& h : memory.hyps)
            QCOMPARE(h.status, QStringLiteral("new"));
    }
    if (phase == u"rank") {
        QVERIFY(memory.matches.isEmpty());
        for (const Hypothesis& h : memory.hyps)
            QCOMPARE(h.elo, 1200.0);
    }
    if (phase == u"evol")
        QCOMPARE(memory.hyps.size(), 2);
    if (phase == u"meta")
        QVERIFY(memory.reviewNotes.isEmpty());
}

void TestSupervisor::pauseHoldsAtTheNextPhaseAndKeepsTheInbox()
{
    Run run;
    Latch latch;
    run.agents->onConfigure = held(run.agents->onConfigure, &latch);
    Supervisor& supervisor = run.start();
    QVERIFY(latch.waitHeld());
    supervisor.setPaused(true);
    supervisor.addGuidance(QStringLiteral("Повече полеви данни"));
    latch.open();
    QVERIFY(run.log.waitForStatus("paused"));

    // Held at the cycle plan's checkpoint; the guidance waits in the inbox.
    QStringList trail = run.log.trail();
    QCOMPARE(trail.mid(trail.size() - 2), (QStringList{"usage", "status paused"}));
    QVERIFY(!trail.contains("step loop"));

    supervisor.setPaused(false);
    QVERIFY(run.finish());
    trail = run.log.trail();
    const int paused = indexOf(trail, "status paused");
    QCOMPARE(trail.mid(paused, 5),
             (QStringList{"status paused", "status running", "step loop", "answer loop", "detail supervisor"}));
    QCOMPARE(run.log.on("step", "loop").first().value("text").toString(),
             QStringLiteral("Насока от учения: Повече полеви данни"));
    QCOMPARE(run.savedMemory().guidance, QStringList{"Повече полеви данни"});
    QCOMPARE(run.lastType(), QStringLiteral("finished"));
}

void TestSupervisor::stopWhilePausedSendsNoRunning()
{
    Run run;
    Supervisor& supervisor = run.make();
    supervisor.setPaused(true); // the first checkpoint is the configuration's
    supervisor.start();
    QVERIFY(run.log.waitForStatus("paused"));
    supervisor.requestStop();
    QVERIFY(run.finish());
    const QStringList trail = run.log.trail();
    QCOMPARE(trail.mid(trail.size() - 3), (QStringList{"status paused", "usage", "status stopped"}));
    QVERIFY(run.log.on("step", "config").isEmpty());
}

void TestSupervisor::destroyingAPausedSupervisorDoesNotHang()
{
    Run run({{"cycles", 2}});
    run.writeMemory(resumable(1));
    Supervisor& supervisor = run.make();
    supervisor.setPaused(true);
    supervisor.start();
    QVERIFY(run.log.waitForStatus("paused"));
    delete run.supervisor; // returns only once the thread has ended
    run.supervisor = nullptr;
    const QStringList trail = run.log.trail();
    QCOMPARE(trail.mid(trail.size() - 3), (QStringList{"status paused", "usage", "status stopped"}));
    QCOMPARE(run.savedMemory().cycle, 2); // the cycle was opened, then saved on the way out
}

void TestSupervisor::finishEarlyWaitsForAReviewedHypothesis()
{
    Run run({{"cycles", 2}});
    run.writeResumable(0, {hypothesis("H1", "new", 1300)});
    Supervisor& supervisor = run.make();
    supervisor.finishEarly();
    supervisor.start();
    QVERIFY(run.finish());

    // Nothing is reviewed until the first reflection: the cycle runs up to
    // it, then the announcement comes at the memory phase.
    const QStringList trail = run.log.trail();
    QCOMPARE(run.log.on("step", "loop").size(), 1);
    QVERIFY(indexOf(trail, "step refl") < indexOf(trail, "step loop"));
    QVERIFY(!trail.contains("step prox …"));
    const QList<QVariantMap> closings = run.log.on("step", "memory");
    QCOMPARE(closings.size(), 1);
    QVERIFY(closings.last().value("text").toString().endsWith(QStringLiteral("приключвам по ваша молба.")));
    QCOMPARE(run.lastType(), QStringLiteral("finished"));
}

void TestSupervisor::finishEarlyEndsThePassAndWritesTheOverview()
{
    Run run({{"cycles", 5}});
    run.writeResumable(1, {hypothesis("H1", "reviewed", 1250), hypothesis("H2", "new", 1300)});
    Latch latch;
    run.agents->onLiterature = held(run.agents->onLiterature, &latch);
    Supervisor& supervisor = run.start();
    QVERIFY(latch.waitHeld());
    supervisor.finishEarly();
    latch.open();
    QVERIFY(run.finish());

    const QList<QVariantMap> announced = run.log.on("step", "loop");
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.first().value("text").toString(),
             QStringLiteral("Учений поиска да приключа: пропускам останалите фази и пиша обзора."));
    QCOMPARE(announced.first().value("badge").toString(), QStringLiteral("край"));
    const QList<QVariantMap> closings = run.log.on("step", "memory");
    QCOMPARE(closings.size(), 1);
    QCOMPARE(closings.first().value("text").toString(),
             QStringLiteral("Състоянието е записано. Цикъл 2 приключи: приключвам по ваша молба."));
    QVERIFY(run.agents->calls().contains("overview H1")); // the reviewed one, not the higher-rated new one
    QCOMPARE(run.log.last().value("leader").toString(), QStringLiteral("H1"));
    QCOMPARE(run.log.last().value("leaderElo").toInt(), 1250);
    QCOMPARE(run.log.last().value("hyps").toInt(), 2);
}

void TestSupervisor::finishEarlyAtTheTopOfAPassSkipsTheMemoryPhase()
{
    Run run({{"cycles", 5}});
    run.writeResumable(2, {hypothesis("H1", "reviewed", 1250)});
    Supervisor& supervisor = run.make();
    supervisor.finishEarly();
    supervisor.start();
    QVERIFY(run.finish());

    // The usage of the save that checks the memory can still be written.
    QCOMPARE(run.log.trail().mid(0, 5),
             (QStringList{"status running", "answer memory", "usage", "step loop", "step overview …"}));
    QVERIFY(run.log.on("step", "memory").isEmpty());
    QCOMPARE(run.log.last().value("cycle").toInt(), 2);
    QVERIFY(QFileInfo::exists(QDir(run.setup.outputDir).filePath("obzor_cikal_2.md")));
}

void TestSupervisor::inboxIsTakenInAtCheckpoints()
{
    Run run;
    const QString long81 = QString(81, u'ж');
    run.setup.guidance = {QStringLiteral("g0")};
    run.setup.hypotheses = {long81};
    Latch latch;
    run.agents->onConfigure = held(run.agents->onConfigure, &latch);
    Supervisor& supervisor = run.start();
    QVERIFY(latch.waitHeld());
    supervisor.addGuidance(QStringLiteral("g1"));
    supervisor.addHypothesis(QStringLiteral("втора"));
    supervisor.addGuidance(QStringLiteral("g2"));
    latch.open();
    QVERIFY(run.finish());

    // Queued before the start: taken in by the goal phase, before the configuration.
    const QStringList trail = run.log.trail();
    QVERIFY(indexOf(trail, "step loop") < indexOf(trail, "step config …"));
    QStringList loopTexts;
    for (const QVariantMap& e : run.log.all()) {
        if (e.value("node") == QStringLiteral("loop"))
            loopTexts.append(e.value("text").toString());
    }
    QCOMPARE(loopTexts, (QStringList{
                            "Насока от учения: g0",
                            "Записах насоката ви за Supervisor — ще се отчете в следващото генериране и рецензиране.",
                            "Хипотеза от учения: " + long81,
                            "Приех хипотезата ви като H1 и я пускам в Рефлексия и турнира.",
                            "Насока от учения: g1",
                            "Записах насоката ви за Supervisor — ще се отчете в следващото генериране и рецензиране.",
                            "Насока от учения: g2",
                            "Записах насоката ви за Supervisor — ще се отчете в следващото генериране и рецензиране.",
                            "Хипотеза от учения: втора",
                            "Приех хипотезата ви като H2 и я пускам в Рефлексия и турнира.",
                        }));

    const ContextMemory memory = run.savedMemory();
    QCOMPARE(memory.guidance, (QStringList{"g0", "g1", "g2"}));
    QCOMPARE(memory.hyps.at(1).origin, QStringLiteral("scientist"));
    const Hypothesis first = memory.hyps.at(0);
    QCOMPARE(first.title, long81.left(80));
    QCOMPARE(first.statement, long81);
    QCOMPARE(first.origin, QStringLiteral("scientist"));
    QCOMPARE(first.cycle, 0);
    QCOMPARE(first.status, QStringLiteral("reviewed")); // reviewed like a generated one
    QCOMPARE(memory.hyps.at(1).cycle, 1); // taken in at the cycle plan's checkpoint
    QVERIFY(memory.hyps.at(1).matches > 0); // it entered the tournament
    const QVariantList firstLive = run.log.ofType("live").first().value("hyps").toList();
    QCOMPARE(firstLive.at(1).toMap().value("id").toString(), QStringLiteral("H2"));
    QCOMPARE(firstLive.at(1).toMap().value("elo").toDouble(), 1200.0); // at the starting rating
    // The generation goes on from there, in whatever order its tasks end.
    QCOMPARE(QSet<QString>({memory.hyps.at(2).id, memory.hyps.at(3).id}), QSet<QString>({"H3", "H4"}));
    QCOMPARE(run.log.on("step", "loop").at(1).value("badge").toString(), QStringLiteral("H1"));
}

void TestSupervisor::attachmentsAreLookedUpByTitle()
{
    Run run;
    run.setup.attachments = {QStringLiteral("/data/deep_learning-review.pdf"), QStringLiteral("a-b.pdf"),
                             QStringLiteral("notfound_paper.pdf")};
    run.agents->onFindWork = [found = run.agents->onFindWork](const QString& title) {
        return title.startsWith(u"notfound") ? OpenAlex::WorksPage() : found(title);
    };
    Latch latch;
    run.agents->onLiterature = held(run.agents->onLiterature, &latch);
    Supervisor& supervisor = run.start();
    QVERIFY(latch.waitHeld());
    supervisor.addAttachments({QStringLiteral("late_attached_study.pdf"), QStringLiteral("x.pdf")});
    latch.open();
    QVERIFY(run.finish());

    QCOMPARE(run.agents->calls().filter("findWork"),
             (QStringList{"findWork deep learning review", "findWork notfound paper", "findWork late attached study"}));
    // No answer during the goal phase; one for the files added in the cycle.
    const QList<QVariantMap> answers = run.log.on("answer", "goal");
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().value("text").toString(),
             QStringLiteral("Добавих 2 от прикачените статии като опора (1 намерени в OpenAlex)."));
    const ContextMemory memory = run.savedMemory();
    QCOMPARE(memory.attachments.size(), 5);
    QCOMPARE(memory.seedWorks.size(), 2);
    QVERIFY(memory.works.contains("W-seed"));
}
