/*
 * Runs a whole script with a cap of 10 requests against a server that answers from a queue. A loop
 * of plain questions first uses up part of the cap, then one last question meets the replies under
 * test. The number of requests is checked on the server and in the run's last usage event, and the
 * run's closing event shows whether the cap stopped it. Because the queue is used in order, the
 * replies for the loop go in before the others.
 */
#include "RuntimeTestKit.h"
#include "script/runtime/RuntimeMessages.h"
#include "script/runtime/ScriptServices.h"
#include "services/llm/RunPause.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QTest>

using namespace RuntimeTestKit;

// The request cap of a run against a loopback model: every request the
// services actually send counts, the client's own repeats included.
class TestScriptRequestCap : public QObject
{
    Q_OBJECT

private slots:
    void everySentRequestCounts_data();
    void everySentRequestCounts();
};

namespace {

QByteArray messagesReply(const QString& text)
{
    const QJsonObject reply{{"type", "message"},
                            {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                            {"stop_reason", "end_turn"},
                            {"usage", QJsonObject{{"input_tokens", 11}, {"output_tokens", 7}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// g fits the shape, b holds no JSON object, x is an object of another shape,
// 5 is an overloaded server.
LoopbackServer::Reply replyFor(char step)
{
    LoopbackServer::Reply reply;
    reply.status = step == '5' ? 503 : 200;
    // The shape's field „оценка“ travels under the Latin key `otsenka`, so `drugo` is valid JSON
    // that does not fit. The 7 is what a finished script logs.
    reply.body = step == 'g' ? messagesReply(QStringLiteral(R"({"otsenka":7})"))
        : step == 'x'        ? messagesReply(QStringLiteral(R"({"drugo":1})"))
        : step == 'b'        ? messagesReply(QStringLiteral("Ето оценката: висока."))
                             : QByteArray(R"({"error":{"type":"overloaded_error","message":"зает"}})");
    return reply;
}

} // namespace

void TestScriptRequestCap::everySentRequestCounts_data()
{
    QTest::addColumn<QByteArray>("replies");
    // With room 5 the loop asks 10 - 5 = 5 questions, and a question that sends 3 requests brings
    // the total to 8.
    QTest::addColumn<int>("room"); // requests left under the cap for the question
    QTest::addColumn<int>("sent");
    QTest::addColumn<bool>("finished");

    QTest::newRow("no JSON twice, under the cap") << QByteArray("bbg") << 5 << 3 << true;
    // Both allowed requests bring replies without JSON, and the third, which would have fitted, is
    // not sent. One more request of room, as in the next row, is enough to finish.
    QTest::newRow("no JSON twice, room for 2 stops at the second") << QByteArray("bbg") << 2 << 2 << false;
    QTest::newRow("room for 3 is just enough") << QByteArray("bbg") << 3 << 3 << true;
    // The 503 is repeated by the client itself, below the level that checks the reply, and still
    // counts as a second request.
    QTest::newRow("a repeated post counts") << QByteArray("5g") << 5 << 2 << true;
    QTest::newRow("a repeated post stops at the cap") << QByteArray("5g") << 1 << 1 << false;
    QTest::newRow("wrong shape, asked again") << QByteArray("xg") << 5 << 2 << true;
    // Three requests: one without JSON, one of the wrong shape, one that fits. The two reasons for
    // asking again draw on the same cap.
    QTest::newRow("both kinds of asking again") << QByteArray("bxg") << 5 << 3 << true;
}

void TestScriptRequestCap::everySentRequestCounts()
{
    QFETCH(QByteArray, replies);
    QFETCH(int, room);
    QFETCH(int, sent);
    QFETCH(bool, finished);

    LoopbackServer server;
    TempHome home;
    home.setEnv("QX_BASE_CLAUDE", server.baseUrl().toUtf8());
    home.unsetEnv("QX_FAKE_LLM");
    home.unsetEnv("QX_LLM_DUMP");
    // The smallest cap a method may set is 10: earlier questions use up the rest.
    const int cap = 10;
    const int before = cap - room;
    for (int i = 0; i < before; ++i)
        server.enqueue(replyFor('g'));
    for (const char step : replies)
        server.enqueue(replyFor(step));
    // Waits between tries pass at once. The guard takes the hook off again even when a failing
    // check returns from the test early.
    RunPause::setHook([](int) {});
    const auto restore = qScopeGuard([] { RunPause::setHook({}); });

    // The loop takes exactly one request per round, as its replies all fit, so the final question
    // starts with `room` requests left.
    const QString script = QStringLiteral("МЕТОД „таван“\nИЗИСКВА МОДЕЛ\nТАВАН ЗАЯВКИ %1\n"
                                          "ЗА i ОТ 1 ДО %2\n  х = ПОПИТАЙ(„Подготви “ & i; {оценка: „число“})\nКРАЙ\n"
                                          "о = ПОПИТАЙ(„Оцени идеята“; {оценка: „число“})\nЛОГ о.оценка\n")
                               .arg(cap)
                               .arg(before);
    auto services = std::make_shared<ScriptServices>(ScriptServices::Config{
        QStringLiteral("claude"), QStringLiteral("main-model"), QStringLiteral("test-key"), QString(), QString()});
    Run run(setupFor(script), services);
    QVERIFY(run.finish());

    // The server counts what arrived and the usage event what the run believes it sent; the two
    // have to agree, also when the cap ends the run.
    QCOMPARE(server.requestCount(), before + sent);
    QCOMPARE(run.log.ofType("usage").last().value("calls").toInt(), before + sent);
    const QVariantMap end = run.log.last();
    QCOMPARE(end.value("type").toString(), finished ? QStringLiteral("finished") : QStringLiteral("error"));
    // A finished run has logged the one score. A stopped run ends with the cap's message, which
    // may have other text before it.
    if (finished)
        QCOMPARE(logTexts(run.log), QStringList{QStringLiteral("7")});
    else
        QVERIFY2(end.value("text").toString().endsWith(Script::Messages::requestCap.arg(cap)),
                 qPrintable(end.value("text").toString()));
}

QTEST_GUILESS_MAIN(TestScriptRequestCap)
#include "tst_scriptrequestcap.moc"
