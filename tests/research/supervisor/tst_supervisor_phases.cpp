#include "tst_supervisor_cases.h"

#include "SupervisorTestKit.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace SupervisorTestKit;

namespace {

// Keeps the order of the sections, so comparing with a whole list also proves that no section is
// extra, missing or moved.
QStringList headings(const QVariantMap& detail)
{
    QStringList list;
    for (const QVariant& section : detail.value("sections").toList())
        list.append(section.toMap().value("h").toString());
    return list;
}

// Returns the first section with that heading. A missing one gives an empty map, from which rows()
// makes an empty list, so a test that takes first() or at() needs the section to be there.
QVariantMap section(const QVariantMap& detail, const QString& heading)
{
    for (const QVariant& s : detail.value("sections").toList()) {
        if (s.toMap().value("h").toString() == heading)
            return s.toMap();
    }
    return {};
}

// The parameter hides the function section() here. A section without "items" gives an empty list.
QList<QVariantMap> rows(const QVariantMap& section)
{
    QList<QVariantMap> list;
    for (const QVariant& row : section.value("items").toList())
        list.append(row.toMap());
    return list;
}

QStringList rowTexts(const QVariantMap& section)
{
    QStringList list;
    for (const QVariantMap& row : rows(section))
        list.append(row.value("t").toString());
    return list;
}

// Writes each chip as "key=value". Both sides go through toString(), so a number 3 and a text "3"
// compare equal.
QStringList metrics(const QVariantMap& event)
{
    QStringList list;
    for (const QVariant& m : event.value("metrics").toList())
        list.append(m.toMap().value("k").toString() + "=" + m.toMap().value("v").toString());
    return list;
}

// Makes a search result with predictable ids: prefix "C" and ten works give C0 to C9. Two
// directions given the same prefix therefore find the same works, which the test of stored works
// relies on.
Agents::Literature literatureOf(int queries, int works, int viaCitations, int free, const QString& prefix)
{
    Agents::Literature found;
    for (int q = 1; q <= queries; ++q)
        found.queries.append(QStringLiteral("q%1").arg(q));
    // A fixed count, unrelated to the number of works returned, so a report that shows 7 must have
    // taken it from here.
    found.total = 7;
    for (int w = 0; w < works; ++w) {
        // Free copies last, so the phase has to move them up.
        Work work = SupervisorTestKit::work(prefix + QString::number(w), w >= works - free);
        found.works.append(work);
        // The first works are the ones marked as found through citations. With 10 works, 2 via
        // citations and 6 free, works 0 and 1 are marked and works 4 to 9 are free, so the two
        // groups do not overlap.
        if (w < viaCitations)
            found.ids.insert(work.id);
    }
    return found;
}

} // namespace

// Checks the goal phase twice, without and with constraints and attachments, because the wording
// changes between plural and singular and the optional sections come and go.
void TestSupervisor::goalPhaseReportsGoalAndAttachments()
{
    {
        Run bare;
        bare.start();
        QVERIFY(bare.finish());
        const QVariantMap closing = bare.log.on("step", "goal").last();
        QCOMPARE(closing.value("text").toString(), QStringLiteral("Разчетох целта, 0 ограничения и 0 прикачени статии."));
        QCOMPARE(closing.value("badge").toString(), QStringLiteral("1 цел"));
        // Empty lists add no empty sections: with nothing but a goal, the goal's own section is
        // the only one.
        QCOMPARE(headings(bare.log.on("detail", "goal").first()), QStringList{"Цел"});
        QCOMPARE(bare.log.on("step", "scientist").first().value("text").toString(), bare.setup.goal);
    }
    Run run;
    run.setup.constraints = {QStringLiteral("без нови сгради")};
    run.setup.attachments = {QStringLiteral("urban_noise_study.pdf")};
    run.start();
    QVERIFY(run.finish());
    const QVariantMap closing = run.log.on("step", "goal").last();
    // One of each takes the singular forms, where the run above had the plural for 0.
    QCOMPARE(closing.value("text").toString(), QStringLiteral("Разчетох целта, 1 ограничение и 1 прикачена статия."));
    QCOMPARE(metrics(closing), (QStringList{"Ограничения=1", "Статии=1", "Критерии=4"}));
    const QVariantMap detail = run.log.on("detail", "goal").first();
    QCOMPARE(headings(detail), (QStringList{"Цел", "Ограничения", "Прикачени статии", "Намерени в OpenAlex"}));
    QCOMPARE(section(detail, "Прикачени статии").value("note").toString(), QStringLiteral("1 бр."));
    QCOMPARE(rows(section(detail, "Цел")).first().value("bold").toBool(), true);
    QCOMPARE(rows(section(detail, "Прикачени статии")).first().value("tag").toString(), QStringLiteral("файл"));
}

