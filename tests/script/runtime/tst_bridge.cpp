/*
 * Calls the text functions of Script::Bridge by their script names and compares the returned
 * value, or the thrown HostError, with what each case expects. Similarity, brief and errors are
 * driven by data tables: the _data slot fills rows and the slot of the same name runs once for
 * each of them. The helpers work and run build the argument record and unpack the result. No
 * values are shared between tests, so they can run in any order.
 */
#include "RuntimeValues.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/Bridge.h"
#include "script/runtime/BridgeMessages.h"

#include <QTest>

using Script::Value;

// QTest keeps table columns as QVariant, so addColumn and QFETCH need both types declared as
// metatypes.
Q_DECLARE_METATYPE(Script::Value)
Q_DECLARE_METATYPE(std::vector<Script::Value>)

// The work-table and similarity functions on their examples and errors.
class TestBridge : public QObject
{
    Q_OBJECT

private slots:
    void similarity_data();
    void similarity();
    void brief_data();
    void brief();
    void closestRanksByLikeness();
    void distinctDropsNearDuplicates();
    void errors_data();
    void errors();
    void otherNamesAreNotServed();
};

namespace {

using RuntimeValues::list;
using RuntimeValues::record;

// Varies only the abstract; the other fields are fixed because they make up the heading that brief
// compares against.
Value work(const QString& abstract)
{
    return record({{"ИД", QStringLiteral("W1")},
                   {"ЗАГЛАВИЕ", QStringLiteral("Почви")},
                   {"ГОДИНА", 2020},
                   {"ЦИТИРАНИЯ", 7},
                   {"РЕЗЮМЕ", abstract}},
                  true);
}

// An unserved name becomes a fixed text, so a comparison fails with a readable value instead of
// looking at an unset one. A HostError is not caught here and reaches the calling test.
Value run(const QString& name, const std::vector<Value>& args)
{
    Value out;
    if (!Script::Bridge::call(name, args, &out))
        return Value(QStringLiteral("не е обслужено"));
    return out;
}

} // namespace

void TestBridge::similarity_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("equal texts") << "азотни торове" << "азотни торове" << 1.0;
    QTest::newRow("punctuation and case do not count") << "Hello, World!" << "hello world" << 1.0;
    QTest::newRow("an empty text") << "" << "нещо" << 0.0;
    // Two identical texts still score 0 when nothing is left after punctuation is ignored; having
    // no words outranks being equal.
    QTest::newRow("no letters or digits") << "!!! ..." << "!!! ..." << 0.0;
    QTest::newRow("nothing shared") << "абв" << "xyz" << 0.0;
}

void TestBridge::similarity()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, expected);
    // The C++ function and the script call must agree. QCOMPARE compares doubles relatively, so an
    // expected 0.0 is met by an exact zero alone.
    QCOMPARE(Script::Bridge::similarity(a, b), expected);
    QCOMPARE(run("СХОДСТВО", {a, b}).number(), expected);
}

void TestBridge::brief_data()
{
    QTest::addColumn<Value>("limit");
    QTest::addColumn<int>("abstractLength");
    QTest::addColumn<int>("kept");
    const QString head = QStringLiteral("[W1] Почви (2020, 7 цитата)");
    // A nothing value here means that brief passes no limit argument at all, which is how the
    // default is reached.
    QTest::newRow("default 600") << Value() << 1000 << 600;
    QTest::newRow("shorter than the limit") << Value() << 300 << 300;
    QTest::newRow("zero") << Value(0) << 1000 << 0;
    // A limit below zero acts as zero: no letters are kept, but the label and the ellipsis still
    // appear because 0 is less than 1000.
    QTest::newRow("negative") << Value(-5) << 1000 << 0;
    // The text is read with a decimal comma as 12.9 and cut down to 12, not rounded to 13.
    QTest::newRow("text number") << Value(QStringLiteral("12,9")) << 1000 << 12;
    // The abstract is 5 characters longer than the cap of 100000, so without the cap all 100005
    // would be kept and the ellipsis would be absent.
    QTest::newRow("above the cap") << Value(1000000) << 100005 << 100000;
    QTest::newRow("no abstract") << Value() << 0 << 0;
}

