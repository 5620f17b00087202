/*
 * Checks how a script schema is turned into the flat rows a view draws: node, stage and edge maps
 * plus an overall width and height. Most tests assemble a schema with SchemaBuilder, build a
 * SchemaView from it and compare the rows with literal values or with a SchemaLayout computed from
 * the same schema. The static look-up functions for icon, card and role are also called directly,
 * so a wrong look can be told apart from a wrong row. The last test holds ScriptStore::schemaMap
 * to the same rows, which ties the library preview to the view.
 */
#include "SchemaBuilder.h"
#include "app/scripts/ScriptStore.h"
#include "app/views/SchemaView.h"

#include <QTest>

#include <cmath>

using Script::EdgeKind;
using Script::NodeKind;
using Script::Schema;
using Script::SchemaLayout;
using Script::SchemaView;

namespace {

// Sets just the three fields the icon tests vary and leaves the rest of the node at its defaults.
// It feeds the iconOf overload that takes a whole node, since the one taking a bare kind has no
// text to search.
Script::SchemaNode toolNode(NodeKind kind, const QString& title, const QString& note)
{
    Script::SchemaNode node;
    node.kind = kind;
    node.title = title;
    node.note = note;
    return node;
}

// Finds an edge by its end names, so a test need not depend on where the edge sits in the list.
// The first match wins. With no match the result is an empty map, whose values read as an empty
// string or 0, so a missing edge fails the caller's comparison instead of reading past the list.
QVariantMap edgeTo(const SchemaView& view, const QString& from, const QString& to)
{
    for (const QVariantMap& edge : view.edges) {
        if (edge.value("from").toString() == from && edge.value("to").toString() == to)
            return edge;
    }
    return {};
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which supply the rows
// for the slot of the same name without the suffix. Renaming one of such a pair means renaming the
// other.
class SchemaViewTest : public QObject {
    Q_OBJECT

private slots:
    // Pins the numbers the other expectations rest on. For example, the 320 by 96 of a lone card
    // is 20 + 280 + 20 and 20 + 56 + 20, from margin, cardWidth and cardHeight.
    void cardOptionsAreTheCardSizes()
    {
        const Script::LayoutOptions o = SchemaView::cardOptions();
        // The position in this list is all that tells one size from another, so the order here
        // must match the literals below. The casts are there because braces refuse an implicit
        // conversion from a non-constant integer to double.
        const QList<double> sizes{o.cardWidth,    o.cardHeight,          o.noteLineHeight,
                                  o.nodeGap,      o.layerGap,            o.stagePadding,
                                  o.stageTitleHeight, o.margin,          double(o.noteLineChars),
                                  double(o.titleLineChars), o.titleSecondLine};
        // The extra parentheses stop the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE(sizes, (QList<double>{280, 56, 18, 36, 52, 16, 24, 20, 38, 25, 17}));
    }

    void toolIcons_data()
    {
        // The kind travels as a plain int, which needs no metatype declaration, and the test casts
        // it back. QFETCH must name the same type as the column declares.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("icon");
        const int tool = int(NodeKind::Tool);
        // The mixed-case OPENalex must still match, and it must win although the note speaks of
        // evaluation. Qt Test stores a streamed char literal as a QString, which is what lets it
        // fill these columns.
        QTest::newRow("literature beats evaluation") << tool << "Търсене в OPENalex" << "оценка на статии" << "menu_book";
        QTest::newRow("literature in the note") << tool << "Търсачка" << "чете OpenAlex" << "menu_book";
        QTest::newRow("runs code") << tool << "Пясъчник" << "Изпълнява кода" << "terminal";
        // Upper-case Cyrillic has to match as well, so folding the case of ASCII letters alone
        // would not be enough.
        QTest::newRow("capitalised stem") << tool << "ПРОТОТИП" << "" << "terminal";
        QTest::newRow("replication") << tool << "Репликация" << "" << "terminal";
        QTest::newRow("experiment") << tool << "Среда" << "за експерименти" << "terminal";
        QTest::newRow("plain tool") << tool << "Калкулатор" << "смята" << "build";
        // Title and note must not be glued together when searched: "изп" + "ълн" would give the
        // stem found in "Изпълнява", while "изп ълн" does not contain it and the tool stays at
        // build.
        QTest::newRow("stem split by the space") << tool << "изп" << "ълн" << "build";
        // The words are searched for tools only. OpenAlex in an agent's note and the "изпълн" stem
        // in an evaluation's title would each change a tool's icon, yet here the kind decides.
        QTest::newRow("agent keeps its icon") << int(NodeKind::Agent) << "Оценка" << "OpenAlex" << "smart_toy";
        QTest::newRow("evaluation keeps its icon") << int(NodeKind::Evaluation) << "Изпълнение" << "" << "leaderboard";
    }
    void toolIcons()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, note);
        QFETCH(QString, icon);
        QCOMPARE(SchemaView::iconOf(toolNode(NodeKind(kind), title, note)), icon);
    }

