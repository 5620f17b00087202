/*
 * Checks how a reply shape, written as a script value, becomes a JSON Schema and how a model's
 * JSON reply is read back by the same shape. Bridge::ReplySchema does both: building it refuses
 * bad shapes with a HostError, schema() gives the object to send, and read() turns a reply into a
 * value or throws. Member names pass through Bridge::latinName on the way out and return as the
 * Bulgarian names of the shape. The last tests fix the words for effort and model and the
 * transliteration itself.
 */
#include "RuntimeValues.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/runtime/ReplySchema.h"

#include <QJsonDocument>
#include <QTest>

using Script::Value;
namespace Bridge = Script::Bridge;

// Lets shapes stand in a test column, which needs a type known to the meta type system.
Q_DECLARE_METATYPE(Script::Value)

// The reply shapes of ПОПИТАЙ: their JSON Schemas, how replies are read back,
// and the words of its settings.
class TestReplyShapes : public QObject
{
    Q_OBJECT

private slots:
    void schemas_data();
    void schemas();
    void shapeErrors_data();
    void shapeErrors();
    void replies_data();
    void replies();
    void words();
    void latinNames_data();
    void latinNames();
};

namespace {

using RuntimeValues::list;
using RuntimeValues::record;

// The script form of a choice: a record whose single field ЕДНО_ОТ lists the options. An empty
// list gives a choice with no options, which one of the shape errors uses.
Value oneOf(const QStringList& choices)
{
    std::vector<Value> items;
    for (const QString& c : choices)
        items.emplace_back(c);
    return record({{"ЕДНО_ОТ", list(items)}});
}

// QJsonObject keeps its keys sorted, so the expected schemas list members alphabetically whatever
// the order in the shape. Arrays such as "required" keep the order of the shape.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString errorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Script::HostError& error) {
        return error.message;
    }
    // A text that no real message equals, so work that fails to throw shows up as a mismatch.
    return QStringLiteral("(no error)");
}

} // namespace

void TestReplyShapes::schemas_data()
{
    QTest::addColumn<Value>("shape");
    QTest::addColumn<QByteArray>("schema");

    // A shape that is no record still needs an object at the top, so it becomes its one member,
    // "отговор", sent as "otgovor".
    QTest::newRow("a text is wrapped")
        << Value(QStringLiteral("текст"))
        << QByteArray(R"({"additionalProperties":false,"properties":{"otgovor":{"description":"отговор","type":"string"}},"required":["otgovor"],"type":"object"})");
    // The part before the colon is the kind and the rest a note: "число: от 0 до 1" gives type
    // number, and the note follows the field's name in the description.
    QTest::newRow("worked example")
        << record({{"оценка", QStringLiteral("число: от 0 до 1")}, {"защо", QStringLiteral("текст: 1-2 изречения")}})
        << QByteArray(R"({"additionalProperties":false,"properties":{"otsenka":{"description":"оценка: от 0 до 1","type":"number"},"zashto":{"description":"защо: 1-2 изречения","type":"string"}},"required":["otsenka","zashto"],"type":"object"})");
    // "Цяло" with a capital is still the kind for integers. In the result "chisla" sorts before
    // "izbor" among the properties, while "required" keeps izbor first.
    QTest::newRow("one of, list and integer")
        << record({{"избор", oneOf({"да", "не"})}, {"числа", list({QStringLiteral("Цяло")})}})
        << QByteArray(R"({"additionalProperties":false,"properties":{"chisla":{"description":"числа","items":{"type":"integer"},"type":"array"},"izbor":{"description":"избор","enum":["да","не"],"type":"string"}},"required":["izbor","chisla"],"type":"object"})");
    // Both names become "otsenka" because case is dropped, so the second gets the suffix 2;
    // "required" and the descriptions keep the two apart.
    QTest::newRow("names that transliterate alike")
        << record({{"оценка", QStringLiteral("логическа")}, {"Оценка", QStringLiteral("текст")}})
        << QByteArray(R"({"additionalProperties":false,"properties":{"otsenka":{"description":"оценка","type":"boolean"},"otsenka2":{"description":"Оценка","type":"string"}},"required":["otsenka","otsenka2"],"type":"object"})");
    // Here the description is the marker, a blank and the note, without the field's name.
    QTest::newRow("code carries its marker and note")
        << record({{"к", QStringLiteral("код: само функцията")}})
        << QByteArray(R"({"additionalProperties":false,"properties":{"k":{"description":")")
               + Bridge::codeMarker().toUtf8() + R"( само функцията","type":"string"}},"required":["k"],"type":"object"})";
}

