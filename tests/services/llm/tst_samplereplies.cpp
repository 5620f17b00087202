/*
 * Tests the sample mode, in which the client makes up replies from the schema and the prompt
 * without sending a request. Plain values follow from the schema and an index, while code and
 * program fields draw from counters that rotate through good and faulty variants. Those counters
 * are shared by the whole process, so they are reset before each test and the order of draws
 * within a test matters. The later tests run the same samples through a client and check the mark
 * that ties texts to their question.
 */
#include "LlmTestKit.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>

namespace {

// An empty description leaves the key out, so the field is sampled as ordinary text; a description
// with the right opening words makes it a code or program field.
QJsonObject stringSchema(const QString& description = {})
{
    QJsonObject schema{{"type", "string"}};
    if (!description.isEmpty())
        schema.insert("description", description);
    return schema;
}

// Holds two functions with prose around them, so a test can tell the last one from the first and
// see that the text after it is cut off.
const QString twoFunctions = QStringLiteral(
    "Подобри функцията.\n"
    "ФУНКЦИЯ стара(x)\n"
    "  ВЪРНИ x\n"
    "КРАЙ\n"
    "\n"
    "ФУНКЦИЯ оцени(кандидат)\n"
    "  АКО кандидат.тегло > 2\n"
    "    ВЪРНИ кандидат.цена\n"
    "  КРАЙ\n"
    "  ВЪРНИ 0\n"
    "КРАЙ\n"
    "Върни само кода.");

// Must match the tail of twoFunctions character for character. Its indented КРАЙ closes the inner
// condition and must not be taken for the end of the function.
const QString secondFunction = QStringLiteral(
    "ФУНКЦИЯ оцени(кандидат)\n"
    "  АКО кандидат.тегло > 2\n"
    "    ВЪРНИ кандидат.цена\n"
    "  КРАЙ\n"
    "  ВЪРНИ 0\n"
    "КРАЙ");

// Builds the expected program for one draw. The two variants differ in the loop line alone:
// foreignLoop puts a Python-style header where the language's own loop would stand.
QString program(int trials, bool foreignLoop)
{
    return QStringLiteral("опити = %1\n"
                          "сума = 0\n"
                          "%2\n"
                          "  сума = сума + 10 + 4 * СЛУЧАЙНО()\n"
                          "КРАЙ\n"
                          "ЛОГ „средно {ЗАКРЪГЛИ(сума / опити; 2)} от {опити} опита“\n"
                          "резултат = {опити: опити; средно: ЗАКРЪГЛИ(сума / опити; 3); "
                          "показател: ЗАКРЪГЛИ(сума / опити; 3)}")
        .arg(trials)
        .arg(foreignLoop ? QStringLiteral("for опит in range(опити):")
                         : QStringLiteral("ЗА опит ОТ 1 ДО опити"));
}

} // namespace

class SampleRepliesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each data row as well as each plain test, so a row that samples
    // code or a program sees the first draw.
    void init() { LlmClient::resetFakeCounters(); }
    void valueFollowsSchema_data();
    void valueFollowsSchema();
    void codeIsLastFunctionOfPrompt_data();
    void codeIsLastFunctionOfPrompt();
    void codeSamplesRotateFaults();
    void programSamplesRotate();
    void drawsFromManyThreadsAreDistinct();
    void sampleModeFillsCodeFieldsFromPrompt();
    void sampleTextsDifferByQuestion();
};

