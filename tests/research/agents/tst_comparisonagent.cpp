/*
 * Checks Agents::compare in its two modes, chosen by the last argument: false asks for a single
 * verdict, true for a simulated debate with turns. Each test queues a canned answer on its own
 * Bench, calls compare, then looks at the recorded request and at the MatchResult. The model
 * answers with the letter A or B, and the tests pin how that letter becomes the id of the first or
 * second hypothesis. The last test covers the calls that end in an exception instead of a result.
 */
#include "research/agents/Comparison.h"
#include "research/records/Hypothesis.h"

#include "AgentTestKit.h"

#include <QTest>

using namespace AgentTestKit;

class ComparisonAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void singleVerdictPromptAndSchema();
    void winnerIsBOnlyForExactB_data();
    void winnerIsBOnlyForExactB();
    void debateReadsEveryTurn();
    void modelErrorsPassThrough();

private:
    static Hypothesis hypothesis(const QString& id, const QString& review);
};

// Derives title and statement from the id, so "H1" gives "Заглавие H1" and "Твърдение H1" and the
// expected prompts can be written out by hand.
Hypothesis ComparisonAgentTest::hypothesis(const QString& id, const QString& review)
{
    Hypothesis h;
    h.id = id;
    h.title = QStringLiteral("Заглавие ") + id;
    h.statement = QStringLiteral("Твърдение ") + id;
    h.review = review;
    return h;
}

void ComparisonAgentTest::singleVerdictPromptAndSchema()
{
    Bench bench;
    // The reply carries turns although this mode's schema has no such member, to show that they
    // are dropped.
    bench.reply(R"j({"winner":"B","rationale":"по-проверима","turns":[{"side":"A","text":"x"}]})j");
    const Hypothesis a = hypothesis(QStringLiteral("H1"), QStringLiteral("силна"));
    // An empty review keeps its label in the prompt: the expected text has "Рецензия: " with
    // nothing after it.
    const Hypothesis b = hypothesis(QStringLiteral("H2"), QString());
    const Agents::MatchResult match = Agents::compare(bench.context(), a, b, false);

    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(QStringLiteral("Ти си агентът Класиране в системата")));
    QCOMPARE(call.prompt, bench.context().goalBlock()
                 + QStringLiteral("\nХипотеза A:\nH1 · Заглавие H1\nТвърдение H1\nРецензия: силна"
                                  "\n\nХипотеза B:\nH2 · Заглавие H2\nТвърдение H2\nРецензия: \n"
                                  "\nСравни двете хипотези по критериите и теглата. Коя е по-добра?"));
    // The expected prompt above is itself built from goalBlock(), so it would match even if the
    // weights were absent from both; this line checks that they are there.
    QVERIFY(call.prompt.contains(QStringLiteral("Критерии за оценка и тегла: новост 30%")));
    QCOMPARE(call.effort, QStringLiteral("low"));
    QCOMPARE(call.schema, parse(R"j({"type":"object","additionalProperties":false,
        "required":["winner","rationale"],
        "properties":{"winner":{"type":"string","enum":["A","B"]},"rationale":{"type":"string"}}})j"));

    QCOMPARE(match.winner, QStringLiteral("H2"));
    QCOMPARE(match.rationale, QStringLiteral("по-проверима"));
    QVERIFY(match.turns.isEmpty()); // a single verdict never has turns
}

// Anything other than exactly "B" gives the first hypothesis, including a missing or mistyped
// winner, so a malformed answer still yields a valid id and not an error.
void ComparisonAgentTest::winnerIsBOnlyForExactB_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("winner");
    QTest::newRow("B") << QByteArray(R"j({"winner":"B","rationale":"r"})j") << "H2";
    QTest::newRow("A") << QByteArray(R"j({"winner":"A","rationale":"r"})j") << "H1";
    QTest::newRow("lower-case b") << QByteArray(R"j({"winner":"b","rationale":"r"})j") << "H1";
    QTest::newRow("blank before B") << QByteArray(R"j({"winner":" B","rationale":"r"})j") << "H1";
    QTest::newRow("AB") << QByteArray(R"j({"winner":"AB","rationale":"r"})j") << "H1";
    QTest::newRow("missing") << QByteArray(R"j({"rationale":"r"})j") << "H1";
    QTest::newRow("not a string") << QByteArray(R"j({"winner":2,"rationale":"r"})j") << "H1";
}