void TestReplyShapes::schemas()
{
    QFETCH(Value, shape);
    QFETCH(QByteArray, schema);
    QCOMPARE(compact(Bridge::ReplySchema(shape).schema()), schema);
}

void TestReplyShapes::shapeErrors_data()
{
    QTest::addColumn<Value>("shape");
    QTest::addColumn<QString>("message");
    QTest::newRow("two-element list") << list({QStringLiteral("текст"), QStringLiteral("число")})
                                      << "„отговор“ в схемата: списъкът в схема има един елемент - вида на елементите: [„текст“]";
    QTest::newRow("empty list") << list({})
                                << "„отговор“ в схемата: списъкът в схема има един елемент - вида на елементите: [„текст“]";
    // The message has no field path, since the fault is in the outermost record itself.
    QTest::newRow("empty record") << record({}) << "схемата: записът в схема има поне едно поле";
    QTest::newRow("a number") << Value(5)
                              << "„отговор“ в схемата: очаква се вид („текст“), списък ([вид]), запис или ЕДНО_ОТ, а е число";
    // The path joins nested names with a dot, and the message quotes the whole text, note
    // included.
    QTest::newRow("unknown kind") << record({{"а", record({{"б", QStringLiteral("дума: х")}})}})
                                  << "„а.б“ в схемата: видът е „текст“, „код“, „програма“, „число“, „цяло“ или „логическа“, а е „дума: х“";
    QTest::newRow("one of nothing") << record({{"а", oneOf({})}}) << "„а“ в схемата: ЕДНО_ОТ иска поне един избор";
}

void TestReplyShapes::shapeErrors()
{
    QFETCH(Value, shape);
    QFETCH(QString, message);
    // The constructor alone must throw; neither schema() nor read() is called.
    QCOMPARE(errorOf([&] { Bridge::ReplySchema schema(shape); }), message);
}

void TestReplyShapes::replies_data()
{
    QTest::addColumn<Value>("shape");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("read");

    const Value example = record({{"оценка", QStringLiteral("число: от 0 до 1")}, {"защо", QStringLiteral("текст")}});
    QTest::newRow("worked example") << example << QByteArray(R"({"otsenka":0.7,"zashto":"ясно"})")
                                    << "{оценка: 0,7; защо: ясно}";
    // Besides the Latin keys, read() takes the names of the shape. It also converts: the text
    // "0,25" with a decimal comma becomes a number, and the number 3 becomes a text.
    QTest::newRow("Bulgarian keys are read too") << example << QByteArray(R"({"оценка":"0,25","защо":3})")
                                                 << "{оценка: 0,25; защо: 3}";
    QTest::newRow("missing member") << example << QByteArray(R"({"otsenka":0.7})")
                                    << "грешка: отговорът на модела не е по схемата: липсва „защо“";
    QTest::newRow("number from a text that is none") << example << QByteArray(R"({"otsenka":"много","zashto":""})")
                                                     << "грешка: отговорът на модела не е по схемата: „оценка“ трябва да е число";
    // 3.6 goes to 4 and -2.5 to -3, away from zero and not up to -2.
    QTest::newRow("integers round half away") << Value(list({QStringLiteral("цяло")}))
                                              << QByteArray(R"({"otgovor":[3.6,-2.5]})") << "[4; -3]";
    // Positions in the path count from 1, so the bad element is [2]; a text "да" does not pass for
    // a logical value.
    QTest::newRow("list element path") << Value(list({QStringLiteral("логическа")}))
                                       << QByteArray(R"({"otgovor":[true,"да"]})")
                                       << "грешка: отговорът на модела не е по схемата: „отговор[2]“ трябва да е логическа стойност";
    // The options bind only through the schema: read() accepts a text outside them.
    QTest::newRow("one of takes any text") << oneOf({"да", "не"}) << QByteArray(R"({"otgovor":"може би"})") << "може би";
    // The fence lines go and \r\n becomes \n, leaving only the code.
    QTest::newRow("code is cleaned") << Value(QStringLiteral("код"))
                                     << QByteArray(R"({"otgovor":"```\r\nФУНКЦИЯ ф()\r\nКРАЙ\r\n```"})")
                                     << "ФУНКЦИЯ ф()\nКРАЙ";
    // The reply has the members in reverse, yet the record follows the order of the shape, and
    // "второ " loses its trailing blank.
    QTest::newRow("alike names read back") << record({{"оценка", QStringLiteral("текст")}, {"Оценка", QStringLiteral("текст")}})
                                           << QByteArray(R"({"otsenka2":"второ","otsenka":"първо"})")
                                           << "{оценка: първо; Оценка: второ}";
    QTest::newRow("not an object where a record is") << record({{"а", record({{"б", QStringLiteral("текст")}})}})
                                                     << QByteArray(R"({"a":[1]})")
                                                     << "грешка: отговорът на модела не е по схемата: „а“ трябва да е запис";
}