void SampleRepliesTest::valueFollowsSchema_data()
{
    QTest::addColumn<QJsonObject>("schema");
    QTest::addColumn<int>("index");
    QTest::addColumn<QJsonValue>("expected");

    const QJsonObject mixed{
        {"type", "object"},
        {"properties",
         QJsonObject{{"text", stringSchema()},
                     {"score", QJsonObject{{"type", "number"}}},
                     {"count", QJsonObject{{"type", "integer"}}},
                     {"ok", QJsonObject{{"type", "boolean"}}},
                     {"verdict", QJsonObject{{"type", "string"},
                                             {"enum", QJsonArray{"приета", "отхвърлена"}}}}}},
        {"required", QJsonArray{"text"}},
        {"additionalProperties", false}};
    // Index 0 gives text 1, score 0.9, count 1 and the first choice. Members not listed under
    // required are filled too.
    QTest::newRow("object of every kind")
        << mixed << 0
        << QJsonValue(QJsonObject{{"text", "Примерен текст 1"}, {"score", 0.9}, {"count", 1},
                                  {"ok", true}, {"verdict", "приета"}});
    // One step of the index adds 1 to the text and count, takes 0.2 off the score and moves to the
    // next choice; the boolean stays true.
    QTest::newRow("index passes into object members")
        << mixed << 1
        << QJsonValue(QJsonObject{{"text", "Примерен текст 2"}, {"score", 0.7}, {"count", 2},
                                  {"ok", true}, {"verdict", "отхвърлена"}});
    // Arrays get three items even though maxItems asks for one, and the item's position serves as
    // its index.
    QTest::newRow("array of strings")
        << QJsonObject{{"type", "array"}, {"items", stringSchema()}, {"maxItems", 1}} << 0
        << QJsonValue(QJsonArray{"Примерен текст 1", "Примерен текст 2", "Примерен текст 3"});
    // Three items over two choices wrap around: a, b, a.
    QTest::newRow("array of enum objects")
        << QJsonObject{{"type", "array"},
                       {"items", QJsonObject{{"type", "object"},
                                             {"properties",
                                              QJsonObject{{"v", QJsonObject{{"enum",
                                                                             QJsonArray{"a", "b"}}}}}}}}}
        << 0 << QJsonValue(QJsonArray{QJsonObject{{"v", "a"}}, QJsonObject{{"v", "b"}},
                                      QJsonObject{{"v", "a"}}});
    QTest::newRow("array of numbers")
        << QJsonObject{{"type", "array"}, {"items", QJsonObject{{"type", "number"}}}} << 0
        << QJsonValue(QJsonArray{0.9, 0.9 - 0.2, 0.9 - 0.4});
    // The choice is index modulo size: 4 % 3 = 1, which is "y".
    QTest::newRow("enum wins over type")
        << QJsonObject{{"type", "string"}, {"enum", QJsonArray{"x", "y", "z"}}} << 4
        << QJsonValue("y");
    QTest::newRow("empty enum leaves member out")
        << QJsonObject{{"type", "object"},
                       {"properties", QJsonObject{{"gone", QJsonObject{{"enum", QJsonArray{}}}},
                                                  {"kept", QJsonObject{{"type", "boolean"}}}}}}
        << 0 << QJsonValue(QJsonObject{{"kept", true}});
    // Without a type, or with a type that is not a string, the sample falls back to text.
    QTest::newRow("no type") << QJsonObject{} << 2 << QJsonValue("Примерен текст 3");
    QTest::newRow("type not a string")
        << QJsonObject{{"type", QJsonArray{"string", "null"}}} << 0
        << QJsonValue("Примерен текст 1");
    QTest::newRow("object without properties")
        << QJsonObject{{"type", "object"}} << 0 << QJsonValue(QJsonObject{});
    QTest::newRow("code without function in prompt")
        << stringSchema("Код на DE Diruve за оценката") << 0
        << QJsonValue("ФУНКЦИЯ f(x)\n  ВЪРНИ x\nКРАЙ");
    // The mark occurs later in this description, which is not enough, so the field gets ordinary
    // text.
    QTest::newRow("description must begin with the mark")
        << stringSchema("Кратък Код на DE Diruve") << 0 << QJsonValue("Примерен текст 1");
    QTest::newRow("program") << stringSchema("Програма на DE Diruve, пълна") << 0
                             << QJsonValue(program(200, false));
}

void SampleRepliesTest::valueFollowsSchema()
{
    QFETCH(QJsonObject, schema);
    QFETCH(int, index);
    QFETCH(QJsonValue, expected);
    // This prompt holds no function, so the code row gets the default one.
    QCOMPARE(LlmClient::fakeValue(schema, index, QStringLiteral("подкана без код")), expected);
}

void SampleRepliesTest::codeIsLastFunctionOfPrompt_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("expected");

    QTest::newRow("two functions: the second") << twoFunctions << secondFunction;
    // The КРАЙ here is indented and so does not end the function; everything to the end of the
    // prompt is taken, trailing blank lines included.
    QTest::newRow("unterminated: to the end")
        << "Код:\nФУНКЦИЯ g(a)\n  ВЪРНИ a + 1\n  КРАЙ \n\n"
        << "ФУНКЦИЯ g(a)\n  ВЪРНИ a + 1\n  КРАЙ \n\n";
    // The start must be at the beginning of a line, so this prompt counts as having no function.
    QTest::newRow("indented ФУНКЦИЯ is not a start")
        << "  ФУНКЦИЯ h()\n  ВЪРНИ 1\nКРАЙ" << "ФУНКЦИЯ f(x)\n  ВЪРНИ x\nКРАЙ";
    QTest::newRow("nothing to take") << "Напиши функция." << "ФУНКЦИЯ f(x)\n  ВЪРНИ x\nКРАЙ";
}