// Each row pairs run parameters with the number that the configuration agent must be asked for.
void TestSupervisor::configurationAsksForSubTasks_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("n");
    QTest::newRow("defaults") << QVariantMap() << 4;
    QTest::newRow("breadth 1") << QVariantMap{{"b", 1}} << 6;
    QTest::newRow("3 hypotheses") << QVariantMap{{"hyps", 3}} << 2;
    QTest::newRow("1 hypothesis") << QVariantMap{{"hyps", 1}} << 2;
    // A breadth of 0 or below must ask for the same 6 as breadth 1, so such values act as 1 and
    // never reach the agent as a zero or negative count.
    QTest::newRow("breadth 0") << QVariantMap{{"b", 0}} << 6;
    QTest::newRow("breadth -2") << QVariantMap{{"b", -2}} << 6;
    // With the branching off the goal stays one direction, whatever the default breadth would
    // give.
    QTest::newRow("ToT 4 off") << QVariantMap{{"t4", false}} << 1;
}

void TestSupervisor::configurationAsksForSubTasks()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, n);
    // Added after the row is fetched, so that every row runs a single cycle.
    params.insert("cycles", 1);
    Run run(params);
    run.start();
    QVERIFY(run.finish());
    QVERIFY(run.agents->calls().contains(QStringLiteral("configure %1").arg(n)));

    // A row that leaves "t4" out counts as on, matching the defaults row, which asks for 4.
    const bool tot = params.value("t4", true).toBool();
    QCOMPARE(run.log.on("step", "config").first().value("text").toString(),
             tot ? QStringLiteral("Разклонявам целта на подзадачи (ToT 4)…") : QStringLiteral("Превръщам целта в конфигурация…"));
    const QVariantMap detail = run.log.on("detail", "config").first();
    QCOMPARE(headings(detail).first(), tot ? QStringLiteral("ToT 4 · разлагане на целта") : QStringLiteral("Посока"));
    // Only the unbranched run closes with this text, which names its single direction.
    if (!tot) {
        QCOMPARE(run.log.on("step", "config").last().value("text").toString(),
                 QStringLiteral("Целта е една посока: „Посока А“. Нови посоки ще дойдат от Мета-прегледа."));
    }
}

// An agent that answers with no directions must not leave the run without work: the goal itself
// becomes the one direction.
void TestSupervisor::configurationWithoutDirectionsFallsBackToTheGoal()
{
    Run run;
    // Longer than the 80 characters a fallback title may have, so the cut shows: 120 letters go in
    // and 80 come out.
    run.setup.goal = QString(120, u'ц');
    run.agents->onConfigure = [](const AgentContext&, int) { return Agents::Configuration(); };
    run.start();
    QVERIFY(run.finish());

    const ContextMemory memory = run.savedMemory();
    QCOMPARE(memory.directions.size(), 1);
    QCOMPARE(memory.directions.first().title, QString(80, u'ц'));
    QCOMPARE(memory.directions.first().source, QStringLiteral("config"));
    // The fallback direction starts with the full value of 1.0, and its source still says
    // "config".
    QCOMPARE(memory.directions.first().value, 1.0);
    const QVariantMap closing = run.log.on("step", "config").last();
    QCOMPARE(closing.value("badge").toString(), QStringLiteral("1 посока"));
    QCOMPARE(closing.value("text").toString(),
             QStringLiteral("ToT 4: сравних 0 разлагания на целта и избрах план с 1 посока "
                            "(в OpenAlex Topics не намерих подходящи теми)."));
    QCOMPARE(run.log.on("answer", "config").first().value("text").toString(),
             QStringLiteral("Посока „%1“: ").arg(QString(80, u'ц')));
    // The fallback counts as a direction, but the topics and plans stay at 0 because the agent
    // returned none.
    QCOMPARE(metrics(closing), (QStringList{"Посоки=1", "Topics=0", "Планове=0"}));
}

