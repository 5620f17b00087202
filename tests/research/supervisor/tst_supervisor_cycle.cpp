#include "tst_supervisor_cases.h"

#include "SupervisorTestKit.h"
#include "research/agents/DetailRows.h"

#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <cmath>

using namespace SupervisorTestKit;

namespace {

QVariantMap sectionOf(const QVariantMap& detail, const QString& heading)
{
    for (const QVariant& s : detail.value("sections").toList()) {
        if (s.toMap().value("h").toString() == heading)
            return s.toMap();
    }
    return {};
}

QList<QVariantMap> itemsOf(const QVariantMap& section)
{
    QList<QVariantMap> list;
    for (const QVariant& row : section.value("items").toList())
        list.append(row.toMap());
    return list;
}

QStringList textsOf(const QVariantMap& section)
{
    QStringList list;
    for (const QVariantMap& row : itemsOf(section))
        list.append(row.value("t").toString());
    return list;
}

QStringList headingsOf(const QVariantMap& detail)
{
    QStringList list;
    for (const QVariant& s : detail.value("sections").toList())
        list.append(s.toMap().value("h").toString());
    return list;
}

QStringList metricsOf(const QVariantMap& event)
{
    QStringList list;
    for (const QVariant& m : event.value("metrics").toList())
        list.append(m.toMap().value("k").toString() + "=" + m.toMap().value("v").toString());
    return list;
}

QStringList textsOf(const QList<QVariantMap>& events)
{
    QStringList list;
    for (const QVariantMap& e : events)
        list.append(e.value("text").toString());
    return list;
}

// The closing (not working) steps of a node.
QList<QVariantMap> closingSteps(const EventLog& log, const QString& node)
{
    QList<QVariantMap> list;
    for (const QVariantMap& e : log.on("step", node)) {
        if (!e.value("working").toBool())
            list.append(e);
    }
    return list;
}

QStringList workingTexts(const EventLog& log, const QString& node)
{
    QStringList list;
    for (const QVariantMap& e : log.on("step", node)) {
        if (e.value("working").toBool())
            list.append(e.value("text").toString());
    }
    return list;
}

Hypothesis played(const QString& id, double elo)
{
    Hypothesis h = hypothesis(id, "reviewed", elo);
    h.matches = 1;
    return h;
}

QVariantMap liveOf(const QVariantMap& event, const QString& id)
{
    for (const QVariant& h : event.value("hyps").toList()) {
        if (h.toMap().value("id").toString() == id)
            return h.toMap();
    }
    return {};
}

ContextMemory withDirections(const QStringList& titles)
{
    ContextMemory memory = resumable(0);
    memory.directions.clear();
    for (const QString& title : titles)
        memory.directions.append(direction(title, title));
    return memory;
}

// The last event of a type before the first event with this trail line.
QVariantMap lastBefore(const EventLog& log, const QString& type, const QString& line)
{
    QVariantMap found;
    for (const QVariantMap& e : log.all()) {
        if (EventLog::line(e) == line)
            break;
        if (e.value("type").toString() == type)
            found = e;
    }
    return found;
}

const auto nothingGenerated = [](const AgentContext&, const Direction&, const Agents::Literature&, int,
                                 const Agents::GenerationRun&) { return Agents::GenerationResult(); };
const auto nothingEvolved = [](const AgentContext&, const Hypothesis&, const QList<Hypothesis>&, int) {
    return Agents::EvolutionResult();
};

} // namespace

void TestSupervisor::generationGivesIdsInArrivalOrder()
{
    Run run({{"cycles", 1}, {"hyps", 4}, {"elo", 1300}});
    run.writeResumable(0, {});
    Latch firstDirection;
    run.agents->onGenerate = [&firstDirection](const AgentContext&, const Direction& d, const Agents::Literature&,
                                               int count, const Agents::GenerationRun& genRun) {
        if (d.title == u"Посока А")
            firstDirection.hold(); // until the second direction's result is in
        Agents::GenerationResult result;
        const QString letter = d.title.right(1);
        for (int i = 1; i <= count; ++i)
            result.hypotheses.append(generated(letter + QString::number(i), d.title));
        result.rows = {Agents::resultItem("дърво " + letter)};
        result.pruned = 1;
        result.levels = 3;
        result.trees = 1;
        result.evaluated = genRun.ultraLong ? -1 : 0; // never the ultra-long search
        return result;
    };
    run.start();
    QVERIFY(run.log.waitFor([](const QVariantMap& e) { return e.value("type").toString() == u"live"; }));
    firstDirection.open();
    QVERIFY(run.finish());

    QVERIFY(run.agents->calls().contains("generate Посока А 2"));
    // Ids in arrival order; the memory in direction order.
    ContextMemory memory = run.savedMemory();
    QStringList idsAndTitles;
    for (const Hypothesis& h : memory.hyps.mid(0, 4)) {
        idsAndTitles.append(h.id + " " + h.title);
        QCOMPARE(h.cycle, 1);
        QCOMPARE(h.origin, QStringLiteral("generation"));
    }
    QCOMPARE(idsAndTitles, (QStringList{"H3 А1", "H4 А2", "H1 Б1", "H2 Б2"}));
    const QVariantMap firstLive = run.log.ofType("live").first();
    QCOMPARE(liveOf(firstLive, "H1").value("elo").toDouble(), 1300.0);
    QCOMPARE(liveOf(firstLive, "H2").value("title").toString(), QStringLiteral("Б2"));
    QVERIFY(liveOf(firstLive, "H3").isEmpty());

    const QVariantMap detail = run.log.on("detail", "gen").first();
    QCOMPARE(metricsOf(detail), (QStringList{"Хипотези=4", "Отрязани=2", "Нива=3"}));
    const QVariantMap section = sectionOf(detail, "ToT 1 · дърво от допускания");
    QCOMPARE(section.value("note").toString(), QStringLiteral("BFS, b=2"));
    QCOMPARE(textsOf(section), (QStringList{"дърво А", "H3 · А1", "H4 · А2", "дърво Б", "H1 · Б1", "H2 · Б2"}));
    const QVariantMap row = itemsOf(section).at(1);
    QCOMPARE(row.value("lvl").toInt(), 1);
    QCOMPARE(row.value("bold").toBool(), true);
    QCOMPARE(row.value("tag").toString(), QStringLiteral("хипотеза"));
    QCOMPARE(row.value("tone").toString(), QStringLiteral("ok"));
    const QVariantMap closing = closingSteps(run.log, "gen").first();
    QCOMPARE(closing.value("text").toString(),
             QStringLiteral("Генерирах 4 хипотези от дърво с 3 нива. 2 слаби клона отрязах по пътя (BFS)."));
    QCOMPARE(closing.value("badge").toString(), QStringLiteral("4 хипотези"));
    QCOMPARE(run.log.on("answer", "gen").first().value("text").toString(), closing.value("text").toString());
}

