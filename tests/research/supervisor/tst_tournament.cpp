/*
 * Checks which pairs Tournament::choose picks from a ranking and how Tournament::apply changes
 * ratings and counters after one match. Each _data slot fills a table, and the slot of the same
 * name runs once per row. Small helpers turn short texts into hypotheses and id pairs and back, so
 * a row shows its whole case.
 */
#include "research/supervisor/Tournament.h"

#include <QTest>

// Pairing and rating rules of one tournament round.
class TestTournament : public QObject
{
    Q_OBJECT

private slots:
    void pairings_data();
    void pairings();
    void eloUpdate_data();
    void eloUpdate();
};

namespace {

// "H1:0" is H1 with no match played; the list is in rank order.
QList<Hypothesis> ranked(const QStringList& specs)
{
    QList<Hypothesis> list;
    for (const QString& spec : specs) {
        Hypothesis h;
        // "H5:3" gives the id H5 with 3 matches.
        h.id = spec.section(u':', 0, 0);
        h.matches = spec.section(u':', 1).toInt();
        list.append(h);
    }
    return list;
}

// Splits at the first hyphen, so the first id must hold none; "H5-H8" becomes H5 and H8 in that
// order.
QList<Tournament::IdPair> pairs(const QStringList& specs)
{
    QList<Tournament::IdPair> list;
    for (const QString& spec : specs)
        list.append({spec.section(u'-', 0, 0), spec.section(u'-', 1)});
    return list;
}

// Keeps the order of the list and inside each pair, so pairings() tells "H1-H2" from "H2-H1".
QStringList lines(const QList<Tournament::IdPair>& list)
{
    QStringList out;
    for (const Tournament::IdPair& pair : list)
        out.append(pair.first + "-" + pair.second);
    return out;
}

} // namespace

void TestTournament::pairings_data()
{
    QTest::addColumn<QStringList>("ranking");
    QTest::addColumn<QStringList>("similar");
    QTest::addColumn<int>("topN");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("two newcomers play once") << QStringList{"H1:0", "H2:0"} << QStringList() << 4
                                             << QStringList{"H1-H2"};
    // Four places give three neighbouring pairs; H5 stands outside the top 4 and gets no match.
    QTest::newRow("all played: neighbours of the top") << QStringList{"H1:2", "H2:2", "H3:1", "H4:1", "H5:3"}
                                                       << QStringList() << 4
                                                       << QStringList{"H1-H2", "H2-H3", "H3-H4"};
    // A single place has no neighbour to play.
    QTest::newRow("all played, top 1: none") << QStringList{"H1:2", "H2:2"} << QStringList() << 1 << QStringList();
    // Only H8 is new. Its two similar pairs come first, as written; H2-H3 is passed over because
    // both have played, and H1, the strongest, fills the third match.
    QTest::newRow("similar partners first, then the strongest")
        << QStringList{"H1:1", "H2:1", "H3:1", "H4:1", "H5:1", "H6:1", "H7:1", "H8:0"}
        << QStringList{"H5-H8", "H2-H3", "H8-H7"} << 4 << QStringList{"H5-H8", "H8-H7", "H8-H1"};
    // Repeats and self pairs from the proximity phase are refused here.
    QTest::newRow("repeats refused") << QStringList{"H1:0", "H2:1", "H3:1"}
                                     << QStringList{"H2-H1", "H1-H2", "H1-H1"} << 4
                                     << QStringList{"H2-H1", "H1-H3"};
    // H2 meets H1 and H3; H3 then gets only H1, since H3-H2 would repeat H2-H3.
    QTest::newRow("newcomers pair among themselves once")
        << QStringList{"H1:2", "H2:0", "H3:0"} << QStringList() << 4 << QStringList{"H2-H1", "H2-H3", "H3-H1"};
}

void TestTournament::pairings()
{
    QFETCH(QStringList, ranking);
    QFETCH(QStringList, similar);
    QFETCH(int, topN);
    QFETCH(QStringList, expected);
    QCOMPARE(lines(Tournament::choose(ranked(ranking), pairs(similar), topN).list), expected);
}

void TestTournament::eloUpdate_data()
{
    QTest::addColumn<double>("ratingA");
    QTest::addColumn<double>("ratingB");
    QTest::addColumn<bool>("aWins");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("expectedA");
    QTest::addColumn<double>("expectedB");

    // Equal ratings expect 0.5 each, so the winner gains 32 * (1 - 0.5) = 16 and the loser drops
    // as much.
    QTest::newRow("equal, A wins") << 1200.0 << 1200.0 << true << 32.0 << 1216.0 << 1184.0;
    QTest::newRow("equal, B wins") << 1200.0 << 1200.0 << false << 32.0 << 1184.0 << 1216.0;
    // E = 1 / (10^(-400/400) + 1) = 10/11.
    QTest::newRow("favourite wins") << 1600.0 << 1200.0 << true << 32.0 << 1600.0 + 32.0 / 11.0
                                    << 1200.0 - 32.0 / 11.0;
    // The favourite was expected to score 10/11 and scored 0, so it loses 16 * 10/11, about 14.55.
    QTest::newRow("upset") << 1600.0 << 1200.0 << false << 16.0 << 1600.0 - 16.0 * 10.0 / 11.0
                           << 1200.0 + 16.0 * 10.0 / 11.0;
}

void TestTournament::eloUpdate()
{
    QFETCH(double, ratingA);
    QFETCH(double, ratingB);
    QFETCH(bool, aWins);
    QFETCH(double, k);
    QFETCH(double, expectedA);
    QFETCH(double, expectedB);

    Hypothesis a, b;
    a.id = QStringLiteral("H1");
    a.elo = ratingA;
    b.id = QStringLiteral("H2");
    b.elo = ratingB;
    // Starts above zero to show that a win is added to the count: 4 becomes 5.
    b.wins = 4;
    // The winner is matched against a's id alone; any other text counts as a win for b.
    Tournament::apply(a, b, aWins ? a.id : QStringLiteral("anything else"), k);
    // Elevenths have no exact binary form, so the ratings are compared within a tolerance.
    QVERIFY(qAbs(a.elo - expectedA) < 1e-9);
    QVERIFY(qAbs(b.elo - expectedB) < 1e-9);
    QCOMPARE(a.matches, 1);
    QCOMPARE(b.matches, 1);
    QCOMPARE(a.wins, aWins ? 1 : 0);
    QCOMPARE(b.wins, aWins ? 4 : 5);
}

QTEST_GUILESS_MAIN(TestTournament)
#include "tst_tournament.moc"
