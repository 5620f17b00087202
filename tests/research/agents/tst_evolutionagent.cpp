/*
 * Drives Agents::evolve against a Bench whose model and index are answered locally, and checks
 * both what the agent sends and what it returns. Each test queues the model replies in the order
 * the agent will ask for them: with t2 off that is one variant, in the search it is a ranking and
 * then, for each step, a variant followed by its judgements. The helpers build the hypotheses and
 * the JSON replies, and bench.call(i) gives back the i-th request. A changed number of requests
 * therefore shifts the replies and indexes after it.
 */
#include "research/agents/Evolution.h"
#include "services/llm/Cancelled.h"

#include "AgentTestKit.h"

#include <QTest>

using namespace AgentTestKit;

namespace {

// The texts follow from the title, while direction and query are the same everywhere; tests check
// that the direction passes on to the variants. The review stays empty unless a test sets it, and
// then no review line enters the prompt.
Hypothesis make(const QString& id, const QString& title)
{
    Hypothesis h;
    h.id = id;
    h.title = title;
    h.statement = "Твърдение " + title;
    h.direction = QStringLiteral("Посока X");
    h.query = QStringLiteral("crane schedule buffer");
    return h;
}

// The last assumption is the number 3 and not a string, which covers how the agent reads a wrongly
// typed element. The title is what tells the variants of one test apart.
QJsonObject variantReply(const QString& title)
{
    return {{"title", title}, {"statement", "С " + title}, {"rationale", "О"}, {"test", "П"},
            {"effect", "−5 %"}, {"query", "q " + title}, {"assumptions", QJsonArray{"д1", 3}}};
}

// The variant as the agent reads `variantReply(title)`, for its brief.
Hypothesis variantOf(const QString& title)
{
    // Rationale, query, assumptions and direction stay unset although the agent's own variant has
    // them, so the prompt comparisons hold only as long as brief() prints none of these.
    Hypothesis h;
    h.title = title;
    h.statement = "С " + title;
    h.test = QStringLiteral("П");
    h.effect = QStringLiteral("−5 %");
    return h;
}

// Builds one evaluator reply. An undefined `better` or `score` leaves its key out, which is how
// the rows with a missing vote or score are made; `reason` is sent even when empty.
QJsonObject judgement(const QJsonValue& better, const QJsonValue& score, const QString& reason = {})
{
    QJsonObject reply{{"reason", reason}};
    if (!better.isUndefined())
        reply.insert("better", better);
    if (!score.isUndefined())
        reply.insert("score", score);
    return reply;
}

// Each entry carries the same promise, so only the place in the list can give the order. Names are
// not checked, which lets tests pass unknown and repeated ones.
QJsonObject ranking(const QStringList& strategies)
{
    QJsonArray ranked;
    for (const QString& strategy : strategies)
        ranked.append(QJsonObject{{"strategy", strategy}, {"promise", 0.5}, {"reason", ""}});
    return {{"ranked", ranked}};
}

} // namespace

// QTest runs each private slot as a test, and a slot with a matching _data slot once for every row
// added there. Each run makes its own Bench, so no reply, request count or stop flag carries over.
class EvolutionAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void rotationWithoutPartner();
    void contextBlockByStrategy_data();
    void contextBlockByStrategy();
    void acceptanceRule_data();
    void acceptanceRule();
    void depthFirstBacksUpAndGoesDeeper();
    void rankingFallbacksAndBudget();
    void stopEndsTheSearch();
};