void TestSupervisor::generationTextsFollowTheSwitches_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("directions");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("closing");

    QTest::newRow("tree, fast") << QVariantMap{{"hyps", 8}} << 3 << "generate Посока 1 3"
                                << "Строя дърво от допускания за 3 посоки…" << "ToT 1 · дърво от допускания"
                                << "BFS, b=2" << "Генерирах 3 хипотези от дърво с 1 нива. 0 слаби клона отрязах по пътя (BFS).";
    QTest::newRow("tree, deep") << QVariantMap{{"hyps", 8}, {"mode", "Задълбочен"}, {"search", "DFS"}, {"b", 3}} << 1
                                << "generate Посока 1 8" << "Строя дърво от допускания за 1 посока…"
                                << "ToT 1 · дърво от допускания" << "DFS, b=3, задълбочен"
                                << "Генерирах 1 хипотеза от дърво с 1 нива. 0 слаби клона отрязах по пътя (DFS).";
    QTest::newRow("chains") << QVariantMap{{"hyps", 2}, {"t1", false}} << 5 << "generate Посока 1 1"
                            << "Генерирам хипотези…" << "Вериги от допускания" << ""
                            << "Генерирах 5 хипотези по веригите от допускания.";
    QTest::newRow("ultra-long without the tree") << QVariantMap{{"hyps", 2}, {"t1", false}, {"mode", "Свръхдълъг"}} << 2
                                                 << "generate Посока 1 1" << "Генерирам хипотези…"
                                                 << "Вериги от допускания" << ""
                                                 << "Генерирах 2 хипотези по веригите от допускания.";
}

void TestSupervisor::generationTextsFollowTheSwitches()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, directions);
    QFETCH(QString, call);
    QFETCH(QString, opening);
    QFETCH(QString, heading);
    QFETCH(QString, note);
    QFETCH(QString, closing);

    params.insert("cycles", 1);
    Run run(params);
    QStringList titles;
    for (int i = 1; i <= directions; ++i)
        titles.append(QStringLiteral("Посока %1").arg(i));
    run.writeMemory(withDirections(titles));
    run.start();
    QVERIFY(run.finish());

    QVERIFY2(run.agents->calls().contains(call), qPrintable(run.agents->calls().join('\n')));
    QVERIFY(run.agents->calls().filter("ultra").isEmpty());
    QCOMPARE(workingTexts(run.log, "gen"), QStringList{opening});
    const QVariantMap detail = run.log.on("detail", "gen").first();
    QCOMPARE(headingsOf(detail), QStringList{heading});
    QCOMPARE(sectionOf(detail, heading).value("note").toString(), note);
    QCOMPARE(closingSteps(run.log, "gen").first().value("text").toString(), closing);
}

void TestSupervisor::ultraLongSearchReportsProgressOncePerRun()
{
    Run run({{"cycles", 2}, {"hyps", 1}, {"mode", "Свръхдълъг"}});
    run.home.setEnv("QX_TOT_SECONDS", "90");
    run.writeMemory(withDirections({"Посока А"}));
    ScriptedAgents* agents = run.agents;
    std::atomic<bool> predicatesSet{false}, deadlineAhead{false};
    run.agents->onGenerate = [agents, &predicatesSet, &deadlineAhead](const AgentContext&, const Direction& d, const Agents::Literature&,
                                                  int, const Agents::GenerationRun& genRun) {
        Agents::GenerationResult result;
        result.hypotheses = {generated("Дълга", d.title)};
        result.levels = 3;
        result.trees = 1;
        if (!genRun.ultraLong)
            return result;
        predicatesSet = genRun.stop && !genRun.stop() && genRun.finish && !genRun.finish();
        deadlineAhead = !genRun.deadline.hasExpired(); // 90 s from the decision
        genRun.progress(1, 1, 3);               // reported at once
        agents->setClock(19999);
        genRun.progress(1, 2, 6); // too soon
        agents->setClock(20000);
        genRun.progress(2, 1, 9); // 20 s after the first
        agents->setClock(150000);
        result.trees = 2;
        result.evaluated = 9;
        result.pruned = 1;
        return result;
    };
    run.start();
    QVERIFY(run.finish());

    QVERIFY(predicatesSet);
    QVERIFY(deadlineAhead);
    QCOMPARE(run.agents->calls().filter("generate"),
             (QStringList{"generate Посока А 1 ultra", "generate Посока А 1"}));
    const QStringList working = workingTexts(run.log, "gen");
    QCOMPARE(working.mid(0, 4),
             (QStringList{"Строя дърво от допускания за 1 посока…",
                          "Свръхдълго търсене: строя дървета от допускания поне 2 мин…",
                          "Свръхдълго търсене: 0 от поне 2 мин · 1 дърво · 3 оценени състояния · 0 заявки.",
                          "Свръхдълго търсене: 0 от поне 2 мин · 2 дървета · 9 оценени състояния · 0 заявки."}));
    QCOMPARE(working.size(), 5); // and the second cycle's opening only
    // Every progress step is followed by the usage counters.
    const QStringList trail = run.log.trail();
    const int firstProgress = int(trail.indexOf("step gen …", trail.indexOf("step gen …") + 2));
    QCOMPARE(trail.at(firstProgress + 1), QStringLiteral("usage"));

    const QList<QVariantMap> closings = closingSteps(run.log, "gen");
    QCOMPARE(closings.first().value("text").toString(),
             QStringLiteral("Свръхдълго търсене: 2 мин, 2 дървета с по 3 нива и 9 оценени състояния (0 заявки). "
                            "От тях избрах с гласуване 1 хипотеза; 1 слаб клон отрязах по пътя (BFS)."));
    QCOMPARE(metricsOf(closings.first()), (QStringList{"Хипотези=1", "Отрязани=1", "Нива=3", "Дървета=2"}));
    QCOMPARE(sectionOf(run.log.on("detail", "gen").first(), "ToT 1 · дърво от допускания").value("note").toString(),
             QStringLiteral("BFS, b=2, свръхдълъг"));
    // The second cycle has generated hypotheses: the normal mode.
    QCOMPARE(metricsOf(closings.at(1)), (QStringList{"Хипотези=1", "Отрязани=0", "Нива=3"}));
}