void TestSupervisor::configurationReportsPlansAndTopics()
{
    Run run;
    run.agents->onConfigure = [](const AgentContext&, int) {
        Agents::Configuration config;
        config.preferences = {QStringLiteral("бързо")};
        // Only the first direction has a topic. The second has none, so its row must show the
        // reason instead.
        Direction withTopic = direction(QStringLiteral("Посока А"), QStringLiteral("alpha"));
        withTopic.topic = QStringLiteral("Acoustics");
        config.directions = {withTopic, direction(QStringLiteral("Посока Б"), QStringLiteral("beta"))};
        // Twelve topics, more than the detail shows, so that the shortened list and the full count
        // can be told apart.
        for (int i = 0; i < 12; ++i)
            config.topics.append(Topic{QStringLiteral("T%1").arg(i), QStringLiteral("Тема %1").arg(i), "sub", "field", "domain", 40 + i});
        config.plans = {QVariantMap{{"summary", "А"}, {"reason", "слаб"}, {"score", 0.666}, {"chosen", false}},
                        QVariantMap{{"summary", "Б"}, {"reason", "добър"}, {"score", 0.8}, {"chosen", true}}};
        // The index agrees with the "chosen" flag of the second plan above.
        config.chosen = 1;
        return config;
    };
    run.start();
    QVERIFY(run.finish());

    const QVariantMap detail = run.log.on("detail", "config").first();
    QCOMPARE(headings(detail), (QStringList{"ToT 4 · разлагане на целта", "Кандидат-планове (гласуване)",
                                            "Теми в OpenAlex", "Критерии"}));
    // Row 0 stands before the directions, so the first of them is at 1 and the second at 2.
    const QList<QVariantMap> directions = rows(section(detail, "ToT 4 · разлагане на целта"));
    QCOMPARE(directions.at(1).value("sub").toString(), QStringLiteral("Topic: Acoustics"));
    QCOMPARE(directions.at(2).value("sub").toString(), QStringLiteral("защото Посока Б"));
    const QList<QVariantMap> plans = rows(section(detail, "Кандидат-планове (гласуване)"));
    QCOMPARE(plans.at(0).value("t").toString(), QStringLiteral("План 1: А"));
    // Scores are shown rounded to two decimals: 0.666 becomes 0.67, and 0.8 is padded to 0.80.
    QCOMPARE(plans.at(0).value("val").toString(), QStringLiteral("0.67"));
    // The plan that lost the vote is struck out, while the chosen one is bold and not struck out.
    QCOMPARE(plans.at(0).value("cut").toBool(), true);
    QCOMPARE(plans.at(1).value("val").toString(), QStringLiteral("0.80"));
    QCOMPARE(plans.at(1).value("bold").toBool(), true);
    QCOMPARE(plans.at(1).value("cut").toBool(), false);
    // The note gives the branching setting, not the number of plans received, which is 2 here.
    QCOMPARE(section(detail, "Кандидат-планове (гласуване)").value("note").toString(), QStringLiteral("k = 3"));
    const QList<QVariantMap> topics = rows(section(detail, "Теми в OpenAlex"));
    // The detail stops at 8 topics, though the closing text and the chips below still count all
    // 12.
    QCOMPARE(topics.size(), 8);
    // The path runs from the broadest level to the narrowest, the reverse of the order in which
    // the Topic was filled.
    QCOMPARE(topics.first().value("sub").toString(), QStringLiteral("domain → field → sub"));
    QCOMPARE(topics.first().value("val").toString(), QStringLiteral("40"));
    // The preferences of the configuration come before the four standing criteria, so the first
    // standing one is at index 1.
    QCOMPARE(rowTexts(section(detail, "Критерии")),
             (QStringList{"бързо", "Новост", "Проверимост", "Приложимост", "Цена"}));
    QCOMPARE(rows(section(detail, "Критерии")).at(1).value("val").toString(), QStringLiteral("30%"));

    const QVariantMap closing = run.log.on("step", "config").last();
    QCOMPARE(closing.value("text").toString(),
             QStringLiteral("ToT 4: сравних 2 разлагания на целта и избрах план с 2 посоки по 12 теми от йерархията Topics в OpenAlex."));
    QCOMPARE(metrics(closing), (QStringList{"Посоки=2", "Topics=12", "Планове=2"}));
}