void TestBridge::brief()
{
    QFETCH(Value, limit);
    QFETCH(int, abstractLength);
    QFETCH(int, kept);
    // This letter is one QChar but two bytes in UTF-8, so a limit counted in bytes would keep half
    // the expected text.
    const QString abstract(abstractLength, u'ж');
    std::vector<Value> args{work(abstract)};
    if (!limit.isNothing())
        args.push_back(limit);
    const QString head = QStringLiteral("[W1] Почви (2020, 7 цитата)");
    QString expected = head;
    if (abstractLength > 0)
        expected += QStringLiteral("\n  Резюме: ") + abstract.left(kept) + (kept < abstractLength ? QStringLiteral("…") : QString());
    QCOMPARE(run("КРАТКО", args).text(), expected);
}

void TestBridge::closestRanksByLikeness()
{
    const Value texts = list({QStringLiteral("торене с азот"), QStringLiteral("поливане на доматите"),
                              QStringLiteral("азотно торене на пшеница")});
    // Asking for 10 out of 3 texts is no error and gives back all three, ranked.
    const Value all = run("НАЙ_БЛИЗКИ", {QStringLiteral("поливане на доматите"), texts, 10});
    QVERIFY(all.isList());
    QCOMPARE(all.list()->items.size(), size_t(3));
    const Value first = all.list()->items.front();
    QCOMPARE(Script::ValueOps::toText(first), QStringLiteral("{текст: поливане на доматите; сходство: 1}"));
    // Starts above 1, the score of equal texts, so the first item passes and each later one is
    // held to its predecessor.
    double previous = 2;
    for (const Value& item : all.list()->items) {
        const double score = item.record()->find(QStringLiteral("сходство"))->number();
        QVERIFY(score <= previous);
        previous = score;
    }
    QVERIFY(run("НАЙ_БЛИЗКИ", {QStringLiteral("х"), texts, 0}).list()->items.empty());

    // Rows in, writable records out, with сходство in its existing place.
    const Value rows = list({record({{"идея", QStringLiteral("азотно торене")}, {"сходство", 0}}, true),
                             record({{"идея", QStringLiteral("поливане")}, {"сходство", 0}}, true)},
                            {"идея", "сходство"}, true);
    // The fourth argument names the field to compare. The first row matches it exactly, so its old
    // сходство of 0 must be replaced by 1 while the keys stay in order.
    const Value best = run("НАЙ_БЛИЗКИ", {QStringLiteral("азотно торене"), rows, 1, QStringLiteral("идея")});
    QCOMPARE(best.list()->items.size(), size_t(1));
    const Script::RecordData& top = *best.list()->items.front().record();
    QVERIFY(!top.isRow);
    QCOMPARE(top.keys, QStringList({"идея", "сходство"}));
    QCOMPARE(top.find(QStringLiteral("сходство"))->number(), 1.0);
    // A table goes in but a plain list comes out, in line with its records no longer being rows.
    QVERIFY(!best.list()->isTable);
}

void TestBridge::distinctDropsNearDuplicates()
{
    const Value texts = list({QStringLiteral("Азотно торене"), QStringLiteral("азотно торене!"),
                              QStringLiteral("азотно торене на пшеница"), QStringLiteral("поливане")});
    // At threshold 1 just the second text goes, as it differs from the first in case and
    // punctuation alone. The earlier spelling is the one that stays.
    QCOMPARE(Script::ValueOps::toText(run("БЕЗ_СХОДНИ", {texts, 1})),
             QStringLiteral("[Азотно торене; азотно торене на пшеница; поливане]"));
    // The threshold may be a text with a decimal comma. At 0.3 the longer text about пшеница also
    // counts as a duplicate of the first, while поливане stays.
    QCOMPARE(Script::ValueOps::toText(run("БЕЗ_СХОДНИ", {texts, QStringLiteral("0,3")})),
             QStringLiteral("[Азотно торене; поливане]"));
    QVERIFY(run("БЕЗ_СХОДНИ", {list({}), 0.5}).list()->items.empty());

    const Value table = list({record({{"ЗАГЛАВИЕ", QStringLiteral("а б в")}}, true),
                              record({{"ЗАГЛАВИЕ", QStringLiteral("а б в")}}, true)},
                             {"ЗАГЛАВИЕ"}, true);
    // Unlike НАЙ_БЛИЗКИ, this function keeps the table flag and the columns of its input.
    const Value kept = run("БЕЗ_СХОДНИ", {table, 0.9, QStringLiteral("ЗАГЛАВИЕ")});
    QVERIFY(kept.list()->isTable);
    QCOMPARE(kept.list()->columns, QStringList({"ЗАГЛАВИЕ"}));
    QCOMPARE(kept.list()->items.size(), size_t(1));
}

