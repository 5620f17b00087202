#include "app/views/DiagramRows.h"
#include "ScriptedRowsStub.h"

#include <QTest>

// The method diagram: node cards with their phases and the routed edges.
class DiagramRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void edgeGeometry_data();
    void edgeGeometry();
    void demoAtGenLightsTheHandOver();
    void demoAtLastStepIsAllDone();
    void evolutionKeepsTheRankingLit();
    void idleSessionHasNothingHot();
    void unknownNodeRoutesFromTheOrigin();
    void scriptedSessionsGetTheirOwnRows();

private:
    QVariantMap edge(const QList<QVariantMap>& rows, const QString& a, const QString& b) const;
    QVariantMap node(const QList<QVariantMap>& rows, const QString& id) const;
    Sessions::Scenario m_scenario;
};

namespace {

Sessions::LiveEntry live(const QString& node, bool working = false)
{
    Sessions::LiveEntry e;
    e.node = node;
    e.working = working;
    return e;
}

Sessions::Session running(const QList<Sessions::LiveEntry>& steps)
{
    Sessions::Session s;
    s.id = "00000000-0000-4000-8000-000000000002";
    s.runStatus = RunStatus::Running;
    s.live = steps;
    return s;
}

} // namespace

QVariantMap DiagramRowsTest::edge(const QList<QVariantMap>& rows, const QString& a, const QString& b) const
{
    for (int i = 0; i < m_scenario.edges.size(); ++i) {
        const QVariantMap e = m_scenario.edges.at(i).toMap();
        if (e.value("a") == a && e.value("b") == b)
            return rows.value(i);
    }
    return {};
}

QVariantMap DiagramRowsTest::node(const QList<QVariantMap>& rows, const QString& id) const
{
    for (const QVariantMap& row : rows) {
        if (row.value("nodeId") == id)
            return row;
    }
    return {};
}

void DiagramRowsTest::initTestCase()
{
    m_scenario = Sessions::loadScenario();
    QVERIFY(!m_scenario.edges.isEmpty());
}

void DiagramRowsTest::edgeGeometry_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("lx");
    QTest::addColumn<double>("ly");
    QTest::addColumn<bool>("labelStart");
    QTest::addColumn<double>("endX");
    QTest::addColumn<double>("endY");
    QTest::addColumn<double>("angle");
    QTest::addColumn<bool>("dashed");
    QTest::newRow("side to side, level") << "scientist" << "goal" << "M170.0 65.0 L200.0 65.0" << 185.0 << 60.0
                                         << false << 200.0 << 65.0 << 0.0 << false;
    QTest::newRow("down onto the frame") << "supervisor" << "frame" << "M795.0 100.0 V120.0 H792.2 V140.0"
                                         << 793.6 << 115.0 << false << 792.2 << 140.0 << 90.0 << false;
    QTest::newRow("straight up") << "prox" << "rank" << "M965.0 380.0 L965.0 295.0" << 973.0 << 332.5 << true
                                 << 965.0 << 295.0 << -90.0 << false;
    QTest::newRow("down, across, down") << "rank" << "evol" << "M881.0 295.0 V337.5 H435.0 V380.0" << 658.0
                                        << 332.5 << false << 435.0 << 380.0 << 90.0 << false;
    // Its label is longer than the 20 between the cards: it stands above them.
    QTest::newRow("level, label over the cards") << "gen" << "refl" << "M505.0 240.0 L525.0 240.0" << 515.0
                                                 << 179.0 << false << 525.0 << 240.0 << 0.0 << false;
    QTest::newRow("leftwards, dashed") << "meta" << "evol" << "M525.0 435.0 L505.0 435.0" << 515.0 << 430.0
                                       << false << 505.0 << 435.0 << 180.0 << true;
    QTest::newRow("down to the overview") << "meta" << "overview" << "M665.0 490.0 V545.0 H368.0 V600.0" << 516.5
                                          << 540.0 << false << 368.0 << 600.0 << 90.0 << false;
}

void DiagramRowsTest::edgeGeometry()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    const Sessions::Session s = running({});
    const QVariantMap row = edge(DiagramRows::edges({s, m_scenario}), a, b);
    QVERIFY2(!row.isEmpty(), qPrintable(a + " → " + b));
    QTEST(row.value("path").toString(), "path");
    QTEST(row.value("lx").toDouble(), "lx");
    QTEST(row.value("ly").toDouble(), "ly");
    QTEST(row.value("labelStart").toBool(), "labelStart");
    QTEST(row.value("endX").toDouble(), "endX");
    QTEST(row.value("endY").toDouble(), "endY");
    QTEST(row.value("endAngle").toDouble(), "angle");
    QTEST(row.value("dashed").toBool(), "dashed");
    QVERIFY(!row.value("hot").toBool());
    QCOMPARE(row.keys().size(), 10);
}

