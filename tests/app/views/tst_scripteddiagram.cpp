/*
 * Checks how the state of a scripted run shows in the diagram's nodes and edges and in the strip
 * of steps. Most tests start from decisionMethod, put steps, a question or badges into a session,
 * and read the rows built from the fixture's context. Small helpers reduce the rows to ids, phases
 * and hot edges, so a failed comparison shows the whole picture in one line. The strip is compared
 * with the nodes of the same context, since both must tell the same phase. The last test checks
 * that the public builders return the very rows the scripted views make.
 */
#include "ScriptedViewsKit.h"
#include "app/views/DiagramRows.h"
#include "app/views/StripRows.h"

#include <QTest>

using namespace ScriptedViewsKit;

namespace {

// учен -> идеи -> решение -> отчет, data feeding the ideas, a loop on решение.
Views::MethodInfo decisionMethod()
{
    // A node is written as id:letter and an edge as from>to. The order matters: the tests compare
    // rows with the schema by index, and the expected phases and hot edges are listed in the same
    // order.
    return method({"учен:h", "идеи:a", "данни:d", "решение:a", "отчет:r"},
                  {"учен>идеи", "данни>идеи", "идеи>решение", "решение>решение", "решение>отчет"});
}

NodeRow rowOf(const QList<NodeRow>& rows, const QString& id)
{
    for (const NodeRow& row : rows) {
        if (row.nodeId == id)
            return row;
    }
    // An id without a row gives a default row, so the caller compares against empty fields instead
    // of reading past the list.
    return {};
}

// Lists the hot edges as from>to in row order, so an expected list must follow the order of the
// method's edges: идеи>решение comes before the loop on решение.
QStringList hotEdges(const QList<EdgeRow>& rows)
{
    QStringList hot;
    for (const EdgeRow& row : rows) {
        if (row.hot)
            hot.append(row.from + QLatin1Char('>') + row.to);
    }
    return hot;
}

QString phases(const QList<NodeRow>& rows)
{
    QStringList out;
    for (const NodeRow& row : rows)
        out.append(row.nodeId + QLatin1Char('=') + row.phase);
    return out.join(QLatin1Char(' '));
}

// The roles of `row` but `runKeys` against the schema's map: the names of
// those that read differently, and of the schema's keys that no role takes
// but `ignored`.
template <typename Row>
QStringList apartFromSchema(const Row& row, const QVariantMap& schema, const QStringList& runKeys,
                            const QStringList& ignored)
{
    QStringList out;
    // Matched keys are taken out of this copy, so what is left at the end are the schema's keys
    // that no role has claimed.
    QVariantMap left = schema;
    const QVariantMap roles = RowRoles::toMap(row);
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (runKeys.contains(it.key()))
            continue;
        // take() returns an invalid QVariant for a key the schema lacks, so a role with a value of
        // its own that is missing there is listed as well as one whose value differs.
        if (left.take(it.key()) != it.value())
            out << it.key();
    }
    for (const QString& key : left.keys()) {
        if (!ignored.contains(key))
            out << key;
    }
    return out;
}

} // namespace

