/*
 * Checks how a direction and its found literature become hypotheses. One test runs
 * Agents::generate with t1 off and compares the whole request, then the reading of a reply that
 * mixes good and badly typed items; another covers empty literature and a reply without
 * hypotheses. The rest call hypothesisSchema and parseHypotheses directly, without a Bench, for
 * the form in which an item names a numbered chain of assumptions.
 */
#include "research/agents/Generation.h"
#include "research/records/Direction.h"

#include "AgentTestKit.h"

#include <QTest>

using namespace AgentTestKit;

class GenerationAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void plainPathPromptSchemaAndResult();
    void noWorksAndNoHypotheses();
    void hypothesisSchemaWithChain();
    void parserTakesChainAndOwnAssumptions_data();
    void parserTakesChainAndOwnAssumptions();

private:
    static Direction direction();
    static Work work(const QString& id, const QString& title, const QString& abstract);
};

// Title and rationale appear in the prompt and the query does not; the exact comparison in the
// first test would show it.
Direction GenerationAgentTest::direction()
{
    Direction d;
    d.title = QStringLiteral("Буфери в графика");
    d.rationale = QStringLiteral("Закъсненията се натрупват по критичния път");
    d.query = QStringLiteral("schedule buffer construction");
    return d;
}

// Year and citation count are the same for each work, so id, title and abstract are what tells two
// apart.
Work GenerationAgentTest::work(const QString& id, const QString& title, const QString& abstract)
{
    Work w;
    w.id = id;
    w.title = title;
    w.year = 2021;
    w.cited = 14;
    w.abstract = abstract;
    return w;
}

void GenerationAgentTest::plainPathPromptSchemaAndResult()
{
    // With t1 off there is one model call and no tree, which is why trees, evaluated and pruned
    // end at 0 and levels at 1.
    Bench bench({{QStringLiteral("t1"), false}});
    // The 600 letters exceed the limit of 500 used for brief(), so this abstract gets cut, while
    // the seed has none at all.
    const Work shared = work(QStringLiteral("W1"), QStringLiteral("Buffer sizing"), QString(600, u'а'));
    const Work seed = work(QStringLiteral("W2"), QStringLiteral("Seed paper"), QString());
    bench.memory.seedWorks = {shared, seed};
    Agents::Literature literature;
    // The total is independent of the length of `works`: the prompt quotes 42 although a single
    // work was found.
    literature.total = 42;
    literature.works = {shared};

    // Three items are sent for a count of 2. The middle one has wrongly typed values and lacks the
    // remaining keys, yet it takes up a place like a good one, so Т3 is left out.
    bench.reply(R"j({"hypotheses":[
        {"title":"Т1","statement":"С1","rationale":"О1","test":"П1","effect":"−12 %","query":"buffer",
         "assumptions":["д1"," д2 "]},
        {"title":5,"statement":null,"assumptions":"не е масив"},
        {"title":"Т3","statement":"С3","rationale":"","test":"","effect":"","query":"","assumptions":[]}]})j");
    const Agents::GenerationResult result =
        Agents::generate(bench.context(), direction(), literature, 2, Agents::GenerationRun{});

    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(QStringLiteral("Ти си агентът Генериране в системата")));
    // A work that is both found and a seed is listed twice.
    QCOMPARE(call.prompt, bench.context().goalBlock()
                 + QStringLiteral("\nПосока: Буфери в графика — Закъсненията се натрупват по критичния път"
                                  "\nЛитература от OpenAlex (42 сходни труда общо):\n")
                 + shared.brief(500) + "\n" + shared.brief(500) + "\n" + seed.brief(500) + "\n"
                 + QStringLiteral("\nГенерирай 2 хипотези: за всяка изведи верига от допускания и "
                                  "под-допускания от литературата и я сглоби в хипотеза."));
    // The expected prompt above is built with brief() itself and would match even if the cut were
    // wrong. This line pins the cut: 500 letters, then an ellipsis.
    QVERIFY(call.prompt.contains(QString(500, u'а') + QStringLiteral("…")));
    QCOMPARE(call.effort, QStringLiteral("medium"));
    QCOMPARE(call.schema, parse(R"j({"type":"object","additionalProperties":false,"required":["hypotheses"],
      "properties":{"hypotheses":{"type":"array","items":{"type":"object","additionalProperties":false,
        "required":["title","statement","rationale","test","effect","query","assumptions"],
        "properties":{
          "title":{"type":"string","description":"кратко заглавие"},
          "statement":{"type":"string","description":"хипотезата в 1–3 изречения"},
          "rationale":{"type":"string","description":"обосновка с позоваване на дадените трудове"},
          "test":{"type":"string","description":"как да се провери на реален обект"},
          "effect":{"type":"string","description":"очакван ефект, количествено (дни, %)"},
          "query":{"type":"string","description":"заявка за OpenAlex на английски"},
          "assumptions":{"type":"array","items":{"type":"string"},"description":"веригата от допускания"}}}}}})j"));

    // The first `count` in reply order, not the best ones.
    QCOMPARE(result.hypotheses.size(), 2);
    const Hypothesis& first = result.hypotheses[0];
    QCOMPARE(first.title, QStringLiteral("Т1"));
    QCOMPARE(first.effect, QStringLiteral("−12 %"));
    // The blanks around д2 stay, as assumptions are not trimmed.
    QCOMPARE(first.assumptions, (QStringList{"д1", " д2 "}));
    QCOMPARE(first.direction, QStringLiteral("Буфери в графика"));
    QCOMPARE(first.origin, QStringLiteral("generation"));
    // Status and rating are starting values; the reply does not carry them.
    QCOMPARE(first.status, QStringLiteral("new"));
    QCOMPARE(first.elo, 1200.0);
    QVERIFY(first.id.isEmpty());
    // A value of the wrong type reads as empty text or an empty list. The item is not dropped and
    // raises no error.
    const Hypothesis& mistyped = result.hypotheses[1];
    QCOMPARE(mistyped.title, QString());
    QCOMPARE(mistyped.statement, QString());
    QVERIFY(mistyped.assumptions.isEmpty());

    QCOMPARE(result.levels, 1);
    QCOMPARE(result.pruned, 0);
    QCOMPARE(result.trees, 0);
    QCOMPARE(result.evaluated, 0);
    // One head row for the direction and one for each kept hypothesis: 1 + 2 = 3.
    QCOMPARE(result.rows.size(), 3);
    const QVariantMap head = result.rows[0].toMap();
    QCOMPARE(head.value("t").toString(), QStringLiteral("Посока: Буфери в графика"));
    QCOMPARE(head.value("bold").toBool(), true);
    const QVariantMap row = result.rows[1].toMap();
    QCOMPARE(row.value("t").toString(), QStringLiteral("Т1"));
    QCOMPARE(row.value("lvl").toInt(), 1);
    QCOMPARE(row.value("tag").toString(), QStringLiteral("без ToT"));
    QCOMPARE(row.value("tone").toString(), QStringLiteral("muted"));
}