void DiagramRowsTest::demoAtGenLightsTheHandOver()
{
    Sessions::Session s = Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime());
    s.step = 4;
    QCOMPARE(m_scenario.steps.at(3).node, "tools");
    QCOMPARE(m_scenario.steps.at(4).node, "gen");
    const Views::Context ctx{s, m_scenario};
    const QList<QVariantMap> edges = DiagramRows::edges(ctx);
    QVERIFY(edge(edges, "tools", "gen").value("hot").toBool());
    int hot = 0;
    for (const QVariantMap& row : edges)
        hot += row.value("hot").toBool();
    QCOMPARE(hot, 1);

    const QList<QVariantMap> nodes = DiagramRows::nodes(ctx);
    QCOMPARE(nodes.size(), m_scenario.nodes.size());
    const QVariantMap gen = node(nodes, "gen");
    QCOMPARE(gen.value("phase").toString(), "active");
    QCOMPARE(gen.value("badge").toString(), "работи…");
    QVERIFY(gen.value("selected").toBool());
    QCOMPARE(node(nodes, "tools").value("phase").toString(), "done");
    QCOMPARE(node(nodes, "tools").value("badge").toString(), m_scenario.steps.at(3).badge);
    QCOMPARE(node(nodes, "scientist").value("badge").toString(), "1 цел");
    QCOMPARE(node(nodes, "rank").value("phase").toString(), "idle");
    QCOMPARE(node(nodes, "goal").value("kind").toString(), "agent");
    QCOMPARE(node(nodes, "memory").value("kind").toString(), "store");
    QCOMPARE(node(nodes, "config").value("tot").toString(), "ToT 4");
    QCOMPARE(nodes.first().keys().size(), 15);
}

void DiagramRowsTest::demoAtLastStepIsAllDone()
{
    Sessions::Session s = Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime());
    s.step = int(m_scenario.steps.size()) - 1;
    const Views::Context ctx{s, m_scenario};
    for (const QVariantMap& row : DiagramRows::edges(ctx))
        QVERIFY(!row.value("hot").toBool());
    for (const QVariantMap& row : DiagramRows::nodes(ctx)) {
        QVERIFY(row.value("phase") != "active");
        QVERIFY(row.value("badge") != "работи…");
    }
    for (const Sessions::LiveEntry& step : m_scenario.steps)
        QCOMPARE(node(DiagramRows::nodes(ctx), step.node).value("phase").toString(), "done");
}

void DiagramRowsTest::evolutionKeepsTheRankingLit()
{
    // Whatever came before, rank → evol stays lit while evol works.
    const Sessions::Session s = running({live("goal"), live("meta"), live("evol", true)});
    const QList<QVariantMap> edges = DiagramRows::edges({s, m_scenario});
    QVERIFY(edge(edges, "rank", "evol").value("hot").toBool());
    QVERIFY(edge(edges, "meta", "evol").value("hot").toBool()); // meta handed over
    QVERIFY(!edge(edges, "loop", "evol").value("hot").toBool());
}

void DiagramRowsTest::idleSessionHasNothingHot()
{
    Sessions::Session s = running({live("goal"), live("gen")});
    const Views::Context ctx{s, m_scenario};
    for (const QVariantMap& row : DiagramRows::edges(ctx))
        QVERIFY(!row.value("hot").toBool());
    s.live.append(live("refl", true));
    s.runStatus = RunStatus::Review; // finished: nothing works any more
    for (const QVariantMap& row : DiagramRows::edges(ctx))
        QVERIFY(!row.value("hot").toBool());
    const QVariantMap refl = node(DiagramRows::nodes(ctx), "refl");
    QCOMPARE(refl.value("phase").toString(), "idle");
    QCOMPARE(refl.value("badge").toString(), QString());
}

void DiagramRowsTest::unknownNodeRoutesFromTheOrigin()
{
    Sessions::Scenario scenario = m_scenario;
    scenario.edges = {QVariantMap{{"a", "nowhere"}, {"sa", "r:0.5"}, {"b", "goal"}, {"sb", "l"}},
                      QVariantMap{{"a", "goal"}, {"sa", "xy"}, {"b", "config"}, {"sb", "t:abc"}}};
    const Sessions::Session s = running({});
    const QList<QVariantMap> rows = DiagramRows::edges({s, scenario});
    QCOMPARE(rows.at(0).value("path").toString(), "M0.0 0.0 H100.0 V65.0 H200.0");
    // A side of more than one letter is the bottom; a fraction that does not parse is 0.
    QCOMPARE(rows.at(1).value("path").toString(), "M305.0 100.0 V65.0 H440.0 V30.0");
}

void DiagramRowsTest::scriptedSessionsGetTheirOwnRows()
{
    ScriptedRowsStub rows;
    rows.nodeRows = {{{"nodeId", "s1"}}};
    rows.edgeRows = {{{"from", "s1"}}, {{"from", "s2"}}};
    Sessions::Session s = running({});
    s.scripted = true;
    const Views::Context ctx{s, m_scenario, &rows};
    QCOMPARE(DiagramRows::nodes(ctx), rows.nodes(ctx));
    QCOMPARE(DiagramRows::edges(ctx), rows.edges(ctx));
    QVERIFY(DiagramRows::nodes({s, m_scenario}).isEmpty());
}

QTEST_GUILESS_MAIN(DiagramRowsTest)
#include "tst_diagramrows.moc"