void TestSupervisor::ultraLongSearchThatFoundNothingIsNotRepeated()
{
    Run run({{"cycles", 2}, {"hyps", 1}, {"mode", "Свръхдълъг"}});
    run.home.unsetEnv("QX_TOT_SECONDS");
    run.writeMemory(withDirections({"Посока А"}));
    run.agents->onGenerate = nothingGenerated;
    run.start();
    QVERIFY(run.finish());

    QCOMPARE(run.agents->calls().filter("generate"),
             (QStringList{"generate Посока А 1 ultra", "generate Посока А 1"}));
    QCOMPARE(workingTexts(run.log, "gen").at(1),
             QStringLiteral("Свръхдълго търсене: строя дървета от допускания поне 90 мин…"));
    QCOMPARE(run.lastType(), QStringLiteral("finished"));
}

void TestSupervisor::ultraLongSearchHoldsWhilePaused_data()
{
    QTest::addColumn<bool>("resume");
    QTest::newRow("resumed") << true;
    QTest::newRow("stopped") << false;
}

void TestSupervisor::ultraLongSearchHoldsWhilePaused()
{
    QFETCH(bool, resume);
    Run run({{"cycles", 1}, {"hyps", 1}, {"mode", "Свръхдълъг"}});
    run.home.setEnv("QX_TOT_SECONDS", "60");
    run.writeMemory(withDirections({"Посока А"}));
    Latch inSearch;
    std::atomic<bool> passed{false};
    run.agents->onGenerate = [&](const AgentContext&, const Direction& d, const Agents::Literature&, int,
                                 const Agents::GenerationRun& genRun) {
        inSearch.hold();
        genRun.progress(1, 1, 1); // waits here while the run is paused
        passed = true;
        Agents::GenerationResult result;
        result.hypotheses = {generated("Дълга", d.title)};
        return result;
    };
    Supervisor& supervisor = run.start();
    QVERIFY(inSearch.waitHeld());
    supervisor.setPaused(true);
    inSearch.open();
    if (resume) {
        supervisor.setPaused(false);
        QVERIFY(run.finish());
        QVERIFY(passed);
        QCOMPARE(run.lastType(), QStringLiteral("finished"));
        QCOMPARE(run.savedMemory().hyps.size(), 1 + 1); // and its variant
        return;
    }
    supervisor.requestStop();
    QVERIFY(run.finish());
    QVERIFY(!passed);
    const QStringList trail = run.log.trail();
    QCOMPARE(trail.mid(trail.size() - 2), (QStringList{"usage", "status stopped"}));
    QVERIFY(run.log.on("detail", "gen").isEmpty());
    QVERIFY(run.savedMemory().hyps.isEmpty());
}

void TestSupervisor::finishEarlyEndsTheUltraLongSearch()
{
    Run run({{"cycles", 3}, {"hyps", 1}, {"mode", "Свръхдълъг"}});
    run.home.setEnv("QX_TOT_SECONDS", "3600");
    run.writeMemory(withDirections({"Посока А"}));
    Latch inSearch;
    std::atomic<bool> stopSeen{false}, finishSeen{false};
    run.agents->onGenerate = [&](const AgentContext&, const Direction& d, const Agents::Literature&, int,
                                 const Agents::GenerationRun& genRun) {
        inSearch.hold();
        stopSeen = genRun.stop && genRun.stop();
        finishSeen = genRun.finish && genRun.finish();
        Agents::GenerationResult result;
        result.hypotheses = {generated("Намерена досега", d.title)};
        return result;
    };
    Supervisor& supervisor = run.start();
    QVERIFY(inSearch.waitHeld());
    supervisor.finishEarly(); // nothing is reviewed yet
    inSearch.open();
    QVERIFY(run.finish());

    QVERIFY(stopSeen);
    QVERIFY(finishSeen);
    // What was found is reviewed, then the run ends with its overview.
    const QStringList trail = run.log.trail();
    QVERIFY(trail.indexOf("step refl") < trail.indexOf("step loop"));
    QVERIFY(!trail.contains("step rank …"));
    QCOMPARE(closingSteps(run.log, "memory").first().value("text").toString(),
             QStringLiteral("Състоянието е записано. Цикъл 1 приключи: приключвам по ваша молба."));
    QVERIFY(run.agents->calls().contains("overview H1"));
    QCOMPARE(run.lastType(), QStringLiteral("finished"));
}