void TestBridge::errors_data()
{
    namespace M = Script::BridgeMessages;
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::vector<Value>>("args");
    QTest::addColumn<QString>("message");
    const Value rows = list({record({{"ЗАГЛАВИЕ", QStringLiteral("а")}, {"ИД", QStringLiteral("W1")}}, true)});
    QTest::newRow("КРАТКО count") << "КРАТКО" << std::vector<Value>{} << M::briefUsage;
    QTest::newRow("КРАТКО of a text") << "КРАТКО" << std::vector<Value>{QStringLiteral("т")} << M::briefWork;
    QTest::newRow("КРАТКО limit") << "КРАТКО" << std::vector<Value>{work("а"), QStringLiteral("много")}
                                  << M::isNumber.arg("КРАТКО", M::charsName);
    QTest::newRow("СХОДСТВО count") << "СХОДСТВО" << std::vector<Value>{QStringLiteral("а")} << M::similarityUsage;
    QTest::newRow("НАЙ_БЛИЗКИ count") << "НАЙ_БЛИЗКИ" << std::vector<Value>{QStringLiteral("а"), rows}
                                      << M::closestUsage;
    QTest::newRow("НАЙ_БЛИЗКИ list") << "НАЙ_БЛИЗКИ" << std::vector<Value>{QStringLiteral("а"), QStringLiteral("б"), 1}
                                     << M::wantsList.arg("НАЙ_БЛИЗКИ");
    QTest::newRow("НАЙ_БЛИЗКИ records without field") << "НАЙ_БЛИЗКИ" << std::vector<Value>{QStringLiteral("а"), rows, 1}
                                                      << M::recordsNeedField.arg("НАЙ_БЛИЗКИ");
    // The message also lists the fields that the record does have.
    QTest::newRow("НАЙ_БЛИЗКИ missing field")
        << "НАЙ_БЛИЗКИ" << std::vector<Value>{QStringLiteral("а"), rows, 1, QStringLiteral("идея")}
        << M::recordLacksField.arg("НАЙ_БЛИЗКИ", "идея", "ЗАГЛАВИЕ, ИД");
    // This call gives no field name either, so the message shows that the count is checked before
    // the records are.
    QTest::newRow("НАЙ_БЛИЗКИ n") << "НАЙ_БЛИЗКИ" << std::vector<Value>{QStringLiteral("а"), rows, QStringLiteral("x")}
                                  << M::isNumber.arg("НАЙ_БЛИЗКИ", M::countName);
    // Zero lies outside the accepted thresholds while 1 is inside, as distinctDropsNearDuplicates
    // uses it.
    QTest::newRow("БЕЗ_СХОДНИ zero") << "БЕЗ_СХОДНИ" << std::vector<Value>{rows, 0} << M::threshold.arg("0");
    QTest::newRow("БЕЗ_СХОДНИ above one") << "БЕЗ_СХОДНИ" << std::vector<Value>{rows, 1.5} << M::threshold.arg("1,5");
    QTest::newRow("БЕЗ_СХОДНИ count") << "БЕЗ_СХОДНИ" << std::vector<Value>{rows} << M::distinctUsage;
}

void TestBridge::errors()
{
    QFETCH(QString, name);
    QFETCH(std::vector<Value>, args);
    QFETCH(QString, message);
    Value out(QStringLiteral("нетронато"));
    try {
        Script::Bridge::call(name, args, &out);
        QFAIL("no error");
    } catch (const Script::HostError& error) {
        QCOMPARE(error.message, message);
        QVERIFY(!error.limit);
    }
    // The preset text shows that a call which throws leaves its result argument alone.
    QCOMPARE(out.text(), QStringLiteral("нетронато"));
}

void TestBridge::otherNamesAreNotServed()
{
    Value out(QStringLiteral("нетронато"));
    // The name differs from КРАТКО in its last letter only, so matching by prefix would be
    // noticed.
    QVERIFY(!Script::Bridge::call(QStringLiteral("КРАТКИ"), {}, &out));
    QCOMPARE(out.text(), QStringLiteral("нетронато"));
}

QTEST_GUILESS_MAIN(TestBridge)
#include "tst_bridge.moc"