// Checks the plan announced at the start of the first cycle. The expected numbers hang together,
// so a change of a default breadth, depth or match count moves several of them at once.
void TestSupervisor::cyclePlanReportsQueueAndLimits()
{
    Run run;
    // Four directions with two hypotheses each make 8 new hypotheses for the cycle, and the texts
    // below depend on that.
    run.agents->configureDirections({"A", "B", "C", "D"});
    run.start();
    QVERIFY(run.finish());

    const QVariantMap step = run.log.on("step", "supervisor").first();
    QCOMPARE(step.value("text").toString(),
             QStringLiteral("Цикъл 1: опашка от 49 задачи. Бюджет на ToT: k=3 клона, ширина b=2, дълбочина d=3."));
    QCOMPARE(step.value("badge").toString(), QStringLiteral("49 задачи"));
    QCOMPARE(step.value("working").toBool(), false);
    QCOMPARE(metrics(step), (QStringList{"k клона=3", "b ширина=2", "d дълбочина=3"}));
    const QVariantMap detail = run.log.on("detail", "supervisor").first();
    QCOMPARE(headings(detail), (QStringList{"Опашка от задачи", "Тегла на агентите", "Лимити"}));
    QCOMPARE(section(detail, "Опашка от задачи").value("note").toString(), QStringLiteral("49 общо"));
    QCOMPARE(rowTexts(section(detail, "Опашка от задачи")),
             (QStringList{"Литература · 4 посоки", "Генериране · 2 на посока", "Рефлексия · нови хипотези",
                          "Близост и Класиране · ≈24 мача", "Еволюция · топ 2", "Мета-преглед"}));
    QStringList weights;
    for (const QVariantMap& row : rows(section(detail, "Тегла на агентите")))
        weights.append(row.value("val").toString());
    // The shares are rounded to whole percents and here add up to 100.
    QCOMPARE(weights, (QStringList{"18%", "36%", "36%", "9%", "1%"}));
    const QList<QVariantMap> limits = rows(section(detail, "Лимити"));
    QCOMPARE(limits.at(0).value("val").toString(), QStringLiteral("0 / 131"));
    QCOMPARE(limits.at(1).value("sub").toString(), QStringLiteral("без ключ"));
    QCOMPARE(limits.at(1).value("val").toString(), QStringLiteral("0 търсения"));
    QCOMPARE(limits.at(2).value("sub").toString(), QStringLiteral("Бюджет"));
    QCOMPARE(limits.at(2).value("val").toString(), QStringLiteral("макс. 1 цикъла"));
}

