/*
 * Checks the node cards and arrows computed for the method diagram, calling DiagramRows directly
 * with a session and the scenario's layout. Progress comes from the step number in a demo and from
 * the list of live entries in a run; both decide the phase of a card and which arrows are lit. The
 * geometry tests compare exact path strings and label positions, so a change to the layout in the
 * scenario changes the expected numbers too. Scripted sessions bypass all of this and take their
 * rows from a separate source.
 */
#include "app/views/DiagramRows.h"
#include "ScriptedRowsStub.h"

#include <QRectF>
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
    EdgeRow edge(const QList<EdgeRow>& rows, const QString& a, const QString& b) const;
    NodeRow node(const QList<NodeRow>& rows, const QString& id) const;
    Sessions::Scenario m_scenario;
};

namespace {

// An entry that is not working counts as a step already finished.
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

EdgeRow DiagramRowsTest::edge(const QList<EdgeRow>& rows, const QString& a, const QString& b) const
{
    // The row is found by the arrow's position in the scenario, so this works only for rows built
    // from m_scenario in the same order. A pair that is not there gives a default row.
    for (int i = 0; i < m_scenario.edges.size(); ++i) {
        const QVariantMap e = m_scenario.edges.at(i).toMap();
        if (e.value("a") == a && e.value("b") == b)
            return rows.value(i);
    }
    return {};
}

NodeRow DiagramRowsTest::node(const QList<NodeRow>& rows, const QString& id) const
{
    for (const NodeRow& row : rows) {
        if (row.nodeId == id)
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
    // The scientist card starts at 20, 30 and is 150 by 70, so its right side is at 20 + 150 = 170
    // and the middle at 30 + 35 = 65. The label is centred between the ends, (170 + 200) / 2 =
    // 185, and sits 5 above the line.
    QTest::newRow("side to side, level") << "scientist" << "goal" << "M170.0 65.0 L200.0 65.0" << 185.0 << 60.0
                                         << false << 200.0 << 65.0 << 0.0 << false;
    // Ends that are not in line are joined by a bend halfway: (100 + 140) / 2 = 120. The label is
    // centred on the cross piece, again 5 above it. The angle is the direction of the arrowhead,
    // 90 pointing down.
    QTest::newRow("down onto the frame") << "supervisor" << "frame" << "M795.0 100.0 V120.0 H792.2 V140.0"
                                         << 793.6 << 115.0 << false << 792.2 << 140.0 << 90.0 << false;
    // A vertical line has its label beside it: 8 to the right of 965, starting there instead of
    // being centred. Its height is the middle 337.5 less 5.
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
    // No live entry, so no arrow is lit and only the geometry is under test.
    const Sessions::Session s = running({});
    const EdgeRow row = edge(DiagramRows::edges({s, m_scenario}), a, b);
    // The row knows its nodes: a model keeps each arrow's delegate by them.
    QCOMPARE(row.from, a);
    QCOMPARE(row.to, b);
    QTEST(row.path, "path");
    QTEST(row.lx, "lx");
    QTEST(row.ly, "ly");
    QTEST(row.labelStart, "labelStart");
    QTEST(row.endX, "endX");
    QTEST(row.endY, "endY");
    QTEST(row.endAngle, "angle");
    QTEST(row.dashed, "dashed");
    QVERIFY(!row.hot);
}

void DiagramRowsTest::demoAtGenLightsTheHandOver()
{
    Sessions::Session s = Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime());
    // At step 4 the work has just passed from the node of step 3 to that of step 4, so the arrow
    // between those two is the lit one. The next two checks pin down which nodes they are.
    s.step = 4;
    QCOMPARE(m_scenario.steps.at(3).node, "tools");
    QCOMPARE(m_scenario.steps.at(4).node, "gen");
    const Views::Context ctx{s, m_scenario};
    const QList<EdgeRow> edges = DiagramRows::edges(ctx);
    QVERIFY(edge(edges, "tools", "gen").hot);
    // Counting over all rows shows that no other arrow is lit along with the expected one.
    int hot = 0;
    for (const EdgeRow& row : edges)
        hot += row.hot;
    QCOMPARE(hot, 1);

    const QList<NodeRow> nodes = DiagramRows::nodes(ctx);
    QCOMPARE(nodes.size(), m_scenario.nodes.size());
    const NodeRow gen = node(nodes, "gen");
    QCOMPARE(gen.phase, "active");
    QCOMPARE(gen.badge, "работи…");
    // The test selects nothing; the node at work is the one marked.
    QVERIFY(gen.selected);
    QCOMPARE(node(nodes, "tools").phase, "done");
    // A finished node shows the badge recorded with its step, while the active one shows that it
    // is working.
    QCOMPARE(node(nodes, "tools").badge, m_scenario.steps.at(3).badge);
    QCOMPARE(node(nodes, "scientist").badge, "1 цел");
    QCOMPARE(node(nodes, "rank").phase, "idle");
    QCOMPARE(node(nodes, "goal").kind, "agent");
    QCOMPARE(node(nodes, "memory").kind, "store");
    QCOMPARE(node(nodes, "config").tot, "ToT 4");
    const NodeRow scientist = node(nodes, "scientist");
    QCOMPARE(QRectF(scientist.nx, scientist.ny, scientist.w, scientist.h), QRectF(20, 30, 150, 70));
}

void DiagramRowsTest::demoAtLastStepIsAllDone()
{
    Sessions::Session s = Sessions::makeDemoSession(m_scenario, QDateTime::currentDateTime());
    s.step = int(m_scenario.steps.size()) - 1;
    const Views::Context ctx{s, m_scenario};
    for (const EdgeRow& row : DiagramRows::edges(ctx))
        QVERIFY(!row.hot);
    for (const NodeRow& row : DiagramRows::nodes(ctx)) {
        QVERIFY(row.phase != "active");
        QVERIFY(row.badge != "работи…");
    }
    for (const Sessions::LiveEntry& step : m_scenario.steps)
        QCOMPARE(node(DiagramRows::nodes(ctx), step.node).phase, "done");
}

void DiagramRowsTest::evolutionKeepsTheRankingLit()
{
    // Whatever came before, rank → evol stays lit while evol works.
    const Sessions::Session s = running({live("goal"), live("meta"), live("evol", true)});
    const QList<EdgeRow> edges = DiagramRows::edges({s, m_scenario});
    QVERIFY(edge(edges, "rank", "evol").hot);
    QVERIFY(edge(edges, "meta", "evol").hot); // meta handed over
    QVERIFY(!edge(edges, "loop", "evol").hot);
}

void DiagramRowsTest::idleSessionHasNothingHot()
{
    // The run is going, but both entries are finished, so there is no working node for an arrow to
    // lead to.
    Sessions::Session s = running({live("goal"), live("gen")});
    const Views::Context ctx{s, m_scenario};
    for (const EdgeRow& row : DiagramRows::edges(ctx))
        QVERIFY(!row.hot);
    // The context made above sees this change, because it refers to the session.
    s.live.append(live("refl", true));
    s.runStatus = RunStatus::Review; // finished: nothing works any more
    for (const EdgeRow& row : DiagramRows::edges(ctx))
        QVERIFY(!row.hot);
    const NodeRow refl = node(DiagramRows::nodes(ctx), "refl");
    // Still flagged as working in a run that is over, refl is neither active nor done, and it gets
    // no badge.
    QCOMPARE(refl.phase, "idle");
    QCOMPARE(refl.badge, QString());
}

void DiagramRowsTest::unknownNodeRoutesFromTheOrigin()
{
    Sessions::Scenario scenario = m_scenario;
    // A node without a card counts as a point at 0, 0, so the fraction 0.5 of its side is still 0.
    // Between a right and a left side the bend is at half the width: (0 + 200) / 2 = 100.
    scenario.edges = {QVariantMap{{"a", "nowhere"}, {"sa", "r:0.5"}, {"b", "goal"}, {"sb", "l"}},
                      QVariantMap{{"a", "goal"}, {"sa", "xy"}, {"b", "config"}, {"sb", "t:abc"}}};
    const Sessions::Session s = running({});
    const QList<EdgeRow> rows = DiagramRows::edges({s, scenario});
    // The end lies at the left corner of config's top side, 440, 30, because its fraction is read
    // as 0. The bend is halfway between 100 and 30, at 65.
    QCOMPARE(rows.at(0).path, "M0.0 0.0 H100.0 V65.0 H200.0");
    // A side of more than one letter is the bottom; a fraction that does not parse is 0.
    QCOMPARE(rows.at(1).path, "M305.0 100.0 V65.0 H440.0 V30.0");
}

void DiagramRowsTest::scriptedSessionsGetTheirOwnRows()
{
    ScriptedRowsStub rows;
    rows.nodeRows = {NodeRow{.nodeId = "s1"}};
    rows.edgeRows = {EdgeRow{.from = "s1"}, EdgeRow{.from = "s2"}};
    Sessions::Session s = running({});
    s.scripted = true;
    const Views::Context ctx{s, m_scenario, &rows};
    QCOMPARE(DiagramRows::nodes(ctx), rows.nodes(ctx));
    QCOMPARE(DiagramRows::edges(ctx), rows.edges(ctx));
    // A scripted session without a source of rows gives an empty diagram; it does not fall back to
    // the recorded method.
    QVERIFY(DiagramRows::nodes({s, m_scenario}).isEmpty());
}

QTEST_GUILESS_MAIN(DiagramRowsTest)
#include "tst_diagramrows.moc"