void EvolutionAgentTest::rotationWithoutPartner()
{
    // With t2 off the agent asks for neither a ranking nor a judgement, so one queued reply is
    // enough.
    Bench bench({{"t2", false}});
    Hypothesis base = make("H4", "База");
    base.review = QStringLiteral("Слаба обосновка.");
    bench.reply(variantReply("Нова"));
    // n picks one of six strategies by n mod 6, in the order grounding, feasibility, combination,
    // simplification, inspiration, outofbox. Here 7 mod 6 = 1 gives feasibility, „Практичност“ in
    // the prompt.
    const Agents::EvolutionResult result = Agents::evolve(bench.context(), base, {base}, 7);

    QCOMPARE(bench.model.requestCount(), 1);
    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(QStringLiteral("Ти си агентът Еволюция")));
    QCOMPARE(call.effort, QStringLiteral("medium"));
    // The whole prompt is compared, so an extra block fails too. The review stands between the
    // brief and the strategy; top holds nothing but the base, so no other hypothesis is quoted.
    QCOMPARE(call.prompt, bench.context().goalBlock() + "\nХипотеза за развитие:\n" + base.brief()
                 + QStringLiteral("\nРецензия: Слаба обосновка.\n"
                                  "\nСтратегия „Практичност“: подобри съгласуваността, практичността и изпълнимостта "
                                  "на обект при ограниченията. Създай една нова хипотеза (не преписвай старата)."));
    QCOMPARE(call.schema, parse(R"j({"type":"object","additionalProperties":false,
      "required":["title","statement","rationale","test","effect","query","assumptions"],
      "properties":{"title":{"type":"string"},"statement":{"type":"string"},"rationale":{"type":"string"},
        "test":{"type":"string","description":"как да се провери на обект"},
        "effect":{"type":"string","description":"очакван ефект, количествено"},
        "query":{"type":"string","description":"заявка за OpenAlex на английски"},
        "assumptions":{"type":"array","items":{"type":"string"}}}})j"));

    QCOMPARE(result.variants.size(), 1);
    const Hypothesis& variant = result.variants[0];
    QCOMPARE(variant.title, QStringLiteral("Нова"));
    QCOMPARE(variant.effect, QStringLiteral("−5 %"));
    // The 3 in the reply becomes an empty string; it is neither dropped nor turned into "3".
    QCOMPARE(variant.assumptions, (QStringList{"д1", ""}));
    // The direction is not in the reply; it comes from the base.
    QCOMPARE(variant.direction, QStringLiteral("Посока X"));
    QCOMPARE(variant.origin, QStringLiteral("evolution:Практичност"));
    QCOMPARE(variant.parents, QStringList{"H4"});
    QVERIFY(variant.id.isEmpty());
    QCOMPARE(variant.score, -1.0);
    QCOMPARE(result.abandoned, 0);
    // Without the search there is no row for the base, just the variant's own at level 1.
    QCOMPARE(result.rows.size(), 1);
    const QVariantMap row = result.rows[0].toMap();
    QCOMPARE(row.value("t").toString(), QStringLiteral("Практичност: Нова"));
    QCOMPARE(row.value("lvl").toInt(), 1);
    QCOMPARE(row.value("tag").toString(), QStringLiteral("в турнира"));
    QCOMPARE(row.value("tone").toString(), QStringLiteral("ok"));
}

void EvolutionAgentTest::contextBlockByStrategy_data()
{
    // By n mod 6, both 2 and 8 give combination, 3 simplification, 4 inspiration and 5 outofbox.
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("topSize"); // top: base first, then H1, H2, ... (the base's id twice)
    // #H1 and #H2 are placeholders, replaced by the brief of that hypothesis in the test body,
    // where the objects exist.
    QTest::addColumn<QString>("block");
    QTest::addColumn<QStringList>("parents");

    // Others: the first four of top without the base: of base, base, H1, H2, H3, H4 only H1 and H2.
    QTest::newRow("combination with a partner") << 2 << 3 << "\nВтора хипотеза:\n#H1\n" << QStringList{"H0", "H1"};
    // A topSize of 1 leaves only the base, so there is nothing to combine with: the block is empty
    // and the base stays the single parent.
    QTest::newRow("combination without a partner") << 8 << 1 << "" << QStringList{"H0"};
    // The cut to four comes before the base is removed; the other order would quote all of H1 to
    // H4. Hypotheses quoted here do not become parents, unlike the partner in a combination.
    QTest::newRow("inspiration takes the others") << 4 << 6 << "\nДруги силни хипотези:\n#H1\n\n#H2\n\n"
                                                 << QStringList{"H0"};
    // Both entries are the base, so nothing is left once it is filtered out, and no heading is
    // printed either.
    QTest::newRow("outofbox with only the base") << 5 << 2 << "" << QStringList{"H0"};
    QTest::newRow("simplification") << 3 << 2 << "" << QStringList{"H0"};
}