// Diagram and strip rows of a scripted run.
class ScriptedDiagramTest : public QObject
{
    Q_OBJECT

private slots:
    void runState_data()
    {
        QTest::addColumn<QStringList>("live");
        QTest::addColumn<QString>("askNode");
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<QString>("badge"); // of решение
        QTest::addColumn<QStringList>("hot");
        QTest::addColumn<QString>("phases");

        // A star after an id marks a step still working, and without it the step is done. Here
        // решение both works and has the question: the phase and hot edges are as in the next
        // entry, but the badge reads "чака" instead of "работи…".
        QTest::newRow("question waits at решение")
            << QStringList{"идеи", "решение*"} << "решение" << RunStatus::Running << "чака"
            << QStringList{"идеи>решение", "решение>решение"}
            << "учен=done идеи=done данни=idle решение=active отчет=idle";
        QTest::newRow("working without a question")
            << QStringList{"идеи", "решение*"} << "" << RunStatus::Running << "работи…"
            << QStringList{"идеи>решение", "решение>решение"}
            << "учен=done идеи=done данни=idle решение=active отчет=idle";
        // Once the run is in review, a step left as working counts for nothing: решение goes back
        // to idle, not to done, and loses its badge and hot edges.
        QTest::newRow("finished run with a step still marked working")
            << QStringList{"идеи", "решение*"} << "" << RunStatus::Review << "" << QStringList{}
            << "учен=done идеи=done данни=idle решение=idle отчет=idle";
        QTest::newRow("nothing working, nothing asked")
            << QStringList{"идеи", "решение"} << "" << RunStatus::Running << "" << QStringList{}
            << "учен=done идеи=done данни=idle решение=done отчет=idle";
        // Without a step for идеи the edge идеи>решение stays cold. The loop is hot because both
        // of its ends are the working node.
        QTest::newRow("one working step: only the loop")
            << QStringList{"решение*"} << "" << RunStatus::Running << "работи…" << QStringList{"решение>решение"}
            << "учен=done идеи=idle данни=idle решение=active отчет=idle";
        // A question alone makes отчет active, but no edge becomes hot because отчет has no step.
        // The empty badge in this entry is that of решение, as in the whole column.
        QTest::newRow("question at a node that has no step")
            << QStringList{"идеи"} << "отчет" << RunStatus::Running << "" << QStringList{}
            << "учен=done идеи=done данни=idle решение=idle отчет=active";
    }
    void runState()
    {
        QFETCH(QStringList, live);
        QFETCH(QString, askNode);
        QFETCH(RunStatus, status);
        QFETCH(QString, badge);
        QFETCH(QStringList, hot);
        QFETCH(QString, phases);

        const Fixture f(decisionMethod());
        Sessions::Session s = session(status);
        s.live = steps(live);
        if (!askNode.isEmpty())
            s.ask = {{"type", "ask"}, {"node", askNode}, {"text", "Кой вариант?"}};
        const Views::Context ctx = f.context(s);

        const QList<NodeRow> nodes = f.views.nodes(ctx);
        // The fetched variable phases hides the helper of the same name, so the helper is called
        // through the global scope.
        QCOMPARE(::phases(nodes), phases);
        QCOMPARE(rowOf(nodes, "решение").badge, badge);
        QCOMPARE(hotEdges(f.views.edges(ctx)), hot);

        // The strip leaves out the scientist and the data, and agrees on phases.
        const QList<QVariantMap> strip = f.views.strip(ctx);
        QStringList stripIds;
        // Each strip row is matched to its node by id, not by index, because the strip is shorter
        // than the node list.
        for (const QVariantMap& row : strip) {
            stripIds.append(row.value("nodeId").toString());
            QCOMPARE(row.value("phase").toString(), rowOf(nodes, row.value("nodeId").toString()).phase);
        }
        QCOMPARE(stripIds, (QStringList{"идеи", "решение", "отчет"}));
    }

    void rowsKeepTheSchemaRowsAndAddTheRunKeys()
    {
        const Fixture f(decisionMethod());
        Sessions::Session s = session();
        s.live = steps({"идеи"});
        s.selectedNode = "отчет";
        const Views::Context ctx = f.context(s);

        // Rows must come in the schema's order and number, as the loop below pairs them by index.
        // Keys that belong to the run are left out of the comparison, and anything else that
        // differs is reported by name.
        const QList<NodeRow> nodes = f.views.nodes(ctx);
        QCOMPARE(nodes.size(), f.info.nodes.size());
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            // The strip reads the node's role from the schema itself.
            QCOMPARE(apartFromSchema(nodes.at(i), f.info.nodes.at(i), {"phase", "selected", "badge"}, {"role"}),
                     QStringList());
            QCOMPARE(nodes.at(i).selected, nodes.at(i).nodeId == "отчет");
        }

