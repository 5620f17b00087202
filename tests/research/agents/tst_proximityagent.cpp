#include "research/agents/Proximity.h"

#include "AgentTestKit.h"

#include <QJsonDocument>
#include <QTest>

using namespace AgentTestKit;

class ProximityAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void fewerThanTwoAskNothing();
    void promptAndSchema();
    void keepsOnlyWhatNamesGivenHypotheses();

private:
    static QList<Hypothesis> twoHypotheses();
};

QList<Hypothesis> ProximityAgentTest::twoHypotheses()
{
    Hypothesis h1;
    h1.id = QStringLiteral("H1");
    h1.title = QStringLiteral("Буфери");
    h1.statement = QStringLiteral("Времевите буфери намаляват закъсненията.");
    h1.test = QStringLiteral("Сравни 10 обекта.");
    Hypothesis h2;
    h2.id = QStringLiteral("H2");
    h2.title = QStringLiteral("Кранове");
    h2.statement = QStringLiteral("Графикът на крановете е тясното място.");
    return {h1, h2};
}

void ProximityAgentTest::fewerThanTwoAskNothing()
{
    Bench bench;
    const Agents::ProximityResult none = Agents::proximity(bench.context(), {});
    const Agents::ProximityResult one = Agents::proximity(bench.context(), twoHypotheses().mid(0, 1));
    QVERIFY(none.clusters.isEmpty() && none.duplicates.isEmpty() && none.pairs.isEmpty());
    QVERIFY(one.clusters.isEmpty() && one.duplicates.isEmpty() && one.pairs.isEmpty());
    QCOMPARE(bench.model.requestCount(), 0);
}

void ProximityAgentTest::promptAndSchema()
{
    Bench bench;
    bench.reply(R"j({"clusters":[],"duplicates":[],"pairs":[]})j");
    Agents::proximity(bench.context(), twoHypotheses());

    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(QStringLiteral("Ти си агентът Близост в системата")));
    QCOMPARE(call.prompt,
             bench.context().goalBlock()
                 + QStringLiteral("\nХипотези:\nH1 · Буфери\nВремевите буфери намаляват закъсненията."
                                  "\nПроверка: Сравни 10 обекта.\n\nH2 · Кранове\nГрафикът на крановете е "
                                  "тясното място.\n\n"
                                  "Построй граф на сходство: групирай хипотезите в клъстери; посочи "
                                  "дубликатите (сходство ≥ 0.9, кое да остане — по-конкретното или идващото "
                                  "от учения); и до 4 двойки сходни хипотези за турнира, най-сходните първо. "
                                  "Използвай ID-тата (H1, H2, …)."));
    QCOMPARE(call.effort, QStringLiteral("low"));
    QCOMPARE(call.schema, parse(R"j({"type":"object","additionalProperties":false,
        "required":["clusters","duplicates","pairs"],
        "properties":{
          "clusters":{"type":"array","items":{"type":"object","additionalProperties":false,
              "required":["name","members"],
              "properties":{"name":{"type":"string"},"members":{"type":"array","items":{"type":"string"}}}}},
          "duplicates":{"type":"array","items":{"type":"object","additionalProperties":false,
              "required":["keep","drop","similarity"],
              "properties":{"keep":{"type":"string"},"drop":{"type":"string"},"similarity":{"type":"number"}}}},
          "pairs":{"type":"array","items":{"type":"object","additionalProperties":false,
              "required":["a","b","similarity"],
              "properties":{"a":{"type":"string"},"b":{"type":"string"},"similarity":{"type":"number"}}}}}})j"));
}

void ProximityAgentTest::keepsOnlyWhatNamesGivenHypotheses()
{
    Bench bench;
    bench.reply(R"j({
      "clusters":[{"name":"Време","members":["H1","H1","H9"]},
                  {"name":"Непознати","members":["H9","h2"]},
                  {"members":["H2"]},
                  "не е обект",
                  {"name":"Числа","members":[1,"H2"]}],
      "duplicates":[{"keep":"H1","drop":"H2","similarity":0.89},
                    {"keep":"H1","drop":"H2","similarity":0.9},
                    {"keep":"H2","drop":"H1","similarity":"0.95"},
                    {"keep":"H1","drop":"H1","similarity":1},
                    {"keep":"h1","drop":"H2","similarity":1},
                    {"keep":" H1","drop":"H2","similarity":1},
                    {"keep":"H2","drop":"H9","similarity":1}],
      "pairs":[{"a":"H1","b":"H2","similarity":0},{"a":"H2","b":"H2","similarity":1},
               {"a":"H1","b":"H3","similarity":1},{"a":"H2","b":"H1"},{"a":"H1","b":"H2","similarity":0.5},
               {"a":"H2","b":"H1"}]})j");
    const Agents::ProximityResult result = Agents::proximity(bench.context(), twoHypotheses());

    QCOMPARE(result.clusters.size(), 3);
    QCOMPARE(result.clusters[0].name, QStringLiteral("Време"));
    QCOMPARE(result.clusters[0].members, (QStringList{"H1", "H1"}));
    QCOMPARE(result.clusters[1].name, QString());
    QCOMPARE(result.clusters[1].members, QStringList{"H2"});
    QCOMPARE(result.clusters[2].members, QStringList{"H2"});

    QCOMPARE(result.duplicates, (QList<Agents::IdPair>{{"H1", "H2"}}));
    // More than 2n pairs are all passed on, repeats included.
    QCOMPARE(result.pairs, (QList<Agents::IdPair>{{"H1", "H2"}, {"H2", "H1"}, {"H1", "H2"}, {"H2", "H1"}}));
}

QTEST_GUILESS_MAIN(ProximityAgentTest)
#include "tst_proximityagent.moc"
