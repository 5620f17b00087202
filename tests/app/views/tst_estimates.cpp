/*
 * Pins down the numbers and Bulgarian texts that Estimates derives from a session: expected
 * queries, matches and weight sum for a set of parameters, the cycle, and the usage chips and
 * usage line. The parameter rows mostly start from one shared default map with a few values
 * replaced. The session tests fill a Sessions::Session in place and compare after each change, so
 * later checks build on what earlier lines left in it. Demo, built-in and scripted sessions are
 * tested apart because they draw their figures from different fields.
 */
#include "app/views/Estimates.h"

#include <QTest>

// What the cards and the status bar show of a session's cost and usage.
class EstimatesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests; a slot ending in _data fills the table for the slot
    // of the same name, which then runs once per row.
    void estimates_data();
    void estimates();
    void cycleIsAtLeastOne_data();
    void cycleIsAtLeastOne();
    void demoShowsSampleUsage();
    void builtInUsage();
    void scriptedUsage();
};

namespace {

const QVariantMap defaults{{"k", 3},         {"b", 2},       {"d", 3},      {"hyps", 8},    {"t2", true},
                           {"t3", true},     {"mode", "Бърз"}, {"wNov", 30},  {"wTest", 30}, {"wApp", 25},
                           {"wCost", 15}};

// Changes a copy, so defaults stays the same for the other rows; insert replaces the value of a
// key already present.
QVariantMap with(const QVariantMap& changes)
{
    QVariantMap params = defaults;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        params.insert(it.key(), it.value());
    return params;
}

QVariantList chip(const QString& label, const QVariant& value)
{
    return {label, value};
}

} // namespace

void EstimatesTest::estimates_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("queries");
    QTest::addColumn<int>("matches");
    QTest::addColumn<int>("weights");
    QTest::addColumn<QString>("tot");
    QTest::newRow("defaults") << defaults << 131 << 24 << 100 << "k=3 b=2 d=3";
    QTest::newRow("slow, no shortcuts")
        << with({{"t2", false}, {"t3", false}, {"mode", "Свръхдълъг"}}) << 288 << 24 << 100 << "k=3 b=2 d=3";
    // One hypothesis has no opponent, hence 0 matches; two can be paired in just one way, hence 1.
    QTest::newRow("one hypothesis") << with({{"hyps", 1}}) << 16 << 0 << 100 << "k=3 b=2 d=3";
    QTest::newRow("two hypotheses") << with({{"hyps", 2}}) << 33 << 1 << 100 << "k=3 b=2 d=3";
    // The weights need not reach 100: 30 + 30 + 25 + 10 is reported as 95, not scaled up.
    QTest::newRow("weights off") << with({{"wCost", 10}, {"k", 6}}) << 262 << 24 << 95 << "k=6 b=2 d=3";
    // Missing parameters count as 0 and still appear in the summary text.
    QTest::newRow("nothing set") << QVariantMap() << 0 << 0 << 0 << "k=0 b=0 d=0";
}

void EstimatesTest::estimates()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, queries);
    QFETCH(int, matches);
    QFETCH(int, weights);
    QFETCH(QString, tot);
    QCOMPARE(Estimates::queries(params), queries);
    QCOMPARE(Estimates::matches(params), matches);
    QCOMPARE(Estimates::weightSum(params), weights);
    QCOMPARE(Estimates::totSummary(params), tot);
}

void EstimatesTest::cycleIsAtLeastOne_data()
{
    QTest::addColumn<QVariantMap>("summary");
    QTest::addColumn<int>("cycle");
    QTest::newRow("before any") << QVariantMap() << 1;
    QTest::newRow("cycle 0") << QVariantMap{{"cycle", 0}} << 1;
    QTest::newRow("cycle 3") << QVariantMap{{"cycle", 3}} << 3;
}

void EstimatesTest::cycleIsAtLeastOne()
{
    QFETCH(QVariantMap, summary);
    QFETCH(int, cycle);
    Sessions::Session s;
    s.summary = summary;
    QCOMPARE(Estimates::cycle(s), cycle);
    s.scripted = true;
    // A scripted session counts rounds, so the same number goes into round and must meet the same
    // lower limit of 1.
    s.round = summary.value("cycle").toInt();
    QCOMPARE(Estimates::cycle(s), cycle);
}

void EstimatesTest::demoShowsSampleUsage()
{
    Sessions::Session s;
    s.demo = true;
    s.params = defaults;
    s.summary = {{"cycle", 4}};
    // The summary's cycle 4 is ignored for a demo session.
    QCOMPARE(Estimates::cycle(s), 1);
    QCOMPARE(Estimates::usageChips(s), (QVariantList{chip("заявки", 131), chip("търсения", 12),
                                                     chip("хипотези", 12), chip("водач Elo", 1284)}));
    QCOMPARE(Estimates::usageText(s), QStringLiteral("131 заявки към модела · 12 търсения в OpenAlex"));
}

void EstimatesTest::builtInUsage()
{
    Sessions::Session s;
    QCOMPARE(Estimates::usageText(s), QStringLiteral("0 заявки към модела · 0 търсения в OpenAlex"));
    // The leader chip joins id and Elo with a dot; with neither known, an empty id and 0 remain
    // around it.
    QCOMPARE(Estimates::usageChips(s), (QVariantList{chip("заявки", 0), chip("търсения", 0), chip("хипотези", 0),
                                                     chip("водач", " · 0")}));
    s.usage = {{"calls", qint64(57)}, {"openAlexSearches", 9}};
    s.summary = {{"hyps", 6}, {"leader", "H4"}, {"leaderElo", 1301}};
    QCOMPARE(Estimates::usageText(s), QStringLiteral("57 заявки към модела · 9 търсения в OpenAlex"));
    QCOMPARE(Estimates::usageChips(s), (QVariantList{chip("заявки", qint64(57)), chip("търсения", 9),
                                                     chip("хипотези", 6), chip("водач", "H4 · 1301")}));
}

void EstimatesTest::scriptedUsage()
{
    Sessions::Session s;
    s.scripted = true;
    s.usage = {{"calls", 5}, {"openAlexSearches", 1}, {"evaluations", 4}};
    s.documents = {QVariantMap{{"name", "a"}}, QVariantMap{{"name", "b"}}, QVariantMap{{"name", "c"}}};
    QCOMPARE(Estimates::usageChips(s),
             (QVariantList{chip("заявки", 5), chip("търсения", 1), chip("документи", 3)}));
    // Until now round was unset and no round chip appeared; once set, it comes before the
    // documents.
    s.round = 2;
    s.rounds = 5;
    QCOMPARE(Estimates::usageChips(s), (QVariantList{chip("заявки", 5), chip("търсения", 1), chip("кръг", "2 / 5"),
                                                     chip("документи", 3)}));
    // Without a known total the chip shows the round alone, "2" instead of "2 / 5".
    s.rounds = 0;
    QCOMPARE(Estimates::usageChips(s).at(2), QVariant(chip("кръг", "2")));
    QCOMPARE(Estimates::usageText(s), QStringLiteral("5 заявки към модела · 1 търсения в OpenAlex · 4 оценявания"));
    s.usage.insert("runs", 2);
    QVERIFY(Estimates::usageText(s).endsWith(QStringLiteral(" · 4 оценявания · 2 изпълнения")));
}

QTEST_APPLESS_MAIN(EstimatesTest)
#include "tst_estimates.moc"
