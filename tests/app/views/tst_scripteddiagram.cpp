#include "ScriptedViewsKit.h"
#include "app/views/DiagramRows.h"
#include "app/views/StripRows.h"

#include <QTest>

using namespace ScriptedViewsKit;

namespace {

// учен -> идеи -> решение -> отчет, data feeding the ideas, a loop on решение.
Views::MethodInfo decisionMethod()
{
    return method({"учен:h", "идеи:a", "данни:d", "решение:a", "отчет:r"},
                  {"учен>идеи", "данни>идеи", "идеи>решение", "решение>решение", "решение>отчет"});
}

QVariantMap rowOf(const QList<QVariantMap>& rows, const QString& id)
{
    for (const QVariantMap& row : rows) {
        if (row.value("nodeId").toString() == id)
            return row;
    }
    return {};
}

QStringList hotEdges(const QList<QVariantMap>& rows)
{
    QStringList hot;
    for (const QVariantMap& row : rows) {
        if (row.value("hot").toBool())
            hot.append(row.value("from").toString() + QLatin1Char('>') + row.value("to").toString());
    }
    return hot;
}

QString phases(const QList<QVariantMap>& rows)
{
    QStringList out;
    for (const QVariantMap& row : rows)
        out.append(row.value("nodeId").toString() + QLatin1Char('=') + row.value("phase").toString());
    return out.join(QLatin1Char(' '));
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

        QTest::newRow("question waits at решение")
            << QStringList{"идеи", "решение*"} << "решение" << RunStatus::Running << "чака"
            << QStringList{"идеи>решение", "решение>решение"}
            << "учен=done идеи=done данни=idle решение=active отчет=idle";
        QTest::newRow("working without a question")
            << QStringList{"идеи", "решение*"} << "" << RunStatus::Running << "работи…"
            << QStringList{"идеи>решение", "решение>решение"}
            << "учен=done идеи=done данни=idle решение=active отчет=idle";
        QTest::newRow("finished run with a step still marked working")
            << QStringList{"идеи", "решение*"} << "" << RunStatus::Review << "" << QStringList{}
            << "учен=done идеи=done данни=idle решение=idle отчет=idle";
        QTest::newRow("nothing working, nothing asked")
            << QStringList{"идеи", "решение"} << "" << RunStatus::Running << "" << QStringList{}
            << "учен=done идеи=done данни=idle решение=done отчет=idle";
        QTest::newRow("one working step: only the loop")
            << QStringList{"решение*"} << "" << RunStatus::Running << "работи…" << QStringList{"решение>решение"}
            << "учен=done идеи=idle данни=idle решение=active отчет=idle";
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

        const QList<QVariantMap> nodes = f.views.nodes(ctx);
        QCOMPARE(::phases(nodes), phases);
        QCOMPARE(rowOf(nodes, "решение").value("badge").toString(), badge);
        QCOMPARE(hotEdges(f.views.edges(ctx)), hot);

        // The strip leaves out the scientist and the data, and agrees on phases.
        const QList<QVariantMap> strip = f.views.strip(ctx);
        QStringList stripIds;
        for (const QVariantMap& row : strip) {
            stripIds.append(row.value("nodeId").toString());
            QCOMPARE(row.value("phase"), rowOf(nodes, row.value("nodeId").toString()).value("phase"));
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

        const QList<QVariantMap> nodes = f.views.nodes(ctx);
        QCOMPARE(nodes.size(), f.info.nodes.size());
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            QVariantMap schemaPart = nodes.at(i);
            for (const char* key : {"phase", "selected", "badge"}) {
                QVERIFY2(schemaPart.contains(key), key);
                schemaPart.remove(key);
            }
            QCOMPARE(schemaPart, f.info.nodes.at(i));
            QCOMPARE(nodes.at(i).value("selected").toBool(), nodes.at(i).value("nodeId") == "отчет");
        }

        const QList<QVariantMap> edges = f.views.edges(ctx);
        QCOMPARE(edges.size(), f.info.edges.size());
        for (qsizetype i = 0; i < edges.size(); ++i) {
            QVariantMap schemaPart = edges.at(i);
            QCOMPARE(schemaPart.take("hot").typeId(), QMetaType::Bool);
            QCOMPARE(schemaPart, f.info.edges.at(i));
        }

        const QList<QVariantMap> strip = f.views.strip(ctx);
        QCOMPARE(strip.first().keys(), (QStringList{"icon", "last", "nodeId", "phase", "title"}));
        QCOMPARE(strip.first().value("title"), rowOf(nodes, "идеи").value("title"));
        QCOMPARE(strip.first().value("icon").toString(), QStringLiteral("smart_toy"));
    }

    void badgesComeFromStepsAndTheScript()
    {
        const Fixture f(decisionMethod());
        Sessions::Session s = session();
        s.live = steps({"идеи", "решение"});
        s.live[0].badge = "4 идеи";
        s.live[1].badge = "стара";
        s.nodeBadges.insert("решение", "нова");
        s.nodeBadges.insert("отчет", "2 док.");
        const QList<QVariantMap> nodes = f.views.nodes(f.context(s));
        QCOMPARE(rowOf(nodes, "идеи").value("badge").toString(), QStringLiteral("4 идеи"));
        QCOMPARE(rowOf(nodes, "решение").value("badge").toString(), QStringLiteral("нова"));
        // A badge the script set counts as a visit.
        QCOMPARE(rowOf(nodes, "отчет").value("phase").toString(), QStringLiteral("done"));
        QCOMPARE(rowOf(nodes, "отчет").value("badge").toString(), QStringLiteral("2 док."));
    }

    void stripEnds_data()
    {
        QTest::addColumn<QStringList>("nodes");
        QTest::addColumn<QStringList>("strip");
        QTest::newRow("only scientist and data") << QStringList{"учен:h", "данни:d", "втори:h"} << QStringList{};
        QTest::newRow("one agent") << QStringList{"учен:h", "идеи:a"} << QStringList{"идеи"};
        QTest::newRow("tool and result") << QStringList{"търсене:t", "данни:d", "отчет:r"}
                                         << QStringList{"търсене", "отчет"};
    }
    void stripEnds()
    {
        QFETCH(QStringList, nodes);
        QFETCH(QStringList, strip);
        const Fixture f(method(nodes));
        const Sessions::Session s = session();
        const QList<QVariantMap> rows = f.views.strip(f.context(s));
        QStringList ids;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            ids.append(rows.at(i).value("nodeId").toString());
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
        QVERIFY(!hotEdges(DiagramRows::edges(ctx)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(ScriptedDiagramTest)
#include "tst_scripteddiagram.moc"