void EvolutionAgentTest::contextBlockByStrategy()
{
    QFETCH(int, n);
    QFETCH(int, topSize);
    QFETCH(QString, block);
    QFETCH(QStringList, parents);

    Bench bench({{"t2", false}});
    const Hypothesis base = make("H0", "База");
    // Entry 1 is the base again (its id), so it is no partner and no other.
    QList<Hypothesis> top{base};
    if (topSize > 1)
        top.append(base);
    // The two base entries count towards the size, so a topSize of 3 adds just H1 and 6 adds H1 to
    // H4.
    for (int i = 1; i + 1 < topSize; ++i)
        top.append(make(QStringLiteral("H%1").arg(i), QStringLiteral("Друга %1").arg(i)));
    // No id here is the start of another, as H1 is of H10, so the plain text replacement cannot
    // hit the wrong placeholder.
    for (const Hypothesis& h : std::as_const(top))
        block.replace("#" + h.id, h.brief());
    bench.reply(variantReply("Нова"));
    const Agents::EvolutionResult result = Agents::evolve(bench.context(), base, top, n);

    const QString prompt = bench.call(0).prompt;
    const QString head = bench.context().goalBlock() + "\nХипотеза за развитие:\n" + base.brief() + "\n";
    QVERIFY(prompt.startsWith(head));
    // Cuts out what stands between the base's brief and the strategy line, so an expected empty
    // block means that nothing at all was put there.
    QCOMPARE(prompt.mid(head.size(), prompt.indexOf(QStringLiteral("\nСтратегия „")) - head.size()), block);
    QCOMPARE(result.variants[0].parents, parents);
}

// A variant is accepted when two things hold at once: most votes say better and the mean score
// reaches 0.6. The fast mode asks for one judgement, the other two modes here for three, and each
// row supplies exactly that many.
void EvolutionAgentTest::acceptanceRule_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<QJsonObject>>("judgements");
    QTest::addColumn<bool>("accepted");

    const QJsonValue missing(QJsonValue::Undefined);
    // The limit is inclusive: 0.6 passes, 0.59 in the next row does not.
    QTest::newRow("fast: better at 0.6") << "Бърз" << QList<QJsonObject>{judgement(true, 0.6, "ясно")} << true;
    QTest::newRow("fast: better below 0.6") << "Бърз" << QList<QJsonObject>{judgement(true, 0.59)} << false;
    QTest::newRow("fast: not better") << "Бърз" << QList<QJsonObject>{judgement(false, 0.9)} << false;
    // A missing vote counts as not better, even with a full score.
    QTest::newRow("fast: missing vote") << "Бърз" << QList<QJsonObject>{judgement(missing, 1.0)} << false;
    // (0.9 + 0.9 + 0.3) / 3 = 0.7 with two votes of three. The reason sits on the second
    // judgement, so an empty first reason must not end up in the row.
    QTest::newRow("thorough: two of three, mean 0.7")
        << "Задълбочен"
        << QList<QJsonObject>{judgement(true, 0.9), judgement(true, 0.9, "ясно"), judgement(false, 0.3)} << true;
    // A missing score pulls the mean down: taken as 0 it gives (0.9 + 0.8 + 0) / 3 ≈ 0.57, below
    // the limit, while skipping it would give 0.85 and accept the variant.
    QTest::newRow("thorough: two of three, missing score")
        << "Задълбочен"
        << QList<QJsonObject>{judgement(true, 0.9), judgement(true, 0.8), judgement(false, missing)} << false;
    // The mean is 1.0, so the lost majority alone rejects this one.
    QTest::newRow("thorough: one of three")
        << "Свръхдълъг"
        << QList<QJsonObject>{judgement(true, 1.0), judgement(false, 1.0), judgement(false, 1.0)} << false;
}

