/*
 * Runs Journal::decode on JSON bytes and judges the outcome in three tables. The first starts from
 * values, writes them out and expects them back; the second holds hand-written text, with
 * QJsonDocument plus Journal::fromJson deciding what is right; the third holds input that decode
 * must refuse while leaving its output alone. The first two compare through form(), so both sides
 * are written as journal JSON again and matched as bytes.
 */
#include "RuntimeValues.h"
#include "script/runtime/Journal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cmath>
#include <limits>

using Script::Journal;
using Script::Value;

// Needed for Value to serve as a column type in the data tables, which hold their cells by meta
// type.
Q_DECLARE_METATYPE(Script::Value)

// Results read straight from their JSON text must be the values that the
// document route gives for the same text.
class TestJournalDecode : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheDocumentRoute_data();
    void sameAsTheDocumentRoute();
    void foreignText_data();
    void foreignText();
    void notOneValue_data();
    void notOneValue();
};

namespace {

using RuntimeValues::list;
using RuntimeValues::record;

// Values compare by their journal form, which keeps every type and flag.
QByteArray form(const Value& value)
{
    // The array is there because a QJsonDocument holds only an array or an object at the top,
    // while a value may be written as a bare number or string.
    return QJsonDocument(QJsonArray{Journal::toJson(value)}).toJson(QJsonDocument::Compact);
}

// Writes the value inside an array for the same reason as form(), then drops the first and last
// byte, the two brackets: [5] becomes 5.
QByteArray written(const Value& value)
{
    return QJsonDocument(QJsonArray{Journal::toJson(value)}).toJson(QJsonDocument::Compact).chopped(1).mid(1);
}

} // namespace

void TestJournalDecode::sameAsTheDocumentRoute_data()
{
    QTest::addColumn<Value>("value");
    QTest::newRow("nothing") << Value();
    QTest::newRow("yes and no") << list({Value(true), Value(false)});
    QTest::newRow("numbers") << list({Value(0.0), Value(-2.5), Value(1e300), Value(123456789012.0), Value(0.1)});
    // JSON has no number for infinity or NaN, so these survive only if the journal marks them in
    // its own way. Comparing forms also gets round NaN being unequal to itself.
    QTest::newRow("special numbers")
        << list({Value(std::numeric_limits<double>::infinity()), Value(-std::numeric_limits<double>::infinity()),
                 Value(std::nan(""))});
    QTest::newRow("plain text") << Value(QStringLiteral("Почви и азот"));
    QTest::newRow("escaped text") << Value(QStringLiteral("кавички \" наклонена \\ ред\nтаб\t\u0001 край"));
    // These characters take two UTF-16 units and four UTF-8 bytes, so a reader that counts one
    // unit per character breaks them.
    QTest::newRow("beyond the basic plane") << Value(QStringLiteral("формула 𝛼 и 😀"));
    QTest::newRow("date and word") << list({Value(QDate(2026, 2, 3)), Value(Script::KeywordValue{QStringLiteral("НАДОЛУ")})});
    QTest::newRow("empty list and record") << list({list({}), record({})});
    QTest::newRow("record row in a table")
        << list({record({{"ИД", QStringLiteral("W1")}, {"ГОДИНА", Value()}, {"АВТОРИ", list({QStringLiteral("А")})}},
                        true)},
                {"ИД", "ГОДИНА", "АВТОРИ"}, true);
    QTest::newRow("table without columns") << list({Value(1.0)}, {}, true);
    QTest::newRow("nested records")
        << record({{"общо", 42.0}, {"трудове", list({record({{"а", record({{"б", list({Value(), 1.0})}})}})})}});
}

void TestJournalDecode::sameAsTheDocumentRoute()
{
    QFETCH(Value, value);
    const QByteArray json = written(value);
    Value decoded;
    QVERIFY2(Journal::decode(json, &decoded), json.constData());
    const Value viaDocument =
        Journal::fromJson(QJsonDocument::fromJson("[" + json + "]").array().at(0));
    // Agreement with the document route alone would miss a loss that both routes share; the
    // comparison with the original value catches it.
    QCOMPARE(form(decoded), form(viaDocument));
    QCOMPARE(form(decoded), form(value));
}

void TestJournalDecode::foreignText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("blanks and other key order") << QByteArray(R"( { "$ro" : true , "$r" : [ [ "а" , 1 ] ] } )");
    QTest::newRow("unknown mark is an empty record") << QByteArray(R"({"x":[1,{"y":2}]})");
    QTest::newRow("date before word") << QByteArray(R"({"$w":"НАГОРЕ","$d":"2025-01-02"})");
    QTest::newRow("mark of another type") << QByteArray(R"({"$d":5})");
    QTest::newRow("escaped key and slash") << QByteArray(R"({"$r":[["\u0430\/б","\ud83d\ude00"]]})");
    QTest::newRow("exponent") << QByteArray(R"([1E3,-0.5e-2])");
}

void TestJournalDecode::foreignText()
{
    QFETCH(QByteArray, json);
    Value decoded;
    QVERIFY(Journal::decode(json, &decoded));
    const Value viaDocument = Journal::fromJson(QJsonDocument::fromJson("[" + json + "]").array().at(0));
    QCOMPARE(form(decoded), form(viaDocument));
}

void TestJournalDecode::notOneValue_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("open string") << QByteArray(R"("без край)");
    QTest::newRow("open list") << QByteArray("[1,2");
    QTest::newRow("two values") << QByteArray("1 2");
    // The brackets balance, so only the depth of 2000 can be the reason to refuse this row.
    QTest::newRow("nested deeper than any result") << QByteArray(2000, '[') + QByteArray(2000, ']');
    QTest::newRow("bare word") << QByteArray("да");
    // Valid JSON, but the entry under "$r" has a name and no value.
    QTest::newRow("field not a pair") << QByteArray(R"({"$r":[["а"]]})");
}

void TestJournalDecode::notOneValue()
{
    QFETCH(QByteArray, json);
    // A marker text, to show that a failed decode does not touch its output.
    Value decoded(QStringLiteral("непокътнато"));
    QVERIFY(!Journal::decode(json, &decoded));
    QCOMPARE(decoded.text(), QStringLiteral("непокътнато"));
}

QTEST_GUILESS_MAIN(TestJournalDecode)
#include "tst_journaldecode.moc"