    void kindLooks_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("role");
        // Cards are shared between kinds while roles are not: agent and evaluation both use the
        // agent card, tool and data both use store, but the role column has a different value in
        // every row.
        QTest::newRow("human") << int(NodeKind::Human) << "person" << "human" << "human";
        QTest::newRow("agent") << int(NodeKind::Agent) << "smart_toy" << "agent" << "agent";
        QTest::newRow("tool") << int(NodeKind::Tool) << "build" << "store" << "tool";
        QTest::newRow("evaluation") << int(NodeKind::Evaluation) << "leaderboard" << "agent" << "eval";
        QTest::newRow("experiment") << int(NodeKind::Experiment) << "science" << "ext" << "lab";
        QTest::newRow("data") << int(NodeKind::Data) << "database" << "store" << "data";
        QTest::newRow("result") << int(NodeKind::Result) << "description" << "out" << "result";
    }
    void kindLooks()
    {
        QFETCH(int, kind);
        QFETCH(QString, icon);
        QFETCH(QString, card);
        QFETCH(QString, role);
        QCOMPARE(SchemaView::iconOf(NodeKind(kind)), icon);
        QCOMPARE(SchemaView::cardOf(NodeKind(kind)), card);
        QCOMPARE(SchemaView::roleOf(NodeKind(kind)), role);

        // Goes through the full build to show that the row carries the same three values as the
        // direct calls. The title must stay free of the tool words, or the tool row would get
        // another icon than the build expected here.
        const SchemaView view = SchemaBuilder().node("x", NodeKind(kind), QStringLiteral("Карта")).build();
        QCOMPARE(view.nodes.size(), 1);
        const QVariantMap row = view.nodes.first();
        QCOMPARE(row.value("icon").toString(), icon);
        QCOMPARE(row.value("kind").toString(), card);
        QCOMPARE(row.value("role").toString(), role);
    }

    // A kind outside the known values falls back to the agent's icon and card. The role for such a
    // kind is not pinned here.
    void unknownKindLooksLikeAnAgent()
    {
        QCOMPARE(SchemaView::iconOf(NodeKind(42)), QStringLiteral("smart_toy"));
        QCOMPARE(SchemaView::cardOf(NodeKind(42)), QStringLiteral("agent"));
    }

    void singleNodeMapHasTheCardsKeysOnly()
    {
        const SchemaView view =
            SchemaBuilder().node("идея", NodeKind::Agent, QStringLiteral("Генератор"), QString()).build();
        QCOMPARE(view.width, 320.0);
        QCOMPARE(view.height, 96.0);
        QCOMPARE(view.nodes.size(), 1);
        const QVariantMap row = view.nodes.first();
        // The exact count guards against stray keys. The 13 are nodeId, nx, ny, w, h, title, icon,
        // kind, role, sub, tot, lines and totOutline, so adding a key to the node row means
        // changing this number.
        QCOMPARE(row.keys().size(), 13);
        QCOMPARE(row.value("nodeId").toString(), QStringLiteral("идея"));
        QCOMPARE(row.value("nx").toDouble(), 20.0);
        QCOMPARE(row.value("ny").toDouble(), 20.0);
        QCOMPARE(row.value("w").toDouble(), 280.0);
        QCOMPARE(row.value("h").toDouble(), 56.0);
        QCOMPARE(row.value("title").toString(), QStringLiteral("Генератор"));
        // An absent key also reads as an empty string, so presence and type are checked before
        // emptiness. These keys must exist as real strings even when there is nothing to show.
        for (const char* empty : {"sub", "tot", "lines"}) {
            QVERIFY2(row.contains(empty), empty);
            QCOMPARE(row.value(empty).typeId(), QMetaType::QString);
            QVERIFY2(row.value(empty).toString().isEmpty(), empty);
        }
        QCOMPARE(row.value("totOutline").typeId(), QMetaType::Bool);
        QCOMPARE(row.value("totOutline").toBool(), false);
        // These keys must not appear in a row built from the schema alone.
        for (const char* runKey : {"phase", "selected", "badge", "hot"})
            QVERIFY2(!row.contains(runKey), runKey);
    }

    void nodesAndStagesFollowTheLayout()
    {
        // The builder is kept in a variable because its schema is needed again after build(), to
        // compute the reference layout and to compare names and notes.
        SchemaBuilder s;
        s.stage("външен", {}, QStringLiteral("Подготовка"))
            .stage("вътрешен", QStringLiteral("външен"), QStringLiteral("Проверка"))
            .node("a", NodeKind::Human, QStringLiteral("Учен"), QStringLiteral("задава целта"), QStringLiteral("външен"))
            .node("b", NodeKind::Agent, QStringLiteral("Критик"), {}, QStringLiteral("вътрешен"))
            .node("c", NodeKind::Result, QStringLiteral("Отчет"))
            .link("a", "b")
            .link("вътрешен", "c");
        const SchemaView view = s.build();
        // The view must use the layout's geometry unchanged, so the expected rectangles and routes
        // are computed rather than written out. Both sides need the same options, or the sizes
        // would differ.
        const SchemaLayout layout = SchemaLayout::compute(s.schema, SchemaView::cardOptions());
        QCOMPARE(view.width, layout.width);
        QCOMPARE(view.height, layout.height);

        QCOMPARE(view.nodes.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QVariantMap row = view.nodes.at(i);
            QCOMPARE(row.value("nodeId").toString(), s.schema.nodes.at(i).name);
            // Holds for these short notes: the longest has 12 characters, well under the 38 of
            // noteLineChars.
            QCOMPARE(row.value("lines").toString(), s.schema.nodes.at(i).note);
            QCOMPARE(QRectF(row.value("nx").toDouble(), row.value("ny").toDouble(), row.value("w").toDouble(),
                            row.value("h").toDouble()),
                     layout.nodes.at(i).rect);
        }

        QCOMPARE(view.stages.size(), 2);
        // A stage without a parent has depth 0, and one nested directly in it has depth 1. Rows
        // keep the order in which the stages were declared.
        const QList<int> depths{0, 1};
        for (int i = 0; i < 2; ++i) {
            const QVariantMap row = view.stages.at(i);
            QCOMPARE(row.keys().size(), 7);
            QCOMPARE(row.value("name").toString(), s.schema.stages.at(i).name);
            QCOMPARE(row.value("title").toString(), s.schema.stages.at(i).title);
            QCOMPARE(row.value("depth").toInt(), depths.at(i));
            QCOMPARE(QRectF(row.value("x").toDouble(), row.value("y").toDouble(), row.value("w").toDouble(),
                            row.value("h").toDouble()),
                     layout.stages.at(i).rect);
        }

        QCOMPARE(view.edges.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QVariantMap row = view.edges.at(i);
            // Pairing by index is valid here because both links have known ends, so neither is
            // left out of the view.
            const SchemaLayout::Route& route = layout.edges.at(i);
            // The 11 keys are from, to, label, dashed, path, lx, ly, labelStart, endX, endY and
            // endAngle.
            QCOMPARE(row.keys().size(), 11);
            QCOMPARE(row.value("path").toString(), SchemaLayout::svgPath(route.points));
            QCOMPARE(row.value("lx").toDouble(), route.label.x());
            QCOMPARE(row.value("ly").toDouble(), route.label.y());
            QCOMPARE(row.value("labelStart").toBool(), route.labelStart);
            QCOMPARE(row.value("endX").toDouble(), route.points.last().x());
            QCOMPARE(row.value("endY").toDouble(), route.points.last().y());
        }
    }

    void dashedByLinkKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("dashed");
        QTest::newRow("flow") << int(EdgeKind::Flow) << "" << false;
        // The labels here and in the next row contradict their kinds on purpose: dashing must
        // follow the kind of the link and ignore its text.
        QTest::newRow("cycle with a critical label") << int(EdgeKind::Cycle) << "критика" << false;
        QTest::newRow("critique with a flow label") << int(EdgeKind::Critique) << "поток" << true;
        QTest::newRow("data") << int(EdgeKind::Data) << "" << true;
        QTest::newRow("optional") << int(EdgeKind::Optional) << "по избор" << true;
    }
    void dashedByLinkKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(bool, dashed);
        const SchemaView view = SchemaBuilder().node("a").node("b").link("a", "b", EdgeKind(kind), label).build();
        QCOMPARE(view.edges.size(), 1);
        // A missing value would also read as false and let the solid rows pass, so the type is
        // checked first.
        QCOMPARE(view.edges.first().value("dashed").typeId(), QMetaType::Bool);
        QCOMPARE(view.edges.first().value("dashed").toBool(), dashed);
        QCOMPARE(view.edges.first().value("label").toString(), label);
    }

    // Angles are in degrees with y growing downwards: 0 points right, 90 down and 180 left. The
    // default schema flows down, and rightward() turns the same link to 0.
    void arrowAngles()
    {
        const SchemaView down = SchemaBuilder().node("a").node("b").link("a", "b").build();
        QCOMPARE(down.edges.first().value("endAngle").toDouble(), 90.0);

        const SchemaView right = SchemaBuilder().rightward().node("a").node("b").link("a", "b").build();
        QCOMPARE(right.edges.first().value("endAngle").toDouble(), 0.0);

        // The skip link a -> c cannot pass through b, so it goes round it and
        // enters c from the far side, pointing back to the left.
        const SchemaView detour =
            SchemaBuilder().node("a").node("b").node("c").link("a", "b").link("b", "c").link("a", "c").build();
        const QVariantMap around = edgeTo(detour, "a", "c");
        // Three line commands after the starting point make three straight runs, and the last of
        // them heads left into c, hence 180.
        QCOMPARE(around.value("path").toString().count(QLatin1Char('L')), 3);
        QCOMPARE(around.value("endAngle").toDouble(), 180.0);
    }

    // Tells two states apart: a default Schema counts as absent and gives 0 by 0, while the
    // builder's schema is present but empty and gives -1 by -1.
    void absentAndEmptySchemas()
    {
        Schema absent;
        // The stage shows that absence wins over content: it must not turn up among the rows.
        absent.stages.append(Script::SchemaStage{});
        const SchemaView none = SchemaView::build(absent, SchemaView::cardOptions());
        QVERIFY(none.nodes.isEmpty() && none.edges.isEmpty() && none.stages.isEmpty());
        QCOMPARE(none.width, 0.0);
        QCOMPARE(none.height, 0.0);

        const SchemaView empty = SchemaBuilder().build();
        QVERIFY(empty.nodes.isEmpty() && empty.edges.isEmpty() && empty.stages.isEmpty());
        QCOMPARE(empty.width, -1.0);
        QCOMPARE(empty.height, -1.0);
    }

    void linksToUnknownNamesAreLeftOut()
    {
        // Covers an unknown target and an unknown source, each followed by a good link. The
        // survivors keep their order but move up, so the view's edge 0 is the schema's link 1, and
        // a view index cannot be used to look up a schema link.
        const SchemaView view = SchemaBuilder()
                                    .stage("s")
                                    .node("a")
                                    .node("b", NodeKind::Agent, QStringLiteral("Възел"), {}, QStringLiteral("s"))
                                    .node("c")
                                    .link("a", "липсва")
                                    .link("a", "b", EdgeKind::Flow, QStringLiteral("първа"))
                                    .link("никой", "c")
                                    .link("s", "c", EdgeKind::Flow, QStringLiteral("втора"))
                                    .build();
        QCOMPARE(view.nodes.size(), 3);
        QCOMPARE(view.stages.size(), 1);
        QStringList labels;
        for (const QVariantMap& edge : view.edges)
            labels.append(edge.value("label").toString());
        QCOMPARE(labels, (QStringList{QStringLiteral("първа"), QStringLiteral("втора")}));
    }

    void libraryPreviewUsesTheSameRecords()
    {
        SchemaBuilder s;
        // The second link has no valid target, so the preview must drop it just as the view does,
        // which the edge count of 1 confirms below.
        s.stage("s").node("a", NodeKind::Tool, QStringLiteral("OpenAlex")).node("b").link("a", "b").link("b", "нищо");
        const SchemaView view = s.build();
        const QVariantMap map = ScriptStore::schemaMap(s.schema);
        QCOMPARE(map.value("present").toBool(), true);
        QCOMPARE(map.value("width").toDouble(), view.width);
        QCOMPARE(map.value("height").toDouble(), view.height);
        // Compares sizes first, so that at(i) stays in range and an extra row counts as a
        // difference, then whole maps, key by key. It returns a bool because QVERIFY leaves its
        // function with a bare return, which a lambda with a result cannot contain.
        const auto same = [](const QVariant& list, const QList<QVariantMap>& rows) {
            const QVariantList items = list.toList();
            if (items.size() != rows.size())
                return false;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                if (items.at(i).toMap() != rows.at(i))
                    return false;
            }
            return true;
        };
        QVERIFY(same(map.value("nodes"), view.nodes));
        QVERIFY(same(map.value("edges"), view.edges));
        QVERIFY(same(map.value("stages"), view.stages));
        QCOMPARE(map.value("nodes").toList().first().toMap().value("icon").toString(), QStringLiteral("menu_book"));
        QCOMPARE(map.value("edges").toList().size(), 1);

        // An absent schema still yields a usable map: present is false, the node list is empty and
        // the width is 0, matching what the view gives for that state.
        const QVariantMap absent = ScriptStore::schemaMap(Schema{});
        QCOMPARE(absent.value("present").toBool(), false);
        QVERIFY(absent.value("nodes").toList().isEmpty());
        QCOMPARE(absent.value("width").toDouble(), 0.0);
    }
};

// Runs with a QCoreApplication only, so the code under test must work without a window system. The
// moc include below is needed because the Q_OBJECT class is defined in this source file, and it
// has to follow the class.
QTEST_GUILESS_MAIN(SchemaViewTest)
#include "tst_schemaview.moc"