void EvolutionAgentTest::acceptanceRule()
{
    QFETCH(QString, mode);
    QFETCH(QList<QJsonObject>, judgements);
    QFETCH(bool, accepted);

    // d 2: one level, so the first accepted variant ends the search; the
    // ranking names one strategy, so one step is made at most.
    Bench bench({{"mode", mode}, {"d", 2}, {"k", 3}});
    const Hypothesis base = make("H2", "База");
    bench.reply(ranking({"simplification"}));
    bench.reply(variantReply("Вариант"));
    for (const QJsonObject& reply : judgements)
        bench.reply(reply);
    const Agents::EvolutionResult result = Agents::evolve(bench.context(), base, {base}, 0);

    QCOMPARE(bench.model.requestCount(), 2 + int(judgements.size()));
    // Call 0 is the ranking and call 1 the variant, so the first judgement is call 2.
    const ModelCall judge = bench.call(2);
    QVERIFY(judge.system.startsWith(QStringLiteral("Ти си оценителят на състояния в Tree of Thoughts")));
    QCOMPARE(judge.effort, QStringLiteral("low"));
    QCOMPARE(judge.prompt, bench.context().goalBlock() + "\nИзходна хипотеза:\n" + base.brief()
                 + "\n\nНов вариант:\n" + variantOf("Вариант").brief()
                 + QStringLiteral("\n\nПо-добър ли е вариантът по критериите и теглата? Оценка 0–1 за варианта."));
    // Every evaluation sends the same request.
    QCOMPARE(bench.calls().constLast().prompt, judge.prompt);
    QCOMPARE(judge.schema.value("required").toArray(), QJsonArray({"score", "better", "reason"}));

    QCOMPARE(result.variants.size(), accepted ? 1 : 0);
    QCOMPARE(result.abandoned, accepted ? 0 : 1);
    // A rejected variant keeps its row, marked as cut, so there are two rows either way: the base
    // and the step.
    QCOMPARE(result.rows.size(), 2);
    QCOMPARE(result.rows[0].toMap().value("t").toString(), QStringLiteral("H2 · База"));
    QCOMPARE(result.rows[0].toMap().value("bold").toBool(), true);
    const QVariantMap row = result.rows[1].toMap();
    QCOMPARE(row.value("t").toString(), QStringLiteral("Опростяване: Вариант"));
    QCOMPARE(row.value("lvl").toInt(), 1);
    QCOMPARE(row.value("tag").toString(), accepted ? QStringLiteral("запазен") : QStringLiteral("назад"));
    QCOMPARE(row.value("tone").toString(), accepted ? QStringLiteral("ok") : QStringLiteral("cut"));
    QCOMPARE(row.value("cut").toBool(), !accepted);
    // The rejected rows of the data send no reason, so they have no text to check.
    if (accepted)
        QCOMPARE(row.value("sub").toString(), QStringLiteral("ясно"));
}