void TestReplyShapes::replies()
{
    QFETCH(Value, shape);
    QFETCH(QByteArray, reply);
    QFETCH(QString, read);
    // Built outside the try, so a faulty shape is not mistaken for an expected reading error.
    const Bridge::ReplySchema schema(shape);
    QString got;
    try {
        got = Script::ValueOps::toText(schema.read(QJsonDocument::fromJson(reply).object()));
    } catch (const Script::HostError& error) {
        got = QStringLiteral("грешка: ") + error.message;
    }
    QCOMPARE(got, read);
}

void TestReplyShapes::words()
{
    // Fixes the length of the marker texts in UTF-16 units, so a rewording that changes the length
    // fails here.
    QCOMPARE(Bridge::codeMarker().size(), 102);
    QCOMPARE(Bridge::programMarker().size(), 105);
    // Case and outer blanks do not matter, and an empty setting means medium. The error below
    // still quotes the word with its blanks, as it was given.
    QCOMPARE(Bridge::effort(QStringLiteral(" Високо ")), QStringLiteral("high"));
    QCOMPARE(Bridge::effort(QString()), QStringLiteral("medium"));
    QCOMPARE(Bridge::effort(QStringLiteral("ниско")), QStringLiteral("low"));
    QCOMPARE(errorOf([] { Bridge::effort(QStringLiteral(" много ")); }),
             QStringLiteral("усилието е „ниско“, „средно“ или „високо“, а е „ много “"));
    QCOMPARE(Bridge::fastModel(QStringLiteral("БЪРЗ")), true);
    QCOMPARE(Bridge::fastModel(QStringLiteral("силен")), false);
    QCOMPARE(errorOf([] { Bridge::fastModel(QStringLiteral("умен")); }),
             QStringLiteral("моделът е „силен“ или „бърз“, а е „умен“"));
}

void TestReplyShapes::latinNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("latin");
    // One letter may give several: щ becomes sht and ю yu, while ъ becomes a and ь becomes y.
    QTest::newRow("every letter") << "абвгдежзийклмнопрстуфхцчшщъьюя" << "abvgdezhziyklmnoprstufhtschshshtayyuya";
    QTest::newRow("outside the table") << "№" << "_";
    // A name may not begin with a digit, so f_ goes in front; an underscore at the start, as in
    // the row above, needs no prefix.
    QTest::newRow("leading digit") << "2ри" << "f_2ri";
    QTest::newRow("case, blanks and Latin") << "Обща Score" << "obshta_score";
    QTest::newRow("ы and э") << "ыэ" << "__";
    // 70 letters give 210 characters, of which the first 60 stay: exactly 20 times "sht".
    QTest::newRow("cut at 60") << QString(70, u'щ') << QString(20, u'x').replace(u'x', QStringLiteral("sht"));
    QTest::newRow("empty") << "" << "f_";
}

void TestReplyShapes::latinNames()
{
    QFETCH(QString, name);
    QFETCH(QString, latin);
    QCOMPARE(Bridge::latinName(name), latin);
}

QTEST_GUILESS_MAIN(TestReplyShapes)
#include "tst_replyshapes.moc"