// Follows the literature counts from each direction to the text, the chips, the detail and the
// memory. The totals add up what each direction found: 4 × 3 = 12 queries, 4 × 10 = 40 works and 4
// × 2 = 8 through citations.
void TestSupervisor::literatureReportsWorksPerDirection()
{
    Run run;
    run.agents->configureDirections({"A", "B", "C", "D"});
    run.agents->onLiterature = [](const AgentContext&, const Direction& d) {
        // D finds the same works as C.
        Agents::Literature found = literatureOf(3, 10, 2, 6, d.title == u"D" ? QStringLiteral("C") : d.title);
        // Only one direction drops works, one for each reason. The text tells the two apart, while
        // the chip adds them up to 2.
        if (d.title == u"A") {
            found.retracted = 1;
            found.irrelevant = 1;
        }
        return found;
    };
    run.start();
    QVERIFY(run.finish());

    const QVariantMap closing = run.log.on("step", "tools").last();
    const QString text = QStringLiteral(
        "OpenAlex: 12 заявки за 4 посоки, 40 труда, от тях 8 чрез цитиранията на находките. "
        "1 оттеглена статия отсях (is_retracted). 1 труд отсях като извън темата.");
    QCOMPARE(closing.value("text").toString(), text);
    QCOMPARE(closing.value("badge").toString(), QStringLiteral("40 труда"));
    QCOMPARE(run.log.on("answer", "tools").first().value("text").toString(), text);
    // The chips say what the text says; the node's detail shows the same.
    QCOMPARE(metrics(closing), (QStringList{"Заявки=12", "Труда=40", "Отсяти=2"}));
    QCOMPARE(metrics(run.log.on("detail", "tools").first()), metrics(closing));

    const QVariantMap detail = run.log.on("detail", "tools").first();
    QCOMPARE(headings(detail), (QStringList{"Заявки по посоки", "Статии · посока 1", "Статии · посока 2",
                                            "Статии · посока 3", "Статии · посока 4", "Отсяти", "Извън темата"}));
    const QVariantMap queries = rows(section(detail, "Заявки по посоки")).first();
    QCOMPARE(queries.value("t").toString(), QStringLiteral("1. A"));
    QCOMPARE(queries.value("sub").toString(), QStringLiteral("„q1“ · „q2“ · „q3“ · 7 сходни труда · 2 чрез цитиранията"));
    QCOMPARE(queries.value("val").toString(), QStringLiteral("10"));
    const QVariantMap articles = section(detail, "Статии · посока 1");
    QCOMPARE(articles.value("note").toString(), QStringLiteral("6 от 10 свободни"));
    const QList<QVariantMap> works = rows(articles);
    // The six free works, made last, must now fill rows 0 to 5, and the four others follow them.
    for (int i = 0; i < works.size(); ++i)
        QCOMPARE(works.at(i).value("tone").toString(), i < 6 ? QStringLiteral("ok") : QStringLiteral("muted"));
    // Works 0 and 1 came through citations; behind the six free ones now.
    QVERIFY(works.at(6).value("sub").toString().startsWith(QStringLiteral("чрез цитиранията")));
    // The works that are not free keep their order behind the free ones: rows 6 and 7 are works 0
    // and 1, and row 8 is work 2, which a query found.
    QVERIFY(!works.at(8).value("sub").toString().startsWith(QStringLiteral("чрез цитиранията")));
    // The reports count 40 finds, but the memory holds each work once: A, B and C bring 10 each,
    // and D repeats those of C.
    QCOMPARE(run.savedMemory().works.size(), 30);
}

// A search that fails without being fatal is left out of the counts and does not end the run.
void TestSupervisor::literatureCountsOnlySearchesThatSucceeded()
{
    Run run;
    run.agents->configureDirections({"A", "B", "C"});
    run.agents->onLiterature = [](const AgentContext&, const Direction& d) {
        // The middle direction fails, so that the numbering of the remaining ones can be checked.
        if (d.title == u"B")
            throw LlmError(QStringLiteral("тайм-аут"), false);
        return literatureOf(1, 1, 0, 0, d.title);
    };
    run.start();
    QVERIFY(run.finish());

    // With no citation finds and nothing dropped, those parts of the text disappear. The one query
    // and one work of each of the two successful directions make 2 and 2.
    QCOMPARE(run.log.on("step", "tools").last().value("text").toString(),
             QStringLiteral("OpenAlex: 2 заявки за 2 от 3 посоки, 2 труда."));
    const QVariantMap detail = run.log.on("detail", "tools").first();
    // Directions keep their place in the full list: C stays number 3 and does not move up to 2.
    QCOMPARE(rowTexts(section(detail, "Заявки по посоки")), (QStringList{"1. A", "3. C"}));
    QCOMPARE(run.lastType(), QStringLiteral("finished"));
}

