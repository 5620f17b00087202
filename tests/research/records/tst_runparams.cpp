/*
 * Checks how a run's settings are read from a QVariantMap and what is computed from them. The
 * tests build a value with RunParams::from() and compare its fields, or the results of
 * queriesPerCycle(), weighted() and weightsText(). For the minutes, the estimate and the weighted
 * score, a function ending in _data fills a table and the test of the same name runs once per row.
 * No state passes from one test to another.
 */
#include "research/records/RunParams.h"

#include <QTest>

#include <limits>

class RunParamsTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyMapGivesDefaults();
    void readsEveryKey();
    void minutesAreClamped_data();
    void minutesAreClamped();
    void conversionFailureGivesZero();
    void queriesPerCycle_data();
    void queriesPerCycle();
    void weighted_data();
    void weighted();
};

void RunParamsTest::emptyMapGivesDefaults()
{
    // The only key is not a known setting, so it must be ignored and the fields below must show
    // their defaults.
    const RunParams p = RunParams::from({{"unknown", 5}});
    QCOMPARE(p.k, 3);
    QCOMPARE(p.b, 2);
    QCOMPARE(p.d, 3);
    QCOMPARE(p.search, QString("BFS"));
    QVERIFY(p.t1 && p.t2 && p.t3 && p.t4);
    QCOMPARE(p.mode, QString("Бърз"));
    QCOMPARE(p.minutes, 90);
    QCOMPARE(p.hyps, 8);
    QCOMPARE(p.elo, 1200);
    QCOMPARE(p.kf, 32);
    QCOMPARE(p.topN, 4);
    QCOMPARE(p.stop, QString("Бюджет"));
    QCOMPARE(p.cycles, 3);
    QCOMPARE(p.year, 2015);
    QVERIFY(p.noRetr);
    QCOMPARE(p.perDir, 10);
    QVERIFY(p.cite);
    // The default product is 3 × 8 × 2 × 3 = 144; times 1.3 and 0.7 that is 131.04, rounded to
    // 131. The supervisor tests build their budgets on this number.
    QCOMPARE(p.queriesPerCycle(), 131);
    QCOMPARE(p.weightsText(), QString("новост 30%, проверимост 30%, приложимост 25%, цена 15%"));
}

void RunParamsTest::readsEveryKey()
{
    // Every value differs from its default, so a key that is not read shows up as a failure.
    const QVariantMap map{
        {"k", 5}, {"b", 4}, {"d", 2}, {"search", "Beam"}, {"t1", false}, {"t2", false},
        {"t3", false}, {"t4", false}, {"mode", "Задълбочен"}, {"minutes", 30}, {"hyps", 6},
        {"elo", 1000}, {"kf", 16}, {"topN", 2}, {"stop", "Цикли"}, {"cycles", 7},
        {"year", 2020}, {"noRetr", false}, {"perDir", 3}, {"cite", false}, {"wNov", 40},
        {"wTest", 20}, {"wApp", 20}, {"wCost", 20},
    };
    const RunParams p = RunParams::from(map);
    QCOMPARE(p.k, 5);
    QCOMPARE(p.b, 4);
    QCOMPARE(p.d, 2);
    QCOMPARE(p.search, QString("Beam"));
    QVERIFY(!p.t1 && !p.t2 && !p.t3 && !p.t4);
    QCOMPARE(p.mode, QString("Задълбочен"));
    QCOMPARE(p.minutes, 30);
    QCOMPARE(p.hyps, 6);
    QCOMPARE(p.elo, 1000);
    QCOMPARE(p.kf, 16);
    QCOMPARE(p.topN, 2);
    QCOMPARE(p.stop, QString("Цикли"));
    QCOMPARE(p.cycles, 7);
    QCOMPARE(p.year, 2020);
    QVERIFY(!p.noRetr);
    QCOMPARE(p.perDir, 3);
    QVERIFY(!p.cite);
    QCOMPARE(p.weightsText(), QString("новост 40%, проверимост 20%, приложимост 20%, цена 20%"));
}

void RunParamsTest::minutesAreClamped_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");
    // The range is 1 to 600: 1000 falls to the top, 0 and -5 rise to the bottom, 1 and 2 pass
    // unchanged.
    QTest::newRow("1000") << QVariant(1000) << 600;
    QTest::newRow("0") << QVariant(0) << 1;
    QTest::newRow("1") << QVariant(1) << 1;
    QTest::newRow("-5") << QVariant(-5) << 1;
    QTest::newRow("2") << QVariant(2) << 2;
    QTest::newRow("text") << QVariant("45") << 45;
}

void RunParamsTest::minutesAreClamped()
{
    QFETCH(QVariant, value);
    QFETCH(int, expected);
    QCOMPARE(RunParams::from({{"minutes", value}}).minutes, expected);
}