void TestSupervisor::reflectionAppliesReviews()
{
    for (const bool t3 : {true, false}) {
        Run run({{"cycles", 1}, {"t3", t3}});
        run.writeResumable(0, {hypothesis("H1", "new", 1200), hypothesis("H2", "new", 1200),
                               hypothesis("H3", "new", 1200)});
        run.agents->onGenerate = nothingGenerated;
        run.agents->onEvolve = nothingEvolved;
        run.agents->onReflect = [](const AgentContext&, const Hypothesis& h) {
            Agents::ReviewResult review;
            if (h.id == u"H1") {
                review.verdict = "accept";
                review.score = 8;
                review.summary = "силна";
                review.similarTotal = 0;
                review.similarWorks = {work("W1"), work("W2")};
                review.weaknesses = {"малка извадка", "скъпо"};
                review.rows = {Agents::resultItem("проверка 1")};
            } else if (h.id == u"H2") {
                review.verdict = "revise";
                review.score = 0;
                review.summary = "нужни данни";
                review.stoppedAt = 0;
                review.savedCalls = 3;
            } else {
                review.verdict = "reject";
                review.score = 7.5;
                review.summary = "слаба";
                review.similarTotal = 12;
                review.screenedOut = true;
            }
            return review;
        };
        run.start();
        QVERIFY(run.finish());

        QCOMPARE(workingTexts(run.log, "refl"), QStringList{"Рецензирам 3 хипотези…"});
        ContextMemory memory = run.savedMemory();
        QCOMPARE(memory.hyps.at(0).status, QStringLiteral("reviewed"));
        QCOMPARE(memory.hyps.at(0).score, 8.0);
        QCOMPARE(memory.hyps.at(0).review, QStringLiteral("силна"));
        QCOMPARE(memory.hyps.at(0).similarWorks, 0);
        QCOMPARE(memory.hyps.at(0).evidence, (QStringList{"W1", "W2"}));
        QVERIFY(memory.works.contains("W2"));
        QCOMPARE(memory.hyps.at(1).status, QStringLiteral("reviewed"));
        QCOMPARE(memory.hyps.at(1).verdict, QStringLiteral("revise"));
        QCOMPARE(memory.hyps.at(1).similarWorks, -1);
        QCOMPARE(memory.hyps.at(2).status, QStringLiteral("rejected"));
        QVERIFY(memory.reviewNotes.contains("H1: малка извадка"));
        QVERIFY(memory.reviewNotes.contains("H1: скъпо"));

        const QVariantMap detail = run.log.on("detail", "refl").first();
        const QString heading = t3 ? "ToT 3 · проверка на допусканията" : "Дълбока верификация";
        QCOMPARE(headingsOf(detail), QStringList{heading});
        const QList<QVariantMap> rows = itemsOf(sectionOf(detail, heading));
        QCOMPARE(textsOf(sectionOf(detail, heading)),
                 (QStringList{"H1 · Хипотеза H1", "проверка 1", "H2 · Хипотеза H2", "H3 · Хипотеза H3"}));
        QCOMPARE(rows.at(0).value("sub").toString(), QStringLiteral("силна · 0 сходни труда в OpenAlex"));
        QCOMPARE(rows.at(0).value("tag").toString(), QStringLiteral("приета"));
        QCOMPARE(rows.at(0).value("tone").toString(), QStringLiteral("ok"));
        QCOMPARE(rows.at(0).value("val").toString(), QStringLiteral("8.0"));
        QCOMPARE(rows.at(0).value("lvl").toInt(), 0);
        QCOMPARE(rows.at(1).value("lvl").toInt(), 1);
        QCOMPARE(rows.at(2).value("sub").toString(), QStringLiteral("нужни данни"));
        QCOMPARE(rows.at(2).value("tag").toString(), QStringLiteral("спряна"));
        QCOMPARE(rows.at(2).value("tone").toString(), QStringLiteral("warn"));
        QCOMPARE(rows.at(2).value("val").toString(), QString());
        QCOMPARE(rows.at(3).value("sub").toString(), QStringLiteral("слаба · 12 сходни труда в OpenAlex"));
        QCOMPARE(rows.at(3).value("tag").toString(), QStringLiteral("отсята"));
        QCOMPARE(rows.at(3).value("tone").toString(), QStringLiteral("cut"));
        QCOMPARE(rows.at(3).value("cut").toBool(), true);
        QCOMPARE(rows.at(3).value("val").toString(), QStringLiteral("7.5"));
        QCOMPARE(textsOf(run.log.on("answer", "refl")),
                 (QStringList{"H1 (приета): силна", "H2 (с бележки): нужни данни", "H3 (отхвърлена): слаба"}));

        const QVariantMap closing = closingSteps(run.log, "refl").first();
        QCOMPARE(closing.value("text").toString(),
                 t3 ? QStringLiteral("3 рецензии. 1 клон спрях при първа основна грешка — спестени 3 заявки. Отпадат: 1.")
                    : QStringLiteral("3 рецензии. Отпадат: 1."));
        QCOMPARE(closing.value("badge").toString(), QStringLiteral("3 рецензии"));
        QCOMPARE(metricsOf(closing), (QStringList{"Рецензии=3", "Спрени=1", "Спестени=3"}));
        // The live list shows each verdict as it arrives, without the evidence.
        const QVariantMap live = lastBefore(run.log, "live", "detail refl");
        QCOMPARE(liveOf(live, "H1").value("verdict").toString(), QStringLiteral("accept"));
        QCOMPARE(liveOf(live, "H3").value("status").toString(), QStringLiteral("rejected"));
        QVERIFY(liveOf(live, "H1").value("evidence").toList().isEmpty());
    }
}

