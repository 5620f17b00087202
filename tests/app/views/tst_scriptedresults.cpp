/*
 * Checks the results map that a scripted run gives the panel: ranked rows, tiles and the name of
 * the last document. A test takes a session from the kit, fills the fields it needs and passes it
 * through the fixture's context into views.results, or into Results::build in the last test. The
 * map that comes back is read by string keys, mostly through the column and tile helpers. Every
 * test makes its own fixture and session, so no order between tests matters.
 */
#include "ScriptedViewsKit.h"
#include "app/views/Results.h"

#include <QTest>

using namespace ScriptedViewsKit;

namespace {

// Builds the shape a session's ranking has: the records, the field they are ranked by, and a unit
// that may stay empty. With an empty unit the best tile is labelled with the field name, as
// roundingOfTheMeasure shows.
QVariantMap ranking(const QVariantList& rows, const QString& field, const QString& unit = {})
{
    return {{"rows", rows}, {"field", field}, {"unit", unit}};
}

// Flattens one key of the rows into text, so a whole column compares in one check. A missing key
// gives an empty string, so a renamed key shows up as a mismatch.
QStringList column(const QVariantMap& results, const char* key)
{
    QStringList out;
    for (const QVariant& row : results.value("rows").toList())
        out.append(row.toMap().value(key).toString());
    return out;
}

// An index past the end gives an empty map, because QVariantList::value returns an invalid variant
// there. A missing tile then fails a comparison instead of stopping the run.
QVariantMap tile(const QVariantMap& results, int i)
{
    return results.value("tiles").toList().value(i).toMap();
}

} // namespace

// The results map of a scripted run: ranking rows, tiles and the last document.
class ScriptedResultsTest : public QObject
{
    Q_OBJECT

private slots:
    void noRankingYet()
    {
        const Fixture f;
        const Sessions::Session s = session();
        const QVariantMap r = f.views.results(f.context(s));
        QVERIFY(r.value("rows").toList().isEmpty());
        QCOMPARE(r.value("tiles").toList().size(), 1);
        QCOMPARE(tile(r, 0).value("k").toString(), QStringLiteral("Кандидати"));
        QCOMPARE(tile(r, 0).value("v").toLongLong(), 0);
        QCOMPARE(r.value("measure").toString(), QString());
        QCOMPARE(r.value("unit").toString(), QString());
        QCOMPARE(r.value("hasOverview").toBool(), false);
        QCOMPARE(r.value("scripted").toBool(), true);
        QCOMPARE(r.value("running").toBool(), true);
        QCOMPARE(r.value("cycleLabel").toString(), QString());
        QCOMPARE(r.value("overviewSub").toString(), QStringLiteral("Документ на метода"));
    }

    void rankedBestFirst()
    {
        const Fixture f;
        Sessions::Session s = session(RunStatus::Review);
        // Given worst first, so the order B, A can only come from sorting: 5 points before 3. The
        // ids are doubles, and 9.0 has to read "9".
        s.ranking = ranking({record({{"ид", 7.0}, {"заглавие", "A"}, {"точки", 3.0}}),
                             record({{"ид", 9.0}, {"заглавие", "B"}, {"точки", 5.0}})},
                            "точки", "т.");
        const QVariantMap r = f.views.results(f.context(s));
        QCOMPARE(column(r, "title"), (QStringList{"B", "A"}));
        QCOMPARE(column(r, "id"), (QStringList{"9", "7"}));
        QCOMPARE(column(r, "rank"), (QStringList{"1", "2"}));
        const QVariantMap best = r.value("rows").toList().first().toMap();
        QCOMPARE(best.value("elo").typeId(), QMetaType::Double);
        QCOMPARE(best.value("elo").toDouble(), 5.0);
        QCOMPARE(best.value("status").toString(), QStringLiteral("reviewed"));
        // Pins the size of a row: a key added to or dropped from the rows has to be counted here
        // as well.
        QCOMPARE(best.keys().size(), 14);
        QCOMPARE(tile(r, 1).value("k").toString(), QStringLiteral("Водещ · т."));
        QCOMPARE(tile(r, 1).value("v").toString(), QStringLiteral("5"));
        QCOMPARE(r.value("measure").toString(), QStringLiteral("точки"));
        QCOMPARE(r.value("running").toBool(), false);
    }