// A fatal error ends the run inside the literature phase. Works that another direction returned
// must not be saved, or the memory would hold a phase that is only half done.
void TestSupervisor::literatureFatalErrorLeavesMemoryUnchanged()
{
    Run run;
    run.writeMemory(resumable(0));
    // Any direction but this one would succeed, so an empty memory at the end cannot come from
    // empty searches.
    run.agents->onLiterature = [](const AgentContext&, const Direction& d) {
        if (d.title == u"Посока Б")
            throw LlmError(QStringLiteral("Нужно е плащане (402)"), true);
        return literatureOf(1, 2, 0, 0, d.title);
    };
    run.start();
    QVERIFY(run.finish());
    QCOMPARE(run.lastType(), QStringLiteral("error"));
    QCOMPARE(run.log.last().value("text").toString(), QStringLiteral("Нужно е плащане (402)"));
    QVERIFY(run.log.on("detail", "tools").isEmpty());
    QVERIFY(run.savedMemory().works.isEmpty());
}

// Checks which hypotheses reach the overview: the reviewed ones by falling rating if there are
// any, otherwise the three best active ones.
void TestSupervisor::overviewPrefersReviewedHypotheses()
{
    Run run;
    run.setup.loop = true;
    // The two reviewed hypotheses are rated below both new ones, and the rejected one is the
    // highest of all, so choosing by rating alone would give a different list.
    run.writeResumable(0, {hypothesis("H1", "new", 1400), hypothesis("H2", "reviewed", 1212.5),
                           hypothesis("H3", "new", 1350), hypothesis("H4", "reviewed", 1200),
                           hypothesis("H5", "rejected", 1500)});
    // Asked for before start(), so the run makes no new cycle that could change the statuses or
    // ratings written above.
    run.make().finishEarly(); // straight to the overview
    run.start();
    QVERIFY(run.finish());

    QVERIFY(run.agents->calls().contains("overview H2,H4"));
    const QVariantMap finished = run.log.last();
    QCOMPARE(finished.value("leader").toString(), QStringLiteral("H2"));
    // The rating is rounded for display: 1212.5 becomes 1213. The leader comes from the reviewed
    // ones too, so it is not H1 with its 1400.
    QCOMPARE(finished.value("leaderElo").toInt(), 1213);
    // The rejected H5 is not counted, which leaves 4 of the 5.
    QCOMPARE(finished.value("hyps").toInt(), 4);
    const QVariantMap review = run.log.on("detail", "review").first();
    const QList<QVariantMap> forReview = rows(section(review, "За преглед"));
    QCOMPARE(forReview.first().value("t").toString(), QStringLiteral("H2 · Хипотеза H2"));
    QCOMPARE(forReview.first().value("sub").toString(), QStringLiteral("проверка на H2"));
    QCOMPARE(forReview.first().value("val").toString(), QStringLiteral("1213"));
    QCOMPARE(run.log.on("step", "review").first().value("badge").toString(), QStringLiteral("чака"));
    QCOMPARE(run.log.on("step", "overview").last().value("text").toString(),
             QStringLiteral("Изследователският обзор е готов: топ 2 хипотези във формат NIH Specific Aims."));
    const QVariantMap detail = run.log.on("detail", "overview").first();
    QCOMPARE(rowTexts(section(detail, "Specific Aims")), QStringList{"Aim 1 · Цел 1 (H1)"});
    QCOMPARE(headings(detail), (QStringList{"Specific Aims", "Файлове", "Контакти"}));

    // Without a reviewed one, the three best active ones.
    Run plain;
    // By rating the order is H1 (1400), H3 (1350), H2 (1212.5), H4 (1200), so the limit of three
    // leaves out H4.
    plain.writeResumable(0, {hypothesis("H1", "new", 1400), hypothesis("H2", "new", 1212.5),
                             hypothesis("H3", "new", 1350), hypothesis("H4", "new", 1200)});
    // Every review and match fails, and nothing new is made.
    plain.agents->onReflect = [](const AgentContext&, const Hypothesis&) -> Agents::ReviewResult {
        throw LlmError(QStringLiteral("претоварен"), false);
    };
    // Failed matches leave the ratings as they were written, and the expected order depends on
    // that.
    plain.agents->onCompare = [](const AgentContext&, const Hypothesis&, const Hypothesis&, bool) -> Agents::MatchResult {
        throw LlmError(QStringLiteral("претоварен"), false);
    };
    // Takes any arguments, since none is used. An empty result keeps new hypotheses from entering
    // the ranking.
    plain.agents->onGenerate = [](auto&&...) { return Agents::GenerationResult(); };
    plain.agents->onEvolve = [](auto&&...) { return Agents::EvolutionResult(); };
    plain.start();
    QVERIFY(plain.finish());
    QVERIFY(plain.agents->calls().contains("overview H1,H3,H2"));
    QCOMPARE(plain.log.on("step", "review").first().value("badge").toString(), QStringLiteral("готово"));
}

