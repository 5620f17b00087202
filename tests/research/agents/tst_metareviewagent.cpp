#include "research/agents/MetaReview.h"

#include "AgentTestKit.h"

#include <QTest>

using namespace AgentTestKit;

class MetaReviewAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void promptAndSchema();
    void emptyNotesStillAsk();
    void readsWeaknessesAdviceAndDirections();
};

static const QString instruction = QStringLiteral(
    "\n\nНамери до 5 слабости, които се повтарят в няколко бележки (колко пъти се срещат), дай "
    "конкретни съвети към агентите Генериране, Рефлексия и Еволюция за следващия цикъл и предложи до "
    "2 нови посоки за изследване, които досега липсват.");

void MetaReviewAgentTest::promptAndSchema()
{
    Bench bench;
    bench.memory.metaFeedback = QStringLiteral("Генериране: по-конкретно");
    bench.reply(R"j({"weaknesses":[],"advice":[],"new_directions":[]})j");
    Agents::metaReview(bench.context(), {QStringLiteral("H1: липсват числа"), QStringLiteral("дебат H1–H2")});

    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(QStringLiteral("Ти си агентът Мета-преглед в системата")));
    QCOMPARE(call.prompt, bench.context().goalBlock()
                 + QStringLiteral("\nБележки от рецензиите и дебатите в турнира:\n- H1: липсват числа\n- дебат H1–H2")
                 + instruction);
    QVERIFY(call.prompt.contains(QStringLiteral("Обратна връзка от Мета-прегледа:\nГенериране: по-конкретно")));
    QCOMPARE(call.effort, QStringLiteral("medium"));
    QCOMPARE(call.schema, parse(R"j({"type":"object","additionalProperties":false,
      "required":["weaknesses","advice","new_directions"],
      "properties":{
        "weaknesses":{"type":"array","items":{"type":"object","additionalProperties":false,
            "required":["text","count"],"properties":{"text":{"type":"string"},"count":{"type":"integer"}}}},
        "advice":{"type":"array","items":{"type":"object","additionalProperties":false,
            "required":["agent","text"],
            "properties":{"agent":{"type":"string","enum":["Генериране","Рефлексия","Еволюция","Класиране"]},
                          "text":{"type":"string"}}}},
        "new_directions":{"type":"array","items":{"type":"object","additionalProperties":false,
            "required":["title","rationale","query","more_queries"],
            "properties":{"title":{"type":"string"},"rationale":{"type":"string"},
              "query":{"type":"string","description":"заявка за OpenAlex на английски"},
              "more_queries":{"type":"array","items":{"type":"string",
                 "description":"още 1–2 заявки на английски: синоними, по-широка или по-тясна формулировка"}}}}}}})j"));
}

void MetaReviewAgentTest::emptyNotesStillAsk()
{
    Bench bench;
    bench.reply(R"j({"weaknesses":[],"advice":[],"new_directions":[]})j");
    const Agents::MetaResult result = Agents::metaReview(bench.context(), {});
    QCOMPARE(bench.call(0).prompt, bench.context().goalBlock()
                 + QStringLiteral("\nБележки от рецензиите и дебатите в турнира:\n- ") + instruction);
    QVERIFY(result.weaknesses.isEmpty() && result.advice.isEmpty() && result.newDirections.isEmpty());
    QCOMPARE(result.feedback, QString());
}

void MetaReviewAgentTest::readsWeaknessesAdviceAndDirections()
{
    Bench bench;
    bench.reply(R"j({
      "weaknesses":[{"text":"w1","count":3},{"text":"w2"},{"text":"w3","count":2.5},{"text":"w4","count":"4"},
                    {"text":"w5","count":1},{"text":"w6","count":1},{"text":"w7","count":1}],
      "advice":[{"agent":"Генериране","text":"давай числа"},{"agent":"Класиране","text":""},"не е обект"],
      "new_directions":[{"title":"Д1","rationale":" р1 ","query":" crane logistics ",
                         "more_queries":[" tower crane scheduling ",""],"topic":"пренебрегва се"},
                        {"title":"Д2","rationale":"р2","query":"q2","more_queries":"не е масив"},
                        {"title":"Д3","rationale":"р3","query":"q3","more_queries":[]}]})j");
    const Agents::MetaResult result = Agents::metaReview(bench.context(), {QStringLiteral("n")});

    QCOMPARE(result.weaknesses.size(), 7); // the limit of five is the model's, not ours
    QCOMPARE(result.weaknesses[0].count, 3);
    QCOMPARE(result.weaknesses[1].count, 0);
    QCOMPARE(result.weaknesses[2].count, 0);
    QCOMPARE(result.weaknesses[3].count, 0);
    QCOMPARE(result.advice.size(), 3);
    QCOMPARE(result.advice[1], (std::pair<QString, QString>("Класиране", "")));
    QCOMPARE(result.advice[2], (std::pair<QString, QString>("", "")));
    QCOMPARE(result.feedback,
             QStringLiteral("Генериране: давай числа\nКласиране: \n: \nЧеста слабост: w1\nЧеста слабост: w2\n"
                            "Честа слабост: w3\nЧеста слабост: w4\nЧеста слабост: w5\nЧеста слабост: w6\n"
                            "Честа слабост: w7"));

    QCOMPARE(result.newDirections.size(), 2);
    const Direction& first = result.newDirections[0];
    QCOMPARE(first.title, QStringLiteral("Д1"));
    QCOMPARE(first.rationale, QStringLiteral(" р1 "));
    QCOMPARE(first.query, QStringLiteral(" crane logistics "));
    QCOMPARE(first.moreQueries, QStringList{"tower crane scheduling"});
    QCOMPARE(first.topic, QString());
    QCOMPARE(first.value, 0.5);
    QCOMPARE(first.source, QStringLiteral("meta"));
    QVERIFY(result.newDirections[1].moreQueries.isEmpty());
}

QTEST_GUILESS_MAIN(MetaReviewAgentTest)
#include "tst_metareviewagent.moc"