void EvolutionAgentTest::depthFirstBacksUpAndGoesDeeper()
{
    // d 3: two levels. The first variant is rejected and the search backs up
    // to the base; the second is accepted and the third grows from it.
    Bench bench({{"d", 3}, {"k", 3}});
    const Hypothesis base = make("H1", "База");
    const Hypothesis partner = make("H5", "Партньор");
    // The unknown name and the second outofbox are dropped, which leaves outofbox, combination,
    // simplification, feasibility. The third step reaches the last level, so feasibility is not
    // tried and has no reply queued.
    bench.reply(ranking({"outofbox", "combination", "nonsense", "outofbox", "simplification", "feasibility"}));
    bench.reply(variantReply("В1"));
    bench.reply(judgement(false, 0.9, "не"));
    bench.reply(variantReply("В2"));
    bench.reply(judgement(true, 0.8, "да"));
    bench.reply(variantReply("В3"));
    bench.reply(judgement(true, 0.7));
    // The partner stands before the base in top; combination has to pick H5.
    const Agents::EvolutionResult result = Agents::evolve(bench.context(), base, {partner, base}, 0);

    // One ranking, then three steps of a variant and a single judgement each: 1 + 3 × 2 = 7.
    QCOMPARE(bench.model.requestCount(), 7);
    const ModelCall rank = bench.call(0);
    QCOMPARE(rank.effort, QStringLiteral("low"));
    QVERIFY(rank.system.startsWith(QStringLiteral("Ти си агентът Еволюция")));
    // This is also the order that n mod 6 counts along, so moving an entry changes the strategy a
    // given n picks.
    QVERIFY(rank.prompt.endsWith(QStringLiteral(
        "\nСтратегии:\n"
        "- grounding (Заземяване): подсили хипотезата с литературата: попълни пропуските в обосновката с намерените трудове\n"
        "- feasibility (Практичност): подобри съгласуваността, практичността и изпълнимостта на обект при ограниченията\n"
        "- combination (Комбиниране): съчетай най-силните страни на тази и на втората дадена хипотеза\n"
        "- simplification (Опростяване): направи по-проста и по-лесно проверима версия\n"
        "- inspiration (Вдъхновение): създай нова хипотеза по аналогия с другите силни хипотези\n"
        "- outofbox (Нови посоки): мисли извън рамката: нова посока, отдалечена от съществуващите хипотези\n"
        "\nПодреди стратегиите по това колко обещаващи са за тази хипотеза, най-добрата първа.")));
    // The schema limits a name to the six known ones, yet the agent does not rely on it, as the
    // unknown name in the reply shows.
    QCOMPARE(rank.schema.value("properties").toObject().value("ranked").toObject().value("items").toObject()
                 .value("properties").toObject().value("strategy").toObject(),
             parse(R"j({"type":"string","enum":["grounding","feasibility","combination","simplification",
                                                "inspiration","outofbox"]})j"));

    // Variants 1 and 2 grow from the base, variant 3 from variant 2.
    QVERIFY(bench.call(1).prompt.contains("\nХипотеза за развитие:\n" + base.brief()));
    QVERIFY(bench.call(3).prompt.contains("\nХипотеза за развитие:\n" + base.brief()));
    QVERIFY(bench.call(3).prompt.contains("\nВтора хипотеза:\n" + partner.brief() + "\n"));
    // The second variant is judged against the base too, not against the rejected first one.
    QVERIFY(bench.call(4).prompt.contains(QStringLiteral("\nИзходна хипотеза:\n") + base.brief()));
    QVERIFY(bench.call(5).prompt.contains("\nХипотеза за развитие:\n" + variantOf("В2").brief() + "\n"));
    QVERIFY(bench.call(6).prompt.contains("\nИзходна хипотеза:\n" + variantOf("В2").brief() + "\n\nНов вариант:\n"
                                          + variantOf("В3").brief()));

    // Only the deepest accepted variant is returned. В2 was a step on the way and shows up in the
    // rows, not in the variants.
    QCOMPARE(result.abandoned, 1);
    QCOMPARE(result.variants.size(), 1);
    const Hypothesis& last = result.variants[0];
    QCOMPARE(last.title, QStringLiteral("В3"));
    QCOMPARE(last.origin, QStringLiteral("evolution:Опростяване"));
    // The parent is the hypothesis the search started from, not В2, and the partner H5 used for В2
    // is not inherited.
    QCOMPARE(last.parents, QStringList{"H1"});
    QCOMPARE(last.direction, base.direction);

    QStringList rows;
    for (const QVariant& row : result.rows) {
        const QVariantMap map = row.toMap();
        rows.append(QStringLiteral("%1|%2|%3").arg(map.value("t").toString()).arg(map.value("lvl").toInt())
                        .arg(map.value("tag").toString()));
    }
    QCOMPARE(rows, (QStringList{"H1 · База|0|", "Нови посоки: В1|1|назад", "Комбиниране: В2|1|запазен",
                                "Опростяване: В3|2|запазен"}));
}