        const QList<EdgeRow> edges = f.views.edges(ctx);
        QCOMPARE(edges.size(), f.info.edges.size());
        for (qsizetype i = 0; i < edges.size(); ++i)
            QCOMPARE(apartFromSchema(edges.at(i), f.info.edges.at(i), {"hot"}, {}), QStringList());

        const QList<QVariantMap> strip = f.views.strip(ctx);
        // QVariantMap returns its keys sorted, so the expected names are in alphabetical order.
        // The exact list also catches a key that is added to the strip by mistake.
        QCOMPARE(strip.first().keys(), (QStringList{"icon", "last", "nodeId", "phase", "title"}));
        QCOMPARE(strip.first().value("title").toString(), rowOf(nodes, "идеи").title);
        QCOMPARE(strip.first().value("icon").toString(), QStringLiteral("smart_toy"));
    }

    void badgesComeFromStepsAndTheScript()
    {
        const Fixture f(decisionMethod());
        Sessions::Session s = session();
        s.live = steps({"идеи", "решение"});
        // идеи has a badge from its step alone, решение has one from its step and one from the
        // script, and отчет has one from the script without any step. For решение the script's
        // "нова" must win over "стара".
        s.live[0].badge = "4 идеи";
        s.live[1].badge = "стара";
        s.nodeBadges.insert("решение", "нова");
        s.nodeBadges.insert("отчет", "2 док.");
        const QList<NodeRow> nodes = f.views.nodes(f.context(s));
        QCOMPARE(rowOf(nodes, "идеи").badge, QStringLiteral("4 идеи"));
        QCOMPARE(rowOf(nodes, "решение").badge, QStringLiteral("нова"));
        // A badge the script set counts as a visit.
        QCOMPARE(rowOf(nodes, "отчет").phase, QStringLiteral("done"));
        QCOMPARE(rowOf(nodes, "отчет").badge, QStringLiteral("2 док."));
    }

    void stripEnds_data()
    {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<QStringList>("strip");
        // With nothing but scientist and data nodes the strip is empty, so the loop over its rows
        // does not run and just the empty id list is compared.
        QTest::newRow("only scientist and data") << QStringList{"учен:h", "данни:d", "втори:h"} << QStringList{};
        QTest::newRow("one agent") << QStringList{"учен:h", "идеи:a"} << QStringList{"идеи"};
        QTest::newRow("tool and result") << QStringList{"търсене:t", "данни:d", "отчет:r"}
                                         << QStringList{"търсене", "отчет"};
    }
    void stripEnds()
    {
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, strip);
        // The method has no edges here, so the order of the strip can come only from the order of
        // the nodes.
        const Fixture f(method(nodes));
        const Sessions::Session s = session();
        const QList<QVariantMap> rows = f.views.strip(f.context(s));
        QStringList ids;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            ids.append(rows.at(i).value("nodeId").toString());
            // The last flag must be set on the final row and on no other; with a single row, that
            // row carries it.
            QCOMPARE(rows.at(i).value("last").toBool(), i == rows.size() - 1);
        }
        QCOMPARE(ids, strip);
    }

    void viewBuildersHandOverToTheScriptedRows()
    {
        const Fixture f(decisionMethod());
        Sessions::Session s = session();
        s.live = steps({"идеи", "решение*"});
        const Views::Context ctx = f.context(s);
        QCOMPARE(DiagramRows::nodes(ctx), f.views.nodes(ctx));
        QCOMPARE(DiagramRows::edges(ctx), f.views.edges(ctx));
        QCOMPARE(StripRows::build(ctx), f.views.strip(ctx));
        // Guards the comparisons above from passing on rows without run state: the working step
        // решение has to light at least one edge.
        QVERIFY(!hotEdges(DiagramRows::edges(ctx)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ScriptedDiagramTest)
#include "tst_scripteddiagram.moc"