void TestSupervisor::failedTasksAreNotCounted()
{
    Run run({{"cycles", 1}});
    run.writeResumable(0, {hypothesis("H1", "new", 1200), hypothesis("H2", "new", 1200),
                           hypothesis("H3", "new", 1200)});
    run.agents->onGenerate = nothingGenerated;
    run.agents->onEvolve = nothingEvolved;
    const auto reflect = run.agents->onReflect;
    run.agents->onReflect = [reflect](const AgentContext& ctx, const Hypothesis& h) {
        if (h.id == u"H2")
            throw LlmError(QStringLiteral("претоварен"), false);
        return reflect(ctx, h);
    };
    const auto compare = run.agents->onCompare;
    run.agents->onCompare = [compare](const AgentContext& ctx, const Hypothesis& a, const Hypothesis& b, bool debate) {
        if (a.id == u"H3" || b.id == u"H3")
            throw LlmError(QStringLiteral("таймаут"), false);
        return compare(ctx, a, b, debate);
    };
    run.start();
    QVERIFY(run.finish());

    QCOMPARE(closingSteps(run.log, "refl").first().value("text").toString(), QStringLiteral("2 от 3 рецензии."));
    QCOMPARE(textsOf(run.log.on("answer", "refl")).size(), 2);
    ContextMemory memory = run.savedMemory();
    QCOMPARE(memory.find("H2")->status, QStringLiteral("new")); // reviewed again next time
    // Three pairings, one verdict.
    QCOMPARE(workingTexts(run.log, "rank").first(), QStringLiteral("Elo турнир: 3 мача…"));
    QCOMPARE(closingSteps(run.log, "rank").first().value("text").toString(),
             QStringLiteral("Elo турнир: 1 от 3 мача (1 дебата). Води H1 с 1216."));
    QCOMPARE(memory.find("H3")->matches, 0);
    QVERIFY(memory.reviewNotes.contains("Грешка в задача: претоварен"));
    QVERIFY(memory.reviewNotes.contains("Грешка в задача: таймаут"));
}

void TestSupervisor::proximityMergesAndHandsPairsOn()
{
    Run run({{"cycles", 1}});
    QList<Hypothesis> hyps;
    for (int i = 1; i <= 7; ++i)
        hyps.append(hypothesis(QStringLiteral("H%1").arg(i), i == 6 ? "rejected" : "reviewed", 1200));
    hyps[3].origin = QStringLiteral("scientist");
    hyps[4].origin = QStringLiteral("generation");
    run.writeResumable(0, hyps);
    run.agents->onGenerate = nothingGenerated;
    run.agents->onEvolve = nothingEvolved;
    run.agents->onProximity = [](const AgentContext&, const QList<Hypothesis>&) {
        Agents::ProximityResult result;
        result.clusters = {{"Шум", {"H1", "H2", "H9"}}, {"Растения", {"H3", "H4"}}, {"Празен", {"H99"}}};
        result.duplicates = {{"H1", "H2"}, {"H2", "H3"}, {"H5", "H4"}, {"H6", "H1"}, {"H7", "H7"}};
        result.pairs = {{"H1", "H3"}, {"H2", "H7"}, {"H7", "H4"}, {"H6", "H1"}, {"H1", "H3"}};
        return result;
    };
    run.start();
    QVERIFY(run.finish());

    QVERIFY(run.agents->calls().contains("proximity H1,H2,H3,H4,H5,H7"));
    ContextMemory memory = run.savedMemory();
    QStringList statuses;
    for (const Hypothesis& h : memory.hyps)
        statuses.append(h.id + ":" + h.status + ":" + QString::number(h.cluster));
    // H2 merged into H1; the entry keeping H2 is skipped; the scientist's H4
    // is kept over H5; a rejected one and a self pair merge nothing.
    QCOMPARE(statuses, (QStringList{"H1:reviewed:0", "H2:merged:0", "H3:reviewed:1", "H4:reviewed:1",
                                    "H5:merged:-1", "H6:rejected:-1", "H7:reviewed:-1"}));

    const QVariantMap detail = run.log.on("detail", "prox").first();
    QCOMPARE(headingsOf(detail), (QStringList{"Клъстери", "Дедупликация"}));
    const QList<QVariantMap> clusters = itemsOf(sectionOf(detail, "Клъстери"));
    QCOMPARE(clusters.at(0).value("t").toString(), QStringLiteral("Шум"));
    QCOMPARE(clusters.at(0).value("sub").toString(), QStringLiteral("H1, H2, H9"));
    QCOMPARE(clusters.at(0).value("val").toString(), QStringLiteral("3"));
    QCOMPARE(clusters.at(2).value("val").toString(), QStringLiteral("1"));
    const QList<QVariantMap> merges = itemsOf(sectionOf(detail, "Дедупликация"));
    QCOMPARE(textsOf(sectionOf(detail, "Дедупликация")), (QStringList{"H1 ≈ H2", "H4 ≈ H5"}));
    QCOMPARE(merges.at(1).value("sub").toString(), QStringLiteral("H5 слята в H4"));
    QCOMPARE(merges.at(1).value("tag").toString(), QStringLiteral("слята"));
    QCOMPARE(merges.at(1).value("tone").toString(), QStringLiteral("warn"));
    const QVariantMap closing = closingSteps(run.log, "prox").first();
    QCOMPARE(metricsOf(closing), (QStringList{"Клъстери=3", "Дубликати=2", "Двойки=3"}));
    QCOMPARE(closing.value("text").toString(),
             QStringLiteral("Граф на сходство: 3 клъстера, 2 дубликата слети. 3 двойки за турнира."));
    QCOMPARE(closing.value("badge").toString(), QStringLiteral("3 клъстера"));
    QVERIFY(run.log.on("answer", "prox").isEmpty());
    // The similar pair plays as given, A first; merged ones no longer play.
    const QStringList compares = run.agents->calls().filter("compare");
    QVERIFY(!compares.filter(QRegularExpression("^compare H7 H4")).isEmpty());
    QVERIFY(compares.filter(QRegularExpression("H2|H5|H6")).isEmpty());
}