void EvolutionAgentTest::rankingFallbacksAndBudget()
{
    // Grounding named twice and an unknown name: one strategy, one step.
    {
        Bench bench({{"d", 4}, {"k", 3}});
        // Grounding searches the index before the variant is asked for, so a page has to be
        // served, here an empty one.
        bench.index.setHandler([](const LoopbackServer::Request&) {
            LoopbackServer::Reply reply;
            reply.body = resultsPage({}, 0);
            return reply;
        });
        Hypothesis base = make("H1", "База");
        // Without a query the hypothesis is searched by its title, which is why the index request
        // below carries „База“.
        base.query.clear();
        bench.reply(ranking({"grounding", "мистерия", "grounding"}));
        bench.reply(variantReply("В1"));
        bench.reply(judgement(false, 0.1));
        // An n of 3 would give simplification if the fallback applied; one known name in the
        // ranking keeps it out. The budget of 3 × 3 = 9 steps is not used up, because the names
        // run out first.
        const Agents::EvolutionResult result = Agents::evolve(bench.context(), base, {base}, 3);
        QCOMPARE(bench.model.requestCount(), 3);
        QCOMPARE(bench.index.request(0).queryValue("search"), QStringLiteral("База"));
        QVERIFY(bench.call(1).prompt.contains(QStringLiteral("\nЛитература от OpenAlex:\n(няма намерени трудове)\n"
                                                             "\nСтратегия „Заземяване“")));
        QVERIFY(result.variants.isEmpty());
        QCOMPARE(result.abandoned, 1);
    }
    // An empty ranking falls back to the strategy n mod 6.
    {
        Bench bench({{"d", 2}, {"mode", "Бърз"}});
        const Hypothesis base = make("H1", "База");
        bench.reply(R"j({"ranked":[]})j");
        bench.reply(variantReply("В1"));
        bench.reply(judgement(true, 0.9));
        // 9 mod 6 = 3 is simplification.
        const Agents::EvolutionResult result = Agents::evolve(bench.context(), base, {base}, 9);
        QVERIFY(bench.call(1).prompt.contains(QStringLiteral("Стратегия „Опростяване“")));
        QCOMPARE(result.variants.size(), 1);
        QCOMPARE(result.variants[0].origin, QStringLiteral("evolution:Опростяване"));
    }
    // k 0: no step at all.
    {
        // The budget is 0 × (d − 1) = 0. The ranking is still asked for, which is the one request,
        // and the base's row is still written.
        Bench bench({{"k", 0}});
        const Hypothesis base = make("H1", "База");
        bench.reply(ranking({"feasibility"}));
        const Agents::EvolutionResult result = Agents::evolve(bench.context(), base, {base}, 0);
        QCOMPARE(bench.model.requestCount(), 1);
        QCOMPARE(result.rows.size(), 1);
        QVERIFY(result.variants.isEmpty());
        QCOMPARE(result.abandoned, 0);
    }
    // All strategies rejected: the budget k × (d − 1) caps the steps at the ranking's length.
    {
        // The budget allows 3 × 2 = 6 steps, but the five names run out first. That makes 1 + 5 ×
        // 2 = 11 requests and, with the base, six rows. Grounding is not among the names, so the
        // index needs no handler.
        Bench bench({{"d", 3}, {"k", 3}});
        const Hypothesis base = make("H1", "База");
        bench.reply(ranking(QStringList{"feasibility", "combination", "simplification", "inspiration", "outofbox"}));
        for (int i = 0; i < 5; ++i) {
            bench.reply(variantReply(QStringLiteral("В%1").arg(i)));
            bench.reply(judgement(false, 0.9));
        }
        const Agents::EvolutionResult result = Agents::evolve(bench.context(), base, {base}, 0);
        QCOMPARE(bench.model.requestCount(), 11);
        QVERIFY(result.variants.isEmpty());
        QCOMPARE(result.abandoned, 5);
        QCOMPARE(result.rows.size(), 6);
    }
}

void EvolutionAgentTest::stopEndsTheSearch()
{
    Bench bench;
    const Hypothesis base = make("H1", "База");
    // The stop comes while the ranking is answered: no variant is asked for.
    std::atomic<bool>* stop = &bench.stop;
    // The flag is set before the answer goes out, so the stop is already there when the agent gets
    // the ranking. The handler holds a pointer into the bench and must not outlive it.
    bench.model.setHandler([stop](const LoopbackServer::Request&) {
        stop->store(true);
        LoopbackServer::Reply reply;
        reply.body = chatCompletion(ranking({"feasibility"}));
        return reply;
    });
    // A stop is reported by the exception and not by a shorter result, so the caller gets no
    // partial rows or variants.
    QVERIFY_THROWS_EXCEPTION(Cancelled, Agents::evolve(bench.context(), base, {base}, 0));
    QCOMPARE(bench.model.requestCount(), 1);
}

// No window is needed, so a QCoreApplication is enough. The moc output is included below because
// the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(EvolutionAgentTest)
#include "tst_evolutionagent.moc"
