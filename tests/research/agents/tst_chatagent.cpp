/*
 * Runs Agents::converse against a scripted model and checks both directions of the exchange: the
 * request it sends (system text, prompt, effort, schema) and the ChatReply it reads from the JSON
 * that comes back. Every test builds its own Bench and queues the reply before the call, because
 * converse needs an answer waiting; the recorded request is read afterwards. Prompts are compared
 * in full, so a change of wording in the agent has to be repeated here.
 */
#include "research/agents/Chat.h"

#include "AgentTestKit.h"

#include <QTest>

using namespace AgentTestKit;

class ChatAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void sendsStateHistoryMessageAndInstruction();
    void emptyHistoryLeavesItsBlockOut();
    // QtTest pairs this slot with the test by its _data suffix and runs the test once per row, so
    // the two names must change together.
    void readsReplyLeniently_data();
    void readsReplyLeniently();
};

// Closing part of the prompt, shared by both prompt tests. It starts with two newlines because it
// is appended straight after the user's message, and the blanks that end the joined pieces are
// part of the compared text.
static const QString instruction = QStringLiteral(
    "\n\nОтговори естествено, като събеседник, на български. Опирай се само на даденото състояние; "
    "ако нещо го няма в него, кажи го направо, не измисляй. Обяснявай процесите (Генериране, "
    "Рефлексия, Близост, турнир с Elo, Еволюция, Мета-преглед, Tree of Thoughts) с думи, разбираеми "
    "за учения. Кратко (до 4–5 изречения), освен ако не поиска подробности. Не обещавай действия, "
    "които системата не прави — тя може само да предаде насока, хипотеза или молба за приключване.\n"
    "Реши и какво да направи системата (action):\n"
    "- none — разговор, въпрос или молба за обяснение: само отговаряш;\n"
    "- guidance — ученият насочва търсенето (фокус, ограничение, предпочитание, критика към "
    "хипотеза, нещо, което да се избягва): payload е насоката, ясно формулирана за агентите; в "
    "отговора потвърди какво ще се промени;\n"
    "- hypothesis — ученият предлага своя хипотеза: payload е хипотезата;\n"
    "- finish — ученият иска изследването да приключи: payload е празен.\n"
    "Ако не си сигурен, избери none и попитай.");

void ChatAgentTest::sendsStateHistoryMessageAndInstruction()
{
    Bench bench;
    bench.reply(R"j({"reply":"Добре.","action":"none","payload":""})j");
    // The arguments go message, state, history, while the prompt goes state, history, message.
    // Three different texts make a swapped pair fail the comparison.
    Agents::converse(bench.llm, QStringLiteral("Какво правят агентите?"),
                     QStringLiteral("Цикъл 2, 6 хипотези."), QStringLiteral("учен: здравей\nсистема: здравей"));

    QCOMPARE(bench.model.requestCount(), 1);
    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(QStringLiteral(
        "Ти си събеседникът на учения в чата: разговаряш с него, обясняваш докъде е стигнало "
        "изследването и какво правят агентите, и предаваш на Supervisor неговите насоки в системата")));
    QCOMPARE(call.prompt, QStringLiteral("Състояние на изследването:\nЦикъл 2, 6 хипотези."
                                         "\nПоследни реплики в чата:\nучен: здравей\nсистема: здравей"
                                         "\nНово съобщение от учения: Какво правят агентите?")
                 + instruction);
    QCOMPARE(call.effort, QStringLiteral("low"));
    // Both sides are parsed JSON, so spacing and member order don't matter, but the order inside
    // "required" and "enum" does.
    QCOMPARE(call.schema, parse(R"j({"type":"object","additionalProperties":false,
        "required":["reply","action","payload"],
        "properties":{"reply":{"type":"string"},
                      "action":{"type":"string","enum":["none","guidance","hypothesis","finish"]},
                      "payload":{"type":"string"}}})j"));
}

void ChatAgentTest::emptyHistoryLeavesItsBlockOut()
{
    Bench bench;
    bench.reply(R"j({"reply":"","action":"none","payload":""})j");
    Agents::converse(bench.llm, QStringLiteral("Докъде сме?"), QStringLiteral("S"), QString());
    // With no history the heading of that block goes too, and the message follows the state after
    // a single newline.
    QCOMPARE(bench.call(0).prompt,
             QStringLiteral("Състояние на изследването:\nS\nНово съобщение от учения: Докъде сме?")
                 + instruction);
}

void ChatAgentTest::readsReplyLeniently_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("payload");

    // A payload of blanks counts as missing, so the user's message stands in for it. The message
    // is copied untrimmed, hence the blank at the end of the expected payload, while the reply
    // text does lose its outer whitespace.
    QTest::newRow("guidance without payload takes the message")
        << QByteArray(R"j({"reply":"  Ще се съсредоточим върху кранове.\n","action":"guidance","payload":"  "})j")
        << "Ще се съсредоточим върху кранове." << "guidance" << "Фокус върху кранове ";
    QTest::newRow("hypothesis without payload takes the message")
        << QByteArray(R"j({"reply":"Приемам.","action":"hypothesis","payload":""})j")
        << "Приемам." << "hypothesis" << "Фокус върху кранове ";
    QTest::newRow("guidance payload trimmed")
        << QByteArray(R"j({"reply":"Да.","action":"guidance","payload":" избягвай бетона "})j")
        << "Да." << "guidance" << "избягвай бетона";
    // The message stands in for an empty payload with guidance and hypothesis, not with finish or
    // none.
    QTest::newRow("finish keeps an empty payload")
        << QByteArray(R"j({"reply":"Приключвам.","action":"finish","payload":""})j")
        << "Приключвам." << "finish" << "";
    QTest::newRow("none keeps an empty payload")
        << QByteArray(R"j({"reply":"Да.","action":"none"})j") << "Да." << "none" << "";
    QTest::newRow("missing action is none")
        << QByteArray(R"j({"reply":"Да."})j") << "Да." << "none" << "";
    QTest::newRow("mistyped fields give defaults")
        << QByteArray(R"j({"reply":7,"action":3,"payload":["x"]})j") << "" << "none" << "";
    // The action is neither trimmed nor checked against the schema's enum, so " finish" will not
    // equal "finish" in a caller's comparison.
    QTest::newRow("action is passed on as written")
        << QByteArray(R"j({"reply":"Да.","action":" finish","payload":""})j") << "Да." << " finish" << "";
}

void ChatAgentTest::readsReplyLeniently()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    QFETCH(QString, action);
    QFETCH(QString, payload);

    Bench bench;
    bench.reply(reply.constData());
    const Agents::ChatReply answer =
        Agents::converse(bench.llm, QStringLiteral("Фокус върху кранове "), QStringLiteral("S"), QString());
    QCOMPARE(answer.reply, text);
    QCOMPARE(answer.action, action);
    QCOMPARE(answer.payload, payload);
}

// Supplies a main() with a QCoreApplication and no GUI. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ChatAgentTest)
#include "tst_chatagent.moc"