void TestSupervisor::rankingAppliesVerdictsInArrivalOrder()
{
    Run run({{"cycles", 1}});
    run.writeResumable(0, {played("H1", 1300), played("H2", 1200), played("H3", 1100)});
    run.agents->onGenerate = nothingGenerated;
    run.agents->onEvolve = nothingEvolved;
    Latch later;
    std::atomic<int> topPairings{0};
    const auto compare = run.agents->onCompare;
    run.agents->onCompare = [&, compare](const AgentContext& ctx, const Hypothesis& a, const Hypothesis& b, bool debate) {
        if (a.id == u"H1" && topPairings++ == 0)
            later.hold(); // the first round's H1–H2 arrives after H2–H3
        return compare(ctx, a, b, debate);
    };
    run.start();
    const auto rated = [](const QString& id, double start) {
        return [id, start](const QVariantMap& e) {
            return e.value("type").toString() == u"live" && liveOf(e, id).value("elo").toDouble() != start;
        };
    };
    QVERIFY(run.log.waitFor(rated("H3", 1100)));
    later.open();
    QVERIFY(run.finish());

    // H2 beats H3, then H1 beats the updated H2.
    const auto expectedA = [](double a, double b) { return 1.0 / (std::pow(10.0, (b - a) / 400.0) + 1.0); };
    double h1 = 1300, h2 = 1200, h3 = 1100;
    double e = expectedA(h2, h3);
    h2 += 32 * (1 - e);
    h3 -= 32 * (1 - e);
    e = expectedA(h1, h2);
    h1 += 32 * (1 - e);
    h2 -= 32 * (1 - e);

    // The live list after the last verdict holds what the memory gets.
    QVariantMap afterRound;
    for (const QVariantMap& e : run.log.ofType("live")) {
        if (rated("H1", 1300)(e)) {
            afterRound = e;
            break;
        }
    }
    QVERIFY(qAbs(liveOf(afterRound, "H1").value("elo").toDouble() - h1) < 1e-9);
    QVERIFY(qAbs(liveOf(afterRound, "H2").value("elo").toDouble() - h2) < 1e-9);
    QVERIFY(qAbs(liveOf(afterRound, "H3").value("elo").toDouble() - h3) < 1e-9);
    const QVariantMap detail = run.log.on("detail", "rank").first();
    const QList<QVariantMap> ranking = itemsOf(sectionOf(detail, "Elo класиране"));
    QCOMPARE(sectionOf(detail, "Elo класиране").value("note").toString(), QStringLiteral("след кръг 1 · цикъл 1"));
    QCOMPARE(ranking.at(0).value("val").toString(), QString::number(std::lround(h1)));
    QCOMPARE(ranking.at(1).value("val").toString(), QString::number(std::lround(h2)));
    QCOMPARE(ranking.at(0).value("sub").toString(), QStringLiteral("1 победа"));
    QCOMPARE(ranking.at(0).value("bold").toBool(), true);
    QCOMPARE(ranking.at(2).value("bold").toBool(), false);
    QCOMPARE(textsOf(sectionOf(detail, "Многоходови дебати")), (QStringList{"H2 срещу H3", "H1 срещу H2"}));
    QCOMPARE(itemsOf(sectionOf(detail, "Многоходови дебати")).at(0).value("tag").toString(), QStringLiteral("печели H2"));
    QCOMPARE(metricsOf(detail), (QStringList{"Мачове=2", "Дебати=2", "Старт Elo=1200"}));

    const QString text = QStringLiteral("Elo турнир: 2 мача (2 дебата). Води H1 с %1.").arg(std::lround(h1));
    QCOMPARE(closingSteps(run.log, "rank").first().value("text").toString(), text);
    QCOMPARE(run.log.on("answer", "rank").first().value("text").toString(),
             text + QStringLiteral(" Водеща хипотеза: Хипотеза H1"));
    QVERIFY(closingSteps(run.log, "rank").at(1).value("text").toString().startsWith(QStringLiteral("Втори кръг: 2 мача")));
    QCOMPARE(sectionOf(run.log.on("detail", "rank").at(1), "Elo класиране").value("note").toString(),
             QStringLiteral("след кръг 2 · цикъл 1"));

    ContextMemory memory = run.savedMemory();
    QCOMPARE(memory.matches.size(), 4);
    QCOMPARE(memory.matches.at(0).a + memory.matches.at(0).b, QStringLiteral("H2H3"));
    QCOMPARE(memory.matches.at(1).a + memory.matches.at(1).winner, QStringLiteral("H1H1"));
    QVERIFY(memory.matches.at(1).debate);
    QCOMPARE(memory.matches.at(1).cycle, 1);
    QCOMPARE(memory.find("H2")->matches, 1 + 4);
    QVERIFY(memory.reviewNotes.contains(QStringLiteral("Дебат H2–H3: по-силна обосновка")));
}

void TestSupervisor::evolutionParents_data()
{
    QTest::addColumn<int>("topN");
    QTest::addColumn<int>("active");
    QTest::addColumn<bool>("t2");
    QTest::addColumn<int>("parents");

    QTest::newRow("top 4 of 7") << 4 << 7 << true << 2;
    QTest::newRow("top 5 of 7") << 5 << 7 << false << 2;
    QTest::newRow("top 6") << 6 << 7 << true << 3;
    QTest::newRow("top 10") << 10 << 7 << true << 5;
    QTest::newRow("top 8 of 3") << 8 << 3 << false << 3;
    QTest::newRow("top 0") << 0 << 7 << true << 2;
    QTest::newRow("a single one") << 4 << 1 << true << 1;
}