void SampleRepliesTest::codeIsLastFunctionOfPrompt()
{
    QFETCH(QString, prompt);
    QFETCH(QString, expected);
    QCOMPARE(LlmClient::fakeCode(prompt), expected); // first draw: unchanged
}

void SampleRepliesTest::codeSamplesRotateFaults()
{
    QString withReturn = secondFunction;
    withReturn.replace("ВЪРНИ", "return");
    QString missingField = secondFunction;
    missingField.replace("кандидат.тегло", "кандидат.тегло_няма");

    // Four draws make one round: two unchanged, one with ВЪРНИ replaced by return, one reading a
    // field that does not exist. Eight draws check two rounds.
    const QStringList expected = {secondFunction, secondFunction, withReturn, missingField};
    for (int draw = 0; draw < 8; ++draw)
        QCOMPARE(LlmClient::fakeCode(twoFunctions), expected[draw % 4]);

    // The default function also advances the rotation; no field name: unchanged.
    QCOMPARE(LlmClient::fakeCode("нищо"), QStringLiteral("ФУНКЦИЯ f(x)\n  ВЪРНИ x\nКРАЙ"));
    // The default function used up draw 0 of the new round, so this is draw 1 and the next is draw
    // 2, the one with return.
    QCOMPARE(LlmClient::fakeCode(twoFunctions), secondFunction);
    QCOMPARE(LlmClient::fakeCode(twoFunctions), withReturn);
    // This is draw 3, the turn of the missing field, yet x.Size comes back as it was.
    QCOMPARE(LlmClient::fakeCode("ФУНКЦИЯ f(x)\n  ВЪРНИ x.Size\nКРАЙ"),
             QStringLiteral("ФУНКЦИЯ f(x)\n  ВЪРНИ x.Size\nКРАЙ"));

    LlmClient::resetFakeCounters();
    QCOMPARE(LlmClient::fakeCode(twoFunctions), secondFunction);
    QCOMPARE(LlmClient::fakeCode(twoFunctions), secondFunction);
    QCOMPARE(LlmClient::fakeCode(twoFunctions), withReturn);
}

void SampleRepliesTest::programSamplesRotate()
{
    // The trial count repeats after 4 draws and the foreign loop after 3, so the pair repeats
    // after 12. Draw 2 gives 600 with the foreign loop, draw 5 gives 400, draw 8 gives 200.
    const QList<int> trials = {200, 400, 600, 800, 200, 400, 600, 800, 200};
    for (int draw = 0; draw < 9; ++draw)
        QCOMPARE(LlmClient::fakeProgram(), program(trials[draw], draw % 3 == 2));
}

void SampleRepliesTest::drawsFromManyThreadsAreDistinct()
{
    constexpr int threadCount = 8;
    constexpr int drawsEach = 60;
    QList<QThread*> threads;
    QMutex mutex;
    QHash<QString, int> seen;
    for (int t = 0; t < threadCount; ++t) {
        threads << QThread::create([&] {
            for (int i = 0; i < drawsEach; ++i) {
                // Drawn before the lock is taken, so the threads really compete for the shared
                // counter; the mutex guards just the tally.
                const QString sample = LlmClient::fakeProgram();
                QMutexLocker lock(&mutex);
                ++seen[sample];
            }
        });
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        // The lambdas hold references to locals of this function, so all threads must finish
        // before seen is read, and a QThread must not be deleted while it runs.
        thread->wait();
        delete thread;
    }
    // 480 distinct draws k = 0..479: the variant is fixed by k mod 12, and each
    // residue comes up 40 times.
    QHash<QString, int> expected;
    // Adding with += matters because some residues give the same program: k = 0 and k = 4 both
    // mean... 200 and 400 differ, but k = 0 and k = 4 share the proper loop, while k = 0 and the
    // residue with equal trials and loop are merged.
    for (int k = 0; k < 12; ++k)
        expected[program((k % 4) * 200 + 200, k % 3 == 2)] += 40;
    QCOMPARE(expected.size(), 8);
    QCOMPARE(seen, expected);
}