void RunParamsTest::conversionFailureGivesZero()
{
    QCOMPARE(RunParams::from({{"hyps", "12"}}).hyps, 12);
    // The presence of a key decides, not whether its value converts: "abc" becomes 0 and an
    // invalid QVariant an empty mode, where missing keys would have given the defaults.
    const RunParams p = RunParams::from({{"hyps", "abc"}, {"mode", QVariant()}});
    QCOMPARE(p.hyps, 0);
    QCOMPARE(p.mode, QString());
    QCOMPARE(p.queriesPerCycle(), 0);
}

void RunParamsTest::queriesPerCycle_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<int>("expected");

    QTest::newRow("defaults") << QVariantMap{} << 131;
    // 131.04 × 2 = 262.08, so 262. The next row shows that the mode is matched case-sensitively.
    QTest::newRow("thorough") << QVariantMap{{"mode", "Задълбочен"}} << 262;
    QTest::newRow("lower-case mode doubles") << QVariantMap{{"mode", "бърз"}} << 262;
    // The bare product 144 is left here. In the next two rows 144 × 0.7 = 100.8 gives 101 and 144
    // × 1.3 = 187.2 gives 187.
    QTest::newRow("no t2, no t3") << QVariantMap{{"t2", false}, {"t3", false}} << 144;
    QTest::newRow("t3 only") << QVariantMap{{"t2", false}} << 101;
    QTest::newRow("t2 only") << QVariantMap{{"t3", false}} << 187;
    // -1 × 0.91 = -0.91 must round to -1; truncation would give 0.
    QTest::newRow("negative rounds away from zero") << QVariantMap{{"k", -1}, {"hyps", 1}, {"b", 1}, {"d", 1}} << -1;
    // 100000 × 100000 × 2 × 3 wraps in 32 bits; in 64 bits it is 6e10, beyond
    // int, so the estimate saturates instead of turning negative.
    QTest::newRow("beyond 32 bits saturates") << QVariantMap{{"k", 100000}, {"hyps", 100000}} << std::numeric_limits<int>::max();
    // 3e9 wraps in 32 bits; × 0.7 it fits again.
    QTest::newRow("product over 32 bits, result fits")
        << QVariantMap{{"k", 3000}, {"hyps", 1000}, {"b", 1000}, {"d", 1}, {"t2", false}}
        << 2100000000;
    QTest::newRow("large but fitting") << QVariantMap{{"k", 1000}, {"hyps", 1000}, {"b", 100}, {"d", 10}, {"t2", false}, {"t3", false}}
                                       << 1000000000;
    // The first three factors alone exceed 64 bits, so saturating before the zero is seen would
    // give a wrong result.
    QTest::newRow("a zero factor wins over overflow")
        << QVariantMap{{"k", std::numeric_limits<int>::max()}, {"hyps", std::numeric_limits<int>::max()},
                       {"b", std::numeric_limits<int>::max()}, {"d", 0}}
        << 0;
    // The product is about -2^124, too large for 64 bits as well; its sign must survive, so the
    // estimate stops at the lowest int.
    QTest::newRow("all four at int max") << QVariantMap{{"k", std::numeric_limits<int>::max()}, {"hyps", std::numeric_limits<int>::max()}, {"b", std::numeric_limits<int>::max()}, {"d", -std::numeric_limits<int>::max()}}
                                         << std::numeric_limits<int>::min();
}

void RunParamsTest::queriesPerCycle()
{
    QFETCH(QVariantMap, map);
    QFETCH(int, expected);
    QCOMPARE(RunParams::from(map).queriesPerCycle(), expected);
}

void RunParamsTest::weighted_data()
{
    QTest::addColumn<QVariantMap>("weights");
    QTest::addColumn<QList<double>>("scores");
    QTest::addColumn<double>("expected");

    QTest::newRow("defaults") << QVariantMap{} << QList<double>{1, 0, 0, 0} << 0.3;
    // The weights add up to 0, so there is no sum to divide by and the result is defined as 0.
    QTest::newRow("all zero") << QVariantMap{{"wNov", 0}, {"wTest", 0}, {"wApp", 0}, {"wCost", 0}}
                              << QList<double>{0.9, 0.8, 0.7, 0.6} << 0.0;
    // (50 × 0.8 + 50 × 0.4) / 100 = 0.6; the two scores of 1 have weight 0 and add nothing.
    QTest::newRow("normalised by the sum") << QVariantMap{{"wNov", 50}, {"wTest", 50}, {"wApp", 0}, {"wCost", 0}}
                                           << QList<double>{0.8, 0.4, 1, 1} << 0.6;
}

void RunParamsTest::weighted()
{
    QFETCH(QVariantMap, weights);
    QFETCH(QList<double>, scores);
    QFETCH(double, expected);
    const double result = RunParams::from(weights).weighted(scores[0], scores[1], scores[2], scores[3]);
    // An absolute tolerance also works for the row that expects 0, where a relative comparison of
    // doubles is of little use.
    QVERIFY2(qAbs(result - expected) < 1e-12, qPrintable(QString::number(result)));
}

QTEST_GUILESS_MAIN(RunParamsTest)
#include "tst_runparams.moc"