void TestSupervisor::evolutionParents()
{
    QFETCH(int, topN);
    QFETCH(int, active);
    QFETCH(bool, t2);
    QFETCH(int, parents);

    Run run({{"cycles", 1}, {"topN", topN}, {"t2", t2}});
    QList<Hypothesis> hyps;
    for (int i = 1; i <= active; ++i)
        hyps.append(played(QStringLiteral("H%1").arg(i), 1300 - i));
    run.writeResumable(0, hyps);
    run.agents->onGenerate = nothingGenerated;
    run.start();
    QVERIFY(run.finish());

    QCOMPARE(run.agents->calls().filter("evolve").size(), parents);
    QCOMPARE(workingTexts(run.log, "evol").first(),
             (t2 ? QStringLiteral("Развивам топ %1 със стратегии като клонове (DFS)…") : QStringLiteral("Развивам топ %1…"))
                 .arg(parents));
    const QString made = parents == 1 ? QStringLiteral("1 нов вариант") : QStringLiteral("%1 нови варианта").arg(parents);
    QCOMPARE(closingSteps(run.log, "evol").first().value("text").toString(),
             t2 ? QStringLiteral("ToT 2: %1 влизат в турнира; 0 изоставени с връщане назад (DFS).").arg(made)
                : QStringLiteral("%1 влизат в турнира.").arg(made));
    QCOMPARE(headingsOf(run.log.on("detail", "evol").first()),
             QStringList{t2 ? QStringLiteral("ToT 2 · стратегии като клонове") : QStringLiteral("Стратегии")});
}

void TestSupervisor::evolutionGivesVariantsTheirIds()
{
    Run run({{"cycles", 1}, {"elo", 1250}});
    ContextMemory memory = resumable(0);
    memory.hyps = {played("H1", 1300), played("H2", 1250)};
    memory.nextId = 12;
    run.writeMemory(memory);
    run.agents->onGenerate = nothingGenerated;
    Latch bestParent;
    std::atomic<int> evolved{0};
    run.agents->onEvolve = [&](const AgentContext&, const Hypothesis& parent, const QList<Hypothesis>& ranked,
                               int) {
        Agents::EvolutionResult result;
        ++evolved;
        if (parent.id == u"H1")
            bestParent.hold();
        Hypothesis grounded = generated("Вариант 1 на " + parent.id, parent.direction);
        grounded.origin = QStringLiteral("evolution:grounding");
        Hypothesis plain = generated("Вариант 2 на " + parent.id, parent.direction);
        plain.origin = QStringLiteral("evolution");
        result.variants = {grounded, plain};
        result.rows = {Agents::resultItem("стратегии за " + parent.id)};
        result.abandoned = parent.id == u"H1" ? ranked.size() - 1 : 0;
        return result;
    };
    run.start();
    QVERIFY(run.log.waitFor([](const QVariantMap& e) {
        return e.value("type").toString() == u"live" && !liveOf(e, "H12").isEmpty();
    }));
    bestParent.open();
    QVERIFY(run.finish());

    // The parents in rank order after the first round (H1 beat H2), seeds from the cycle.
    QStringList calls = run.agents->calls().filter("evolve");
    calls.sort();
    QCOMPARE(calls, (QStringList{"evolve H1 1", "evolve H2 2"}));
    QCOMPARE(evolved.load(), 2);
    const ContextMemory saved = run.savedMemory();
    QStringList ids;
    for (const Hypothesis& h : saved.hyps.mid(2)) {
        ids.append(h.id + " " + h.title);
        QCOMPARE(h.cycle, 1);
    }
    QVariantMap firstVariants;
    for (const QVariantMap& e : run.log.ofType("live")) {
        if (!liveOf(e, "H12").isEmpty()) {
            firstVariants = e;
            break;
        }
    }
    QCOMPARE(liveOf(firstVariants, "H13").value("elo").toDouble(), 1250.0);
    QCOMPARE(liveOf(firstVariants, "H13").value("cycle").toInt(), 1);
    QVERIFY(liveOf(firstVariants, "H14").isEmpty());
    QCOMPARE(ids, (QStringList{"H14 Вариант 1 на H1", "H15 Вариант 2 на H1", "H12 Вариант 1 на H2",
                               "H13 Вариант 2 на H2"}));
    const QVariantMap detail = run.log.on("detail", "evol").first();
    const QVariantMap section = sectionOf(detail, "ToT 2 · стратегии като клонове");
    QCOMPARE(section.value("note").toString(), QStringLiteral("DFS"));
    QCOMPARE(textsOf(section), (QStringList{"стратегии за H1", "H14 · Вариант 1 на H1", "H15 · Вариант 2 на H1",
                                            "стратегии за H2", "H12 · Вариант 1 на H2", "H13 · Вариант 2 на H2"}));
    QCOMPARE(itemsOf(section).at(1).value("sub").toString(), QStringLiteral("grounding"));
    QCOMPARE(itemsOf(section).at(2).value("sub").toString(), QString());
    QCOMPARE(itemsOf(section).at(1).value("tag").toString(), QStringLiteral("в турнира"));
    QCOMPARE(metricsOf(detail), (QStringList{"Нови=4", "Изоставени=1", "Стратегии=6"}));
    const QVariantMap closing = closingSteps(run.log, "evol").first();
    QCOMPARE(closing.value("text").toString(),
             QStringLiteral("ToT 2: 4 нови варианта влизат в турнира; 1 изоставени с връщане назад (DFS)."));
    QCOMPARE(closing.value("badge").toString(), QStringLiteral("4 нови"));
    QCOMPARE(run.log.on("answer", "evol").first().value("text").toString(), closing.value("text").toString());
}