// Covers two ways to end without a new overview file, a model that fails and a folder that cannot
// be made. In both the run still finishes, and it reports an empty path.
void TestSupervisor::overviewFailureKeepsTheEarlierOverview()
{
    Run run({{"cycles", 3}});
    // Two cycles are done out of three, so this run makes the third, and its overview would go to
    // the very file prepared below.
    ContextMemory memory = resumable(2);
    memory.overview = QStringLiteral("стар обзор");
    run.writeMemory(memory);
    const QString path = QDir(run.setup.outputDir).filePath("obzor_cikal_3.md");
    // QFile does not create folders, so this one must exist before the file is opened.
    QDir().mkpath(run.setup.outputDir);
    {
        // The inner block closes the file, which puts its text on disk before the run starts.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("стар обзор");
    }
    run.agents->onOverview = [](const AgentContext&, const QList<Hypothesis>&) -> Agents::OverviewResult {
        throw LlmError(QStringLiteral("моделът е претоварен"), false);
    };
    run.start();
    QVERIFY(run.finish());

    QCOMPARE(readFile(path), QStringLiteral("стар обзор"));
    // Neither the file nor the memory may lose the earlier overview to a failed attempt.
    QCOMPARE(run.savedMemory().overview, QStringLiteral("стар обзор"));
    const QString failure = QStringLiteral("Обзорът не можа да се напише: моделът е претоварен");
    const QVariantMap closing = run.log.on("step", "overview").last();
    QCOMPARE(closing.value("text").toString(), failure);
    QCOMPARE(closing.value("badge").toString(), QStringLiteral("грешка"));
    QCOMPARE(run.log.on("answer", "overview").first().value("text").toString(), failure);
    QCOMPARE(run.lastType(), QStringLiteral("finished"));
    // The old file is still there, but the run did not write it and so must not present it as its
    // result.
    QCOMPARE(run.log.last().value("overviewPath").toString(), QString());

    // A folder that cannot be made is told too, and names the file.
    Run blocked;
    // Must come before start(), so that the run already meets the blocked output folder when it
    // tries to save.
    blockFolder(blocked.home.filePath("output"));
    blocked.start();
    QVERIFY(blocked.finish());
    const QString answer = blocked.log.on("answer", "overview").first().value("text").toString();
    QVERIFY2(answer.startsWith(QStringLiteral("Обзорът не можа да се запише във „")) && answer.contains("obzor_cikal_1.md"),
             qPrintable(answer));
    QCOMPARE(blocked.log.last().value("overviewPath").toString(), QString());
    QCOMPARE(blocked.savedMemory().overview, QStringLiteral("# Обзор\n\nТекст.\n")); // the memory still holds it
}