void GenerationAgentTest::noWorksAndNoHypotheses()
{
    Bench bench({{QStringLiteral("t1"), false}});
    Agents::Literature literature;
    literature.total = 7;
    // A reply without the `hypotheses` key is no error; it reads as an empty list.
    bench.reply(R"j({"something":"else"})j");
    const Agents::GenerationResult result =
        Agents::generate(bench.context(), direction(), literature, 3, Agents::GenerationRun{});

    // With neither found works nor seeds a placeholder line fills the list, and the total is still
    // quoted.
    QVERIFY(bench.call(0).prompt.contains(QStringLiteral(
        "(7 сходни труда общо):\n(няма намерени трудове)\n\nГенерирай 3 хипотези")));
    QVERIFY(result.hypotheses.isEmpty());
    // Just the direction's head row is left. `levels` is 1 here too, so it does not tell whether
    // anything was generated.
    QCOMPARE(result.rows.size(), 1);
    QCOMPARE(result.levels, 1);
}

void GenerationAgentTest::hypothesisSchemaWithChain()
{
    // Walks down to the schema of one array item. With true, `chain` takes the place of
    // `assumptions`: the model names a chain by number and the parser fills in its texts.
    const QJsonObject item = Agents::hypothesisSchema(true)
                                 .value("properties").toObject()
                                 .value("hypotheses").toObject()
                                 .value("items").toObject();
    // JSON arrays compare by order as well, so `chain` has to come last.
    QCOMPARE(item.value("required").toArray(),
             QJsonArray({"title", "statement", "rationale", "test", "effect", "query", "chain"}));
    QCOMPARE(item.value("properties").toObject().value("chain").toObject(),
             parse(R"j({"type":"integer","description":"номер на веригата"})j"));
    QVERIFY(!item.value("properties").toObject().contains("assumptions"));
}

// The test body passes two chains, [a1] and [b1, b2], and the numbers count from 1: chain 2 gives
// b1 and b2, followed by the item's own assumptions. A number outside 1 to 2 adds no chain but
// keeps the item's own.
void GenerationAgentTest::parserTakesChainAndOwnAssumptions_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QStringList>("assumptions");
    QTest::newRow("chain 2 then own") << QByteArray(R"j({"chain":2,"assumptions":["own"]})j")
                                      << QStringList{"b1", "b2", "own"};
    QTest::newRow("chain 1") << QByteArray(R"j({"chain":1})j") << QStringList{"a1"};
    QTest::newRow("chain 0") << QByteArray(R"j({"chain":0,"assumptions":["own"]})j") << QStringList{"own"};
    QTest::newRow("negative chain") << QByteArray(R"j({"chain":-1})j") << QStringList{};
    QTest::newRow("chain past the end") << QByteArray(R"j({"chain":3,"assumptions":["own"]})j")
                                        << QStringList{"own"};
    // The text "1" is not converted to a number, so it names no chain.
    QTest::newRow("chain as text") << QByteArray(R"j({"chain":"1"})j") << QStringList{};
    // The 4 keeps its place as an empty string, so x stays second.
    QTest::newRow("non-string assumption") << QByteArray(R"j({"assumptions":[4,"x"]})j") << QStringList{"", "x"};
}

void GenerationAgentTest::parserTakesChainAndOwnAssumptions()
{
    QFETCH(QByteArray, item);
    QFETCH(QStringList, assumptions);
    const QJsonObject reply{{"hypotheses", QJsonArray{parse(item.constData()), 17}}};
    const QList<Hypothesis> parsed =
        Agents::parseHypotheses(reply, {QStringList{"a1"}, QStringList{"b1", "b2"}}, direction());
    QCOMPARE(parsed.size(), 2); // a non-object element reads as an empty one
    QCOMPARE(parsed[0].assumptions, assumptions);
    // Even the empty element gets the origin, since the parser sets it and does not read it from
    // the item.
    QCOMPARE(parsed[1].origin, QStringLiteral("generation"));
}

QTEST_GUILESS_MAIN(GenerationAgentTest)
#include "tst_generationagent.moc"