void TestSupervisor::metaReviewFeedsTheNextCycle()
{
    Run run({{"cycles", 2}});
    run.agents->onMetaReview = [](const AgentContext& ctx, const QStringList&) {
        Agents::MetaResult result;
        result.weaknesses = {{"малки извадки", 3}, {"скъпо", 1}};
        result.advice = {{"Рефлексия", "по-строго"}, {"Генериране", "по-конкретно"}, {"Рефлексия", "с данни"}};
        if (ctx.memory->cycle == 2)
            result.advice.append(std::pair<QString, QString>("Еволюция", "по-смело"));
        for (int i = 1; i <= 4; ++i)
            result.newDirections.append(direction(QStringLiteral("Нова %1 от цикъл %2").arg(i).arg(ctx.memory->cycle), "q"));
        result.feedback = QStringLiteral("обратна връзка %1").arg(ctx.memory->cycle);
        return result;
    };
    run.start();
    QVERIFY(run.finish());

    ContextMemory memory = run.savedMemory();
    QCOMPARE(memory.metaFeedback, QStringLiteral("обратна връзка 2"));
    QCOMPARE(memory.directions.size(), 4); // two at the start, two more at most
    QCOMPARE(memory.directions.at(3).title, QStringLiteral("Нова 2 от цикъл 1"));
    QVERIFY(run.agents->calls().contains("literature Нова 2 от цикъл 1")); // searched in the second cycle
    QCOMPARE(memory.reviewNotes.filter(QRegularExpression("^Дебат H[12]–H[12]: по-силна обосновка$")).size(), 1);

    const QList<QVariantMap> details = run.log.on("detail", "meta");
    QCOMPARE(headingsOf(details.at(0)), (QStringList{"Повтарящи се слабости", "Съвети", "Нови посоки"}));
    QCOMPARE(headingsOf(details.at(1)), (QStringList{"Повтарящи се слабости", "Съвети"}));
    const QList<QVariantMap> weaknesses = itemsOf(sectionOf(details.at(0), "Повтарящи се слабости"));
    QCOMPARE(weaknesses.at(0).value("sub").toString(), QStringLiteral("в 3 рецензии"));
    QCOMPARE(weaknesses.at(1).value("sub").toString(), QStringLiteral("в 1 рецензия"));
    const QList<QVariantMap> advice = itemsOf(sectionOf(details.at(0), "Съвети"));
    QCOMPARE(advice.at(0).value("tag").toString(), QStringLiteral("Рефлексия"));
    QCOMPARE(advice.at(0).value("tone").toString(), QStringLiteral("info"));
    const QList<QVariantMap> added = itemsOf(sectionOf(details.at(0), "Нови посоки"));
    QCOMPARE(textsOf(sectionOf(details.at(0), "Нови посоки")), (QStringList{"Нова 1 от цикъл 1", "Нова 2 от цикъл 1"}));
    QCOMPARE(added.at(0).value("tag").toString(), QStringLiteral("нова посока"));
    QCOMPARE(added.at(0).value("tone").toString(), QStringLiteral("tot"));

    const QList<QVariantMap> closings = closingSteps(run.log, "meta");
    QCOMPARE(metricsOf(closings.at(0)), (QStringList{"Слабости=2", "Съвети=3", "Агенти=2"}));
    QCOMPARE(closings.at(0).value("text").toString(),
             QStringLiteral("Мета-преглед: 2 повтарящи се слабости. Изпратих съвети към Генериране и Рефлексия."));
    QCOMPARE(closings.at(0).value("badge").toString(), QStringLiteral("3 съвета"));
    QCOMPARE(closings.at(1).value("text").toString(),
             QStringLiteral("Мета-преглед: 2 повтарящи се слабости. Изпратих съвети към Генериране, Еволюция и Рефлексия."));
    QCOMPARE(textsOf(run.log.on("answer", "meta")).mid(0, 3),
             (QStringList{"Рефлексия: по-строго", "Генериране: по-конкретно", "Рефлексия: с данни"}));
}

void TestSupervisor::failedMetaReviewKeepsTheFeedback()
{
    Run run({{"cycles", 2}});
    ContextMemory memory = resumable(0);
    memory.metaFeedback = QStringLiteral("стара обратна връзка");
    run.writeMemory(memory);
    run.agents->onGenerate = nothingGenerated;
    run.agents->onMetaReview = [](const AgentContext& ctx, const QStringList&) -> Agents::MetaResult {
        if (ctx.memory->cycle == 1)
            throw LlmError(QStringLiteral("претоварен"), false);
        Agents::MetaResult result;
        result.feedback = QStringLiteral("нова обратна връзка");
        return result;
    };
    Latch cycleTwo;
    run.agents->onLiterature = [&cycleTwo](const AgentContext& ctx, const Direction&) {
        if (ctx.memory->cycle == 2)
            cycleTwo.hold();
        return Agents::Literature();
    };
    run.start();
    QVERIFY(cycleTwo.waitHeld());
    // After the failed review the earlier feedback is still there.
    QCOMPARE(run.savedMemory().metaFeedback, QStringLiteral("стара обратна връзка"));
    QCOMPARE(run.savedMemory().reviewNotes, QStringList{"Грешка в задача: претоварен"});
    cycleTwo.open();
    QVERIFY(run.finish());

    // An empty cycle runs the review on the placeholder and files nothing.
    QCOMPARE(run.agents->calls().filter("meta"),
             (QStringList{"meta (няма бележки в този цикъл)", "meta (няма бележки в този цикъл)"}));
    QCOMPARE(closingSteps(run.log, "meta").first().value("text").toString(),
             QStringLiteral("Мета-преглед: 0 повтарящи се слабости. Изпратих съвети към агентите."));
    QCOMPARE(run.savedMemory().metaFeedback, QStringLiteral("нова обратна връзка"));
    QCOMPARE(run.savedMemory().reviewNotes, QStringList{"Грешка в задача: претоварен"});
}