void SampleRepliesTest::sampleModeFillsCodeFieldsFromPrompt()
{
    LlmFixture f;
    f.home.setEnv("QX_FAKE_LLM", "1");
    PauseRecorder pauses;
    const QJsonObject schema{
        {"type", "object"},
        {"properties",
         QJsonObject{{"code", stringSchema("Код на DE Diruve: подобрената функция")},
                     {"ideas", QJsonObject{{"type", "array"}, {"items", stringSchema()}}}}}};
    const LlmClient client = f.client("openai", "gpt-6", "");
    // Takes the mark from the last word of a sampled text for the same prompt. This schema has no
    // code field, so the call leaves the code rotation at its start.
    const QString mark = LlmClient::fakeReply(QJsonObject{{"type", "object"},
                                                          {"properties", QJsonObject{{"t", stringSchema()}}}},
                                              twoFunctions)
                             .value("t")
                             .toString()
                             .section(u' ', -1);
    QJsonObject expected{{"code", secondFunction},
                         {"ideas", QJsonArray{"Примерен текст 1 · отговор " + mark, "Примерен текст 2 · отговор " + mark,
                                              "Примерен текст 3 · отговор " + mark}}};
    // The two equal calls use draws 0 and 1, both unchanged. The third uses draw 2, so its code
    // has return while its ideas stay the same.
    QCOMPARE(client.json("s", twoFunctions, schema, Effort::Medium), expected);
    QCOMPARE(client.json("s", twoFunctions, schema, Effort::Medium), expected);
    expected["code"] = QString(secondFunction).replace("ВЪРНИ", "return");
    QCOMPARE(client.json("s", twoFunctions, schema, Effort::Medium), expected);
    QCOMPARE(f.usage.calls.load(), 3);
    // Three calls at 150 ms each. They count as usage as well, although the server gets no
    // request.
    QCOMPARE(pauses.totalMs(), 450);
    QCOMPARE(f.server.requestCount(), 0);
}

// The sample mode marks its texts by their question: the items of one reply
// and the replies to different questions differ (a method that asks for
// hypotheses per direction gets as many titles as hypotheses), while the same
// question gets the same reply in every run and process. Choices, numbers
// and yes/no stay as the schema's sample gives them.
void SampleRepliesTest::sampleTextsDifferByQuestion()
{
    LlmFixture f;
    f.home.setEnv("QX_FAKE_LLM", "1");
    PauseRecorder pauses;
    const QJsonObject schema{
        {"type", "object"},
        {"properties",
         QJsonObject{{"hypotheses",
                      QJsonObject{{"type", "array"},
                                  {"items", QJsonObject{{"type", "object"},
                                                        {"properties",
                                                         QJsonObject{{"title", stringSchema()},
                                                                     {"score", QJsonObject{{"type", "number"}}},
                                                                     {"kind", QJsonObject{{"enum", QJsonArray{"a", "b"}}}}}}}}}}}}};
    const LlmClient client = f.client("claude", "m", "");
    QSet<QString> titles;
    for (const QString& prompt : {QStringLiteral("Хипотези за посока 1"), QStringLiteral("Хипотези за посока 2")}) {
        const QJsonObject reply = client.json("s", prompt, schema, Effort::Medium);
        // Asking again must give an equal reply; this schema has no code or program field, so no
        // rotation comes into it.
        QCOMPARE(client.json("s", prompt, schema, Effort::Medium), reply);
        const QJsonArray items = reply.value("hypotheses").toArray();
        QCOMPARE(items.size(), 3);
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QJsonObject item = items.at(i).toObject();
            // The number in the text follows the item's position, and the mark after it is always
            // five digits.
            QVERIFY2(QRegularExpression(QStringLiteral("^Примерен текст %1 · отговор \\d{5}$").arg(i + 1))
                         .match(item.value("title").toString())
                         .hasMatch(),
                     qUtf8Printable(item.value("title").toString()));
            QCOMPARE(item.value("score").toDouble(), 0.9 - 0.2 * double(i));
            QCOMPARE(item.value("kind").toString(), i % 2 ? QStringLiteral("b") : QStringLiteral("a"));
            titles.insert(item.value("title").toString());
        }
    }
    // Two prompts with three items each: the position separates titles within a reply, and the
    // mark separates the replies.
    QCOMPARE(titles.size(), 6);
    // The mark comes from the prompt alone, not from a hash seed of the process.
    QCOMPARE(client.json("s", "p", QJsonObject{{"type", "object"}, {"properties", QJsonObject{{"t", stringSchema()}}}},
                         Effort::Low),
             (QJsonObject{{"t", "Примерен текст 1 · отговор 31743"}}));
}

QTEST_GUILESS_MAIN(SampleRepliesTest)
#include "tst_samplereplies.moc"