    void ordering_data()
    {
        QTest::addColumn<QVariantList>("rows");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("ids");
        // All three tie at 2, so the sort has to be stable. The records carry no id, and a
        // position counted from 1 stands in for it.
        QTest::newRow("equal values keep the method's order")
            << QVariantList{record({{"име", "п"}, {"т", 2.0}}), record({{"име", "в"}, {"т", 2.0}}),
                            record({{"име", "т"}, {"т", 2.0}})}
            << QStringList{"п", "в", "т"} << QStringList{"1", "2", "3"};
        // The text counts as 0 and lands between 0.5 and -1. It is not treated as a missing
        // measure, which would put it last.
        QTest::newRow("a text that is no number ranks as zero")
            << QVariantList{record({{"id", "n"}, {"т", -1.0}}), record({{"id", "x"}, {"т", "много"}}),
                            record({{"id", "p"}, {"т", 0.5}})}
            << QStringList{"(без заглавие)", "(без заглавие)", "(без заглавие)"} << QStringList{"p", "x", "n"};
        // Read as 2.5, 1 and 3, which gives the order c, a, b.
        QTest::newRow("numbers written as text and yes/no")
            << QVariantList{record({{"ИД", "a"}, {"т", "2.5"}}), record({{"ИД", "b"}, {"т", true}}),
                            record({{"ИД", "c"}, {"т", "3"}})}
            << QStringList{"(без заглавие)", "(без заглавие)", "(без заглавие)"} << QStringList{"c", "a", "b"};
        // NaN compares false with every number, so a plain less-than sort would have no valid
        // order. The two NaN rows go behind even -5 and stay in their own order, a before c.
        QTest::newRow("a measure that is not a number ranks last")
            << QVariantList{record({{"id", "a"}, {"т", qQNaN()}}), record({{"id", "b"}, {"т", -5.0}}),
                            record({{"id", "c"}, {"т", qQNaN()}}), record({{"id", "d"}, {"т", 2.0}})}
            << QStringList{"(без заглавие)", "(без заглавие)", "(без заглавие)", "(без заглавие)"}
            << QStringList{"d", "b", "a", "c"};
        // The number, the bare text and the list are dropped before positions are counted: the
        // remaining record is third in the input, yet its id is 1.
        QTest::newRow("elements that are no records are left out")
            << QVariantList{3.0, "текст", record({{"текст", "само"}, {"т", 1.0}}), QVariantList{1.0}}
            << QStringList{"само"} << QStringList{"1"};
        // A title key that is present but empty ends the search, so the value under the other key
        // is not used.
        QTest::newRow("empty title alias")
            << QVariantList{record({{"заглавие", ""}, {"име", "скрито"}, {"т", 1.0}})}
            << QStringList{"(без заглавие)"} << QStringList{"1"};
    }
    void ordering()
    {
        QFETCH(QVariantList, rows);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, ids);
        const Fixture f;
        Sessions::Session s = session();
        s.ranking = ranking(rows, "т");
        const QVariantMap r = f.views.results(f.context(s));
        QCOMPARE(column(r, "title"), titles);
        QCOMPARE(column(r, "id"), ids);
        QCOMPARE(tile(r, 0).value("v").toLongLong(), qint64(titles.size()));
    }

    void roundingOfTheMeasure()
    {
        const Fixture f;
        Sessions::Session s = session();
        s.ranking = ranking({record({{"ид", "b"}, {"точки", 12.3456}}), record({{"ид", "a"}, {"точки", 1234.567}}),
                             record({{"ид", "c"}, {"точки", -0.125}})},
                            "точки");
        const QVariantMap r = f.views.results(f.context(s));
        QList<double> elo;
        for (const QVariant& row : r.value("rows").toList())
            elo.append(row.toMap().value("elo").toDouble());
        // Precision depends on size: 1234.567 becomes a whole 1235, while 12.3456 keeps two
        // decimals. -0.125 is exact in binary, a true half, and rounds away from zero to -0.13.
        QCOMPARE(elo, (QList<double>{1235, 12.35, -0.13}));
        QCOMPARE(tile(r, 1).value("k").toString(), QStringLiteral("Водещ · точки"));
        QCOMPARE(tile(r, 1).value("v").toString(), QStringLiteral("1235"));

        s.ranking = ranking({record({{"ид", "b"}, {"точки", 12.3456}})}, "точки");
        QCOMPARE(tile(f.views.results(f.context(s)), 1).value("v").toString(), QStringLiteral("12,35"));

        // A negative best value carries the minus the methods write in their badges.
        s.ranking = ranking({record({{"ид", "b"}, {"точки", -57.0249}})}, "точки");
        QCOMPARE(tile(f.views.results(f.context(s)), 1).value("v").toString(), QStringLiteral("\u221257,02"));
    }

    // A candidate the method left without a measure (an untested
    // hypothesis) claims no value: it ranks after every measured one, its row
    // holds none and, first alone, the best tile says „—“.
    void candidateWithoutMeasure()
    {
        const Fixture f;
        Sessions::Session s = session();
        // H1 comes first and H2 measures a real 0. If a missing measure were read as 0, the two
        // would tie and H1 would stay on top.
        s.ranking = ranking({record({{"ид", "H1"}, {"точност", QVariant()}}), record({{"ид", "H2"}, {"точност", 0.0}}),
                             record({{"ид", "H3"}, {"точност", -3.5}})},
                            "точност", "точност, %");
        QVariantMap r = f.views.results(f.context(s));
        QCOMPARE(column(r, "id"), (QStringList{"H2", "H3", "H1"}));
        const QVariantList rows = r.value("rows").toList();
        QCOMPARE(rows.at(0).toMap().value("elo"), QVariant(0.0));
        QVERIFY(rows.at(2).toMap().value("elo").isNull());
        QCOMPARE(tile(r, 1).value("v").toString(), QStringLiteral("0"));

        s.ranking = ranking({record({{"ид", "H1"}, {"точност", QVariant()}})}, "точност", "точност, %");
        r = f.views.results(f.context(s));
        QCOMPARE(tile(r, 1).value("k").toString(), QStringLiteral("Водещ · точност, %"));
        QCOMPARE(tile(r, 1).value("v").toString(), QStringLiteral("—"));
        // Built twice from the same session, the map is the same, so the panel
        // is not redrawn for nothing.
        QCOMPARE(f.views.results(f.context(s)), r);
    }

    void rounds_data()
    {
        QTest::addColumn<int>("round");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("label");
        QTest::newRow("announced total") << 2 << 5 << "2 / 5" << "Кръг 2";
        QTest::newRow("no total") << 3 << 0 << "3" << "Кръг 3";
        // Round 0 hides both tile and label even though a total is announced.
        QTest::newRow("no round") << 0 << 4 << "" << "";
    }
    void rounds()
    {
        QFETCH(int, round);
        QFETCH(int, rounds);
        // This local hides the tile helper for the rest of the method, so the tiles have to be
        // read from the list directly.
        QFETCH(QString, tile);
        QFETCH(QString, label);
        const Fixture f;
        Sessions::Session s = session();
        s.round = round;
        s.rounds = rounds;
        const QVariantMap r = f.views.results(f.context(s));
        const QVariantList tiles = r.value("tiles").toList();
        QCOMPARE(tiles.size(), tile.isEmpty() ? 1 : 2);
        if (!tile.isEmpty()) {
            QCOMPARE(tiles.last().toMap().value("k").toString(), QStringLiteral("Кръг"));
            QCOMPARE(tiles.last().toMap().value("v").toString(), tile);
        }
        QCOMPARE(r.value("cycleLabel").toString(), label);
        QCOMPARE(r.value("cycle").toInt(), round);
    }

    void lastDocumentNamesTheOverview_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("title");
        QTest::newRow("two documents") << QStringList{"План", "Отчет"} << "Отчет";
        // An unnamed last document does not fall back to the one before it, and it counts as no
        // overview although it has text.
        QTest::newRow("last one has no name") << QStringList{"План", ""} << "";
        QTest::newRow("none") << QStringList{} << "";
    }
    void lastDocumentNamesTheOverview()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, title);
        const Fixture f;
        Sessions::Session s = session();
        for (const QString& name : names)
            s.documents.append(QVariantMap{{"name", name}, {"text", "текст"}});
        const QVariantMap r = f.views.results(f.context(s));
        QCOMPARE(r.value("overviewTitle").toString(), title);
        QCOMPARE(r.value("hasOverview").toBool(), !title.isEmpty());
    }

    void resultsBuilderAddsTheSessionKeys()
    {
        const Fixture f;
        Sessions::Session s = session();
        s.ranking = ranking({record({{"ид", "h"}, {"т", 1.0}})}, "т");
        Results::MemoryCache cache;
        const QVariantMap r = Results::build(f.context(s), cache);
        QCOMPARE(column(r, "id"), QStringList{"h"});
        // The keys from here on describe the session itself and stand in the same map as the rows
        // of the view.
        QCOMPARE(r.value("sessionId").toString(), s.id);
        QCOMPARE(r.value("runStatus").toString(), QStringLiteral("running"));
        QCOMPARE(r.value("demo").toBool(), false);
    }
};

QTEST_GUILESS_MAIN(ScriptedResultsTest)
#include "tst_scriptedresults.moc"
