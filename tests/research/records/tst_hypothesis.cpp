/*
 * Checks the records Hypothesis and Direction by themselves, without files or network. Both are
 * taken through JSON and back, and are also read from JSON with missing or wrongly typed values,
 * which must give defaults and not an error. The remaining tests cover the texts derived from
 * them: brief(), which puts a hypothesis into a few lines, and queries(), which gathers the search
 * texts of a direction.
 */
#include "research/records/Direction.h"
#include "research/records/Hypothesis.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class HypothesisTest : public QObject
{
    Q_OBJECT

private slots:
    void hypothesisRoundTrip();
    void hypothesisDefaultsFromEmptyOrOddJson();
    void brief_data();
    void brief();
    void directionRoundTrip();
    void directionQueries_data();
    void directionQueries();
};

// Gives a value to each of the 22 fields that toJson writes. A new field needs a value here and a
// higher count below.
void HypothesisTest::hypothesisRoundTrip()
{
    Hypothesis h;
    h.id = "H3";
    h.title = "Shorter shifts";
    h.statement = "Shorter shifts cut delays.";
    h.rationale = "Fatigue.";
    h.test = "Pilot on two sites.";
    h.effect = "−10 % delays";
    h.query = "shift length construction delay";
    h.assumptions = {"a1", "a2"};
    h.direction = "Labour";
    h.origin = "evolution:grounding";
    h.parents = {"H1", "H2"};
    h.cycle = 2;
    h.elo = 1234.5;
    h.matches = 4;
    h.wins = 3;
    h.status = "reviewed";
    h.score = 0.72;
    h.verdict = "revise";
    h.review = "Good.";
    h.similarWorks = 12;
    h.evidence = {"W1"};
    h.cluster = 1;

    const QJsonObject json = h.toJson();
    QCOMPARE(json.size(), 22);
    QVERIFY(json.value("cycle").isDouble());
    QVERIFY(json.value("parents").isArray());
    const Hypothesis back = Hypothesis::fromJson(json);
    // Comparing the text of both objects covers the fields that are not looked at one by one.
    QCOMPARE(QJsonDocument(back.toJson()).toJson(QJsonDocument::Compact),
             QJsonDocument(json).toJson(QJsonDocument::Compact));
    QCOMPARE(back.elo, 1234.5);
    QCOMPARE(back.evidence, QStringList{"W1"});
}

void HypothesisTest::hypothesisDefaultsFromEmptyOrOddJson()
{
    const Hypothesis h = Hypothesis::fromJson({});
    QCOMPARE(h.elo, 1200.0);
    // A missing score, count or cluster reads as -1, so it can be told from a stored 0.
    QCOMPARE(h.score, -1.0);
    QCOMPARE(h.similarWorks, -1);
    QCOMPARE(h.cluster, -1);
    QCOMPARE(h.status, QString("new"));
    QCOMPARE(h.cycle, 0);

    // A value of the wrong type counts as missing: text for elo gives 1200 and a boolean for
    // cluster gives -1.
    const Hypothesis odd = Hypothesis::fromJson(
        {{"status", ""}, {"elo", "high"}, {"cluster", true}, {"parents", QJsonArray{1, "H1"}}});
    QCOMPARE(odd.status, QString()); // present as a string: taken as it is
    QCOMPARE(odd.elo, 1200.0);
    QCOMPARE(odd.cluster, -1);
    // A list entry of the wrong type is kept as an empty string, so the list still has two
    // entries.
    QCOMPARE(odd.parents, (QStringList{"", "H1"}));
}

// An empty test or effect adds no line, not even its label.
void HypothesisTest::brief_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<QString>("effect");
    QTest::addColumn<QString>("expected");

    QTest::newRow("statement only") << "" << "" << "H1 · Title\nStatement %2";
    QTest::newRow("with test") << "Pilot" << "" << "H1 · Title\nStatement %2\nПроверка: Pilot";
    QTest::newRow("with both") << "Pilot" << "−5 %"
                               << "H1 · Title\nStatement %2\nПроверка: Pilot\nОчакван ефект: −5 %";
}

void HypothesisTest::brief()
{
    QFETCH(QString, test);
    QFETCH(QString, effect);
    QFETCH(QString, expected);
    Hypothesis h;
    h.id = "H1";
    h.title = "Title";
    // The %2 looks like an arg() placeholder. It must come through unchanged, so brief() may not
    // fill further values into text that already holds the statement.
    h.statement = "Statement %2";
    h.test = test;
    h.effect = effect;
    QCOMPARE(h.brief(), expected);
}

void HypothesisTest::directionRoundTrip()
{
    Direction d;
    d.title = "Labour";
    d.rationale = "Why";
    d.topic = "Construction";
    d.query = "labor productivity";
    d.value = 0.5;
    d.source = "meta";
    d.moreQueries = {"a", "b"};
    const QJsonObject json = d.toJson();
    // QJsonObject returns its keys sorted, so this list is alphabetical and not in the order of
    // the fields.
    QCOMPARE(json.keys(), (QStringList{"moreQueries", "query", "rationale", "source", "title",
                                       "topic", "value"}));
    const Direction back = Direction::fromJson(json);
    QCOMPARE(back.title, d.title);
    QCOMPARE(back.rationale, d.rationale);
    QCOMPARE(back.topic, d.topic);
    QCOMPARE(back.query, d.query);
    QCOMPARE(back.value, 0.5);
    QCOMPARE(back.source, d.source);
    QCOMPARE(back.moreQueries, d.moreQueries);
    QCOMPARE(Direction::fromJson({{"value", "x"}}).value, 0.0);
}

void HypothesisTest::directionQueries_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QStringList>("expected");

    // The main query comes first with its spaces and tabs reduced to single spaces. The first
    // extra query differs from it only in case and is dropped, as is the blank one; the spelling
    // met first is kept.
    QTest::newRow("simplified, repeats dropped")
        << "T" << "  Crane   Safety\tRules " << QStringList{"crane safety rules", "", "site logistics"}
        << QStringList{"Crane Safety Rules", "site logistics"};
    // The title steps in only when no query is left, and its outer spaces are not trimmed.
    QTest::newRow("all blank gives the title as is")
        << "  Labour  " << " " << QStringList{"", "\t"} << QStringList{"  Labour  "};
    // An empty title is not used as a query: the list stays empty, and callers must expect that.
    QTest::newRow("nothing at all") << "" << "" << QStringList{} << QStringList{};
}

void HypothesisTest::directionQueries()
{
    QFETCH(QString, title);
    QFETCH(QString, query);
    QFETCH(QStringList, more);
    QFETCH(QStringList, expected);
    Direction d;
    d.title = title;
    d.query = query;
    d.moreQueries = more;
    QCOMPARE(d.queries(), expected);
}

QTEST_GUILESS_MAIN(HypothesisTest)
#include "tst_hypothesis.moc"
