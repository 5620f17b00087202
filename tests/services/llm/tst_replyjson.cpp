/*
 * Pins down how JSON is recovered from model text, in two table-driven tests. One checks the text
 * repair alone, which fixes line breaks, control characters and backslashes inside strings and
 * leaves the rest as it is. The other checks the whole path from surrounding prose to a parsed
 * object, or to a failure with an error text.
 */
#include "services/llm/ReplyJson.h"

#include <QJsonDocument>
#include <QTest>

class ReplyJsonTest : public QObject
{
    Q_OBJECT

private slots:
    void repairStrings_data();
    void repairStrings();
    void parseObject_data();
    void parseObject();
};

void ReplyJsonTest::repairStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("valid text unchanged") << R"({"a":"b\"c\\d\/e\u00e9","n":[1,2]})"
                                          << R"({"a":"b\"c\\d\/e\u00e9","n":[1,2]})";
    QTest::newRow("raw breaks inside strings")
        << "{\"a\":\"x\ny\r\tz\"}" << R"({"a":"x\ny\r\tz"})";
    QTest::newRow("raw breaks outside strings kept") << "{\n\t\"a\":1\n}" << "{\n\t\"a\":1\n}";
    QTest::newRow("other control characters become spaces")
        << QString("{\"a\":\"x") + QChar(0x01) + QChar(0x1f) + "y\"}" << R"({"a":"x  y"})";
    // JSON has no \a escape, so that backslash is doubled. \f is a legal escape, so \frac stays
    // and will parse as a form feed followed by "rac".
    QTest::newRow("tex: alpha escaped, frac kept as escape")
        << R"({"f":"\alpha+\frac{1}{2}"})" << R"({"f":"\\alpha+\frac{1}{2}"})";
    // \b, \n, \r and \t are legal too, so these commands cannot be told apart from real escapes
    // and pass unchanged.
    QTest::newRow("tex: beta nabla rho theta") << R"({"f":"\beta\nabla\rho\theta"})"
                                               << R"({"f":"\beta\nabla\rho\theta"})";
    QTest::newRow("unicode escape needs four hex digits")
        << R"({"a":"\u12G4 \uABCD"})" << R"({"a":"\\u12G4 \uABCD"})";
    QTest::newRow("short unicode escape at the end") << R"({"a":"\u12)" << R"({"a":"\\u12)";
    // The lone backslash is doubled, but the open string and object are not closed.
    QTest::newRow("backslash at the very end") << "{\"a\":\"x\\" << "{\"a\":\"x\\\\";
    // The quote before hi closes the string, so the break after it counts as layout and is kept.
    QTest::newRow("unescaped quote ends the string")
        << "{\"a\":\"say \"hi\n\"}" << "{\"a\":\"say \"hi\n\"}"; // the break is outside
    QTest::newRow("cyrillic kept") << "{\"a\":\"ред\nдва\"}" << R"({"a":"ред\nдва"})";
}

void ReplyJsonTest::repairStrings()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ReplyJson::repairStrings(text), expected);
}

void ReplyJsonTest::parseObject_data()
{
    QTest::addColumn<QString>("text");
    // Empty can stand for failure because even an object without members prints as {}.
    QTest::addColumn<QString>("expected"); // compact JSON; empty when no object

    QTest::newRow("object") << R"( {"a":1} )" << R"({"a":1})";
    QTest::newRow("braces inside prose") << "Ето: {\"a\":{\"b\":2}} Край." << R"({"a":{"b":2}})";
    // The parsed value keeps the backslash; compact output then writes it doubled.
    QTest::newRow("tex needs the repair")
        << R"({"f":"$\alpha$"})" << R"({"f":"$\\alpha$"})";
    QTest::newRow("valid escapes parse directly") << R"({"f":"$\\alpha$ \u0041"})"
                                                  << R"({"f":"$\\alpha$ A"})";
    QTest::newRow("escape outside strings is not judged") << R"({"a":"x"})" << R"({"a":"x"})";
    QTest::newRow("scalar") << "42" << "";
    QTest::newRow("string") << R"("{}")" << "{}"; // the braces inside are an object
    QTest::newRow("closing before opening") << "} text {" << "";
    QTest::newRow("no braces") << "нищо" << "";
    // Two objects side by side are refused; the first is not picked.
    QTest::newRow("two objects") << R"({"a":1}{"b":2})" << "";
    // Repair works on string contents, so a trailing comma still fails.
    QTest::newRow("unmendable") << R"({"a": 1,})" << "";
}

void ReplyJsonTest::parseObject()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const ReplyJson::Outcome outcome = ReplyJson::parseObject(text);
    // A failure must also carry an error text, which the else branch checks.
    QCOMPARE(outcome.ok, !expected.isEmpty());
    if (outcome.ok)
        QCOMPARE(QString::fromUtf8(QJsonDocument(outcome.object).toJson(QJsonDocument::Compact)),
                 expected);
    else
        QVERIFY(!outcome.error.isEmpty());
}

QTEST_GUILESS_MAIN(ReplyJsonTest)
#include "tst_replyjson.moc"