void ComparisonAgentTest::winnerIsBOnlyForExactB()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, winner);
    Bench bench;
    bench.reply(reply.constData());
    const Agents::MatchResult match = Agents::compare(
        bench.context(), hypothesis(QStringLiteral("H1"), {}), hypothesis(QStringLiteral("H2"), {}), false);
    QCOMPARE(match.winner, winner);
}

void ComparisonAgentTest::debateReadsEveryTurn()
{
    Bench bench;
    // The fifth turn has no side, the sixth is not an object, and the rationale is left out; none
    // of these may make the call fail.
    bench.reply(R"j({"turns":[{"side":"A","text":"a1"},{"side":"B","text":"b1"},{"side":"A","text":"a2"},
                             {"side":"B","text":"b2"},{"text":"без страна"},"не е обект"],
                    "winner":"A"})j");
    const Agents::MatchResult match = Agents::compare(
        bench.context(), hypothesis(QStringLiteral("H3"), QStringLiteral("r3")),
        hypothesis(QStringLiteral("H4"), QStringLiteral("r4")), true);

    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(
        QStringLiteral("Ти си агентът Класиране, който води научен дебат в системата")));
    // The checked ending starts inside the second hypothesis's review, which also proves that B
    // comes last, right before the debate instruction.
    QVERIFY(call.prompt.endsWith(QStringLiteral(
        "Рецензия: r4\n\nСимулирай многоходов научен дебат: по три кратки хода на страна, в които "
        "защитниците на A и B атакуват слабостите на другата хипотеза по критериите и теглата. После "
        "присъда: коя е по-добра.")));
    QCOMPARE(call.effort, QStringLiteral("medium"));
    QCOMPARE(call.schema, parse(R"j({"type":"object","additionalProperties":false,
        "required":["turns","winner","rationale"],
        "properties":{"turns":{"type":"array","items":{"type":"object","additionalProperties":false,
                          "required":["side","text"],
                          "properties":{"side":{"type":"string","enum":["A","B"]},"text":{"type":"string"}}}},
                      "winner":{"type":"string","enum":["A","B"]},"rationale":{"type":"string"}}})j"));

    // Each entry becomes side, colon, blank, text, with absent parts read as empty. Nothing is
    // skipped: six entries in the array give six strings, the last one just ": ".
    QCOMPARE(match.turns, (QStringList{"A: a1", "B: b1", "A: a2", "B: b2", ": без страна", ": "}));
    QCOMPARE(match.winner, QStringLiteral("H3"));
    QCOMPARE(match.rationale, QString()); // missing in the reply
}

void ComparisonAgentTest::modelErrorsPassThrough()
{
    Bench bench;
    bench.model.enqueueJson(401, R"j({"error":{"message":"bad key"}})j");
    const Hypothesis a = hypothesis(QStringLiteral("H1"), {}), b = hypothesis(QStringLiteral("H2"), {});
    try {
        Agents::compare(bench.context(), a, b, true);
        // Without this line a call that returned normally would leave the try block and the test
        // would go on as if the error had arrived.
        QFAIL("a rejected key must reach the caller");
    } catch (const LlmError& error) {
        QVERIFY(error.fatal);
        QVERIFY(error.message().contains(QStringLiteral("bad key")));
    }
    // The same Bench is used again with its stop flag raised before the call, so compare must
    // throw Cancelled.
    bench.stop = true;
    QVERIFY_THROWS_EXCEPTION(Cancelled, Agents::compare(bench.context(), a, b, false));
    // One request in total shows two things: the 401 was not retried, and the cancelled call sent
    // nothing.
    QCOMPARE(bench.model.requestCount(), 1);
}

QTEST_GUILESS_MAIN(ComparisonAgentTest)
#include "tst_comparisonagent.moc"
