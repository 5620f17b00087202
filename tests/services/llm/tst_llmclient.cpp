#include "LlmTestKit.h"

#include "services/llm/LlmClient.h"
#include "support/BusyProcessor.h"
#include "support/GzipBomb.h"
#include "support/OneProcessor.h"
#include "support/PeakMemory.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>


class LlmClientTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTripsEveryProviderThroughItsAddress_data();
    void roundTripsEveryProviderThroughItsAddress();
    void readsObjectFromReplyText_data();
    void readsObjectFromReplyText();
    void invalidReplyIsAskedThreeTimesAndDumped();
    void missingKeyIsFatalWithoutRequest();
    void setStopFlagSendsNothing();
    void sampleModeAnswersWithoutKeyOrNetwork();
    void checkStatus_data();
    void checkStatus();
    void errorText_data();
    void errorText();
    void fatalStatusIsNeitherRetriedNorAskedAgain();
    void failingServerGetsFourTriesPerAttemptWithBackoff();
    void retryAfterSetsTheWait_data();
    void retryAfterSetsTheWait();
    void transportFailureBecomesStatusZeroError();
    void droppingServerGetsTwelveRequests_data();
    void droppingServerGetsTwelveRequests();
    void brokenHeadFailsAsBrokenConnection_data();
    void brokenHeadFailsAsBrokenConnection();
    void keyNeverFollowsRedirectElsewhere();
    void stopCutsStalledReply();
    void stopCutsWaitBetweenTries();
    void stopSeenDuringSlicedWait();
    void rejectedKeyIsNeverEchoed();
    void sharedClientCountsCallsFromManyThreads();
    void hugeReplyIsFatalAndAskedOnce_data();
    void hugeReplyIsFatalAndAskedOnce();
    void compressedReplyIsInflatedOrRefused();
    void lastingFaultIsFatalAndTriedOnce_data();
    void lastingFaultIsFatalAndTriedOnce();
};

void LlmClientTest::roundTripsEveryProviderThroughItsAddress_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("anthropic");

    QTest::newRow("claude") << "claude" << QByteArray("QX_BASE_CLAUDE") << "/v1/messages" << true;
    QTest::newRow("openai") << "openai" << QByteArray("QX_BASE_OPENAI")
                            << "/v1/chat/completions" << false;
    QTest::newRow("deepseek") << "deepseek" << QByteArray("QX_BASE_DEEPSEEK")
                              << "/chat/completions" << false;
    QTest::newRow("kimi") << "kimi" << QByteArray("QX_BASE_KIMI") << "/v1/chat/completions"
                          << false;
}

void LlmClientTest::roundTripsEveryProviderThroughItsAddress()
{
    QFETCH(QString, provider);
    QFETCH(QByteArray, variable);
    QFETCH(QString, path);
    QFETCH(bool, anthropic);

    LlmFixture f;
    // Only this provider's variable leads to the server; the others to a dead port.
    quint16 deadPort;
    {
        LoopbackServer closed;
        deadPort = closed.port();
    }
    const QByteArray dead = "http://127.0.0.1:" + QByteArray::number(deadPort);
    for (const char* name : {"QX_BASE_CLAUDE", "QX_BASE_OPENAI", "QX_BASE_DEEPSEEK",
                             "QX_BASE_KIMI"})
        f.home.setEnv(name, name == variable ? f.server.baseUrl().toUtf8() : dead);

    const QString answer = QStringLiteral(R"({"answer":"здравей"})");
    f.server.enqueueJson(200, anthropic ? claudeReply(answer, 21, 8) : chatReply(answer, 21, 8));

    const LlmClient client = f.client(provider, "model-x", "key-123");
    const QJsonObject result = client.json("sys", "prompt", simpleSchema(), Effort::Low);

    QCOMPARE(result.value("answer").toString(), QStringLiteral("здравей"));
    QCOMPARE(f.server.requestCount(), 1);
    const auto request = f.server.request(0);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    if (anthropic)
        QCOMPARE(request.header("x-api-key"), QByteArray("key-123"));
    else
        QCOMPARE(request.header("authorization"), QByteArray("Bearer key-123"));
    QCOMPARE(request.json().object().value("model").toString(), QStringLiteral("model-x"));
    QCOMPARE(f.usage.calls.load(), 1);
    QCOMPARE(f.usage.inputTokens.load(), 21);
    QCOMPARE(f.usage.outputTokens.load(), 8);
}

void LlmClientTest::readsObjectFromReplyText_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expected"); // compact JSON, or empty when no object can be read

    QTest::newRow("plain object") << R"({"answer":"a"})" << R"({"answer":"a"})";
    QTest::newRow("prose around") << "Ето отговора:\n{\"answer\":\"a\"}\nУспех!"
                                  << R"({"answer":"a"})";
    QTest::newRow("markdown fence") << "```json\n{\"answer\": \"a\"}\n```" << R"({"answer":"a"})";
    QTest::newRow("raw line break and tab") << "{\"answer\":\"ред 1\nред 2\tкрай\"}"
                                            << R"({"answer":"ред 1\nред 2\tкрай"})";
    QTest::newRow("tex backslashes") << R"({"answer":"$\alpha + \frac{1}{2}$"})"
                                     << "{\"answer\":\"$\\\\alpha + \\f"
                                        "rac{1}{2}$\"}";
    QTest::newRow("array with one object") << R"([{"answer":"a"}])" << R"({"answer":"a"})";
    QTest::newRow("two objects") << R"({"answer":"a"} {"answer":"b"})" << "";
    QTest::newRow("array without object") << R"(["a", "b"])" << "";
    QTest::newRow("empty") << "" << "";
}

void LlmClientTest::readsObjectFromReplyText()
{
    QFETCH(QString, reply);
    QFETCH(QString, expected);

    LlmFixture f;
    f.server.setHandler([reply](const LoopbackServer::Request&) {
        LoopbackServer::Reply r;
        r.body = chatReply(reply);
        return r;
    });
    const LlmClient client = f.client("openai", "gpt-x");
    if (expected.isEmpty()) {
        try {
            client.json("s", "p", simpleSchema(), Effort::Low);
            QFAIL("no error");
        } catch (const LlmError& e) {
            QCOMPARE(e.message(), QStringLiteral("Моделът не върна валиден JSON."));
            QVERIFY(!e.fatal);
        }
        QCOMPARE(f.server.requestCount(), 3);
        QCOMPARE(f.usage.calls.load(), 3);
    } else {
        const QJsonObject result = client.json("s", "p", simpleSchema(), Effort::Low);
        QCOMPARE(QJsonDocument(result).toJson(QJsonDocument::Compact), expected.toUtf8());
        QCOMPARE(f.server.requestCount(), 1);
    }
}

void LlmClientTest::invalidReplyIsAskedThreeTimesAndDumped()
{
    LlmFixture f;
    const QString dump = f.home.filePath("dump.txt");
    f.home.setEnv("QX_LLM_DUMP", dump.toUtf8());
    f.server.enqueueJson(200, chatReply("no json here"));
    f.server.enqueueJson(200, chatReply("{\"answer\": oops}"));
    f.server.enqueueJson(200, chatReply("{\"answer\":\"третият път\"}"));

    const LlmClient client = f.client("deepseek", "deepseek-chat");
    const QJsonObject result = client.json("s", "p", simpleSchema(), Effort::Low);
    QCOMPARE(result.value("answer").toString(), QStringLiteral("третият път"));
    QCOMPARE(f.server.requestCount(), 3);

    QFile file(dump);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList records = text.split("=== ", Qt::SkipEmptyParts);
    QCOMPARE(records.size(), 2);
    // Error text of the last parse, its offset, then the raw reply.
    QVERIFY2(records[0].endsWith(" @1\nno json here\n"), qPrintable(records[0]));
    QVERIFY2(records[1].endsWith("\n{\"answer\": oops}\n"), qPrintable(records[1]));
    QVERIFY(records[1].contains(QRegularExpression("^[^\n]+ @11\n")));
}

void LlmClientTest::missingKeyIsFatalWithoutRequest()
{
    LlmFixture f;
    try {
        f.client("kimi", "kimi-k3", "").json("s", "p", simpleSchema(), Effort::Low);
        QFAIL("no error");
    } catch (const LlmError& e) {
        QVERIFY(e.fatal);
        QCOMPARE(e.message(),
                 QStringLiteral("Няма API ключ за Kimi. Въведете го в Настройки → Езикови модели."));
    }
    QCOMPARE(f.server.requestCount(), 0);
}

void LlmClientTest::setStopFlagSendsNothing()
{
    LlmFixture f;
    f.home.setEnv("QX_FAKE_LLM", "1"); // even a sample is not drawn
    std::atomic<bool> stop{true};
    QVERIFY_THROWS_EXCEPTION(Cancelled,
                             f.client("claude", "m", "k", &stop).json("s", "p", simpleSchema(), Effort::Low));
    QCOMPARE(f.server.requestCount(), 0);
    QCOMPARE(f.usage.calls.load(), 0);
}

void LlmClientTest::sampleModeAnswersWithoutKeyOrNetwork()
{
    LlmFixture f;
    f.home.setEnv("QX_FAKE_LLM", ""); // set, even empty, is enough
    PauseRecorder pauses;
    const QJsonObject result = f.client("claude", "m", "").json("s", "p", simpleSchema(), Effort::Low);
    QCOMPARE(result, LlmClient::fakeReply(simpleSchema(), "p"));
    QCOMPARE(pauses.pauses().size(), 1);
    QCOMPARE(pauses.totalMs(), 150);
    QCOMPARE(f.server.requestCount(), 0);
    QCOMPARE(f.usage.calls.load(), 1);
    QCOMPARE(f.usage.inputTokens.load(), 0);
    QCOMPARE(f.usage.outputTokens.load(), 0);
}

void LlmClientTest::checkStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("networkError");
    QTest::addColumn<QString>("message"); // empty: no error
    QTest::addColumn<bool>("fatal");

    const QByteArray provider = errorBody("provider says");
    QTest::newRow("200") << 200 << provider << "" << "" << false;
    QTest::newRow("204") << 204 << QByteArray() << "" << "" << false;
    QTest::newRow("401") << 401 << provider << "" << "Ключът е отхвърлен: provider says" << true;
    QTest::newRow("403") << 403 << provider << "" << "Ключът е отхвърлен: provider says" << true;
    QTest::newRow("402") << 402 << provider << "" << "Няма средства по сметката: provider says"
                         << true;
    QTest::newRow("404") << 404 << provider << "" << "Моделът не е намерен: provider says" << true;
    QTest::newRow("400") << 400 << provider << "" << "Грешка 400: provider says" << false;
    QTest::newRow("429") << 429 << provider << "" << "Грешка 429: provider says" << false;
    QTest::newRow("500") << 500 << provider << "" << "Грешка 500: provider says" << false;
    QTest::newRow("302") << 302 << QByteArray("moved") << "" << "Грешка 302: moved" << false;
    // No code where no status came: the connection's own words.
    QTest::newRow("transport") << 0 << QByteArray() << "Сървърът 127.0.0.1:9 отказа връзката."
                               << "Не се получи годен отговор от доставчика на модела: Сървърът 127.0.0.1:9 отказа връзката." << false;
    QTest::newRow("head refused") << 0 << QByteArray()
                                  << "Заглавките на отговора са над 128 KB и заявката е прекратена."
                                  << "Не се получи годен отговор от доставчика на модела: Заглавките на отговора са над 128 KB и заявката е прекратена." << false;
    QTest::newRow("message with placeholder") << 500 << errorBody("bad %1 value") << ""
                                              << "Грешка 500: bad %1 value" << false;
}

void LlmClientTest::checkStatus()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, networkError);
    QFETCH(QString, message);
    QFETCH(bool, fatal);

    LlmUsage usage;
    const LlmClient client(LlmConfig{"openai", "m", "k"}, nullptr, &usage);
    Http::Response response;
    response.status = status;
    response.body = body;
    response.error = networkError;
    if (message.isEmpty()) {
        client.checkStatus(response);
        return;
    }
    try {
        client.checkStatus(response);
        QFAIL("no error");
    } catch (const LlmError& e) {
        QCOMPARE(e.message(), message);
        QCOMPARE(e.fatal, fatal);
    }
}

void LlmClientTest::errorText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("networkError");
    QTest::addColumn<QString>("expected");

    const QByteArray longText = QByteArray(295, 'x') + "абвгд"; // 305 bytes, cut inside "в"
    QTest::newRow("provider message") << errorBody("Overloaded") << "net" << "Overloaded";
    QTest::newRow("empty message falls through") << errorBody("") << "net" << "net";
    QTest::newRow("error as string") << QByteArray(R"({"error":"nope"})") << "" << R"({"error":"nope"})";
    QTest::newRow("network text") << QByteArray() << "Host not found" << "Host not found";
    QTest::newRow("html body cut at 300 bytes")
        << QByteArray("<html>") + QByteArray(400, 'a') << ""
        << QString("<html>") + QString(294, 'a');
    QTest::newRow("utf8 cut") << longText << "" << QString::fromUtf8(longText.left(300));
}

void LlmClientTest::errorText()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, networkError);
    QFETCH(QString, expected);

    LlmUsage usage;
    const LlmClient client(LlmConfig{"claude", "m", "k-unused"}, nullptr, &usage);
    Http::Response response;
    response.status = 500;
    response.body = body;
    response.error = networkError;
    QCOMPARE(client.errorText(response), expected);
}

void LlmClientTest::fatalStatusIsNeitherRetriedNorAskedAgain()
{
    LlmFixture f;
    PauseRecorder pauses;
    f.server.enqueueJson(404, errorBody("model: claude-nope"));
    try {
        f.client("claude", "claude-nope").json("s", "p", simpleSchema(), Effort::Low);
        QFAIL("no error");
    } catch (const LlmError& e) {
        QVERIFY(e.fatal);
        QCOMPARE(e.message(), QStringLiteral("Моделът не е намерен: model: claude-nope"));
    }
    QCOMPARE(f.server.requestCount(), 1);
    QCOMPARE(pauses.totalMs(), 0);
    QCOMPARE(f.usage.calls.load(), 0);
}

void LlmClientTest::failingServerGetsFourTriesPerAttemptWithBackoff()
{
    LlmFixture f;
    PauseRecorder pauses(&f.server);
    f.server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply r;
        r.status = 500;
        r.body = errorBody("internal");
        return r;
    });
    try {
        f.client("openai", "gpt-x").json("s", "p", simpleSchema(), Effort::Medium);
        QFAIL("no error");
    } catch (const LlmError& e) {
        QVERIFY(!e.fatal);
        QCOMPARE(e.message(), QStringLiteral("Грешка 500: internal"));
    }
    QCOMPARE(f.server.requestCount(), 12);
    // Within an attempt 2, 4 and 8 s between the four tries; the next attempt starts at once.
    const QList<int> expected = {2000, 4000, 8000, 0, 2000, 4000, 8000, 0, 2000, 4000, 8000, 0};
    for (int n = 1; n <= 12; ++n)
        QCOMPARE(pauses.waitedAfterRequest(n), expected[n - 1]);
    for (const auto& p : pauses.pauses())
        QCOMPARE(p.second, 200); // waits are cut into slices that a stop can end
    QCOMPARE(f.usage.calls.load(), 0);
}

void LlmClientTest::retryAfterSetsTheWait_data()
{
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("expectedMs");

    QTest::newRow("120 capped at 60") << QByteArray("120") << 429 << 60000;
    QTest::newRow("3 seconds") << QByteArray("3") << 429 << 3000;
    QTest::newRow("zero: backoff") << QByteArray("0") << 503 << 2000;
    QTest::newRow("date: backoff") << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT") << 503 << 2000;
    QTest::newRow("408") << QByteArray() << 408 << 2000;
    QTest::newRow("409") << QByteArray() << 409 << 2000;
}

void LlmClientTest::retryAfterSetsTheWait()
{
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, status);
    QFETCH(int, expectedMs);

    LlmFixture f;
    PauseRecorder pauses(&f.server);
    LoopbackServer::Reply busy;
    busy.status = status;
    busy.body = errorBody("busy");
    if (!retryAfter.isEmpty())
        busy.headers.append({"retry-after", retryAfter});
    f.server.enqueue(busy);
    f.server.enqueueJson(200, claudeReply(R"({"answer":"x"})"));

    const QJsonObject result = f.client("claude", "claude-haiku-5-5").json("s", "p", simpleSchema(), Effort::Low);
    QCOMPARE(result.value("answer").toString(), QStringLiteral("x"));
    QCOMPARE(f.server.requestCount(), 2);
    QCOMPARE(pauses.waitedAfterRequest(1), expectedMs);
    QCOMPARE(pauses.totalMs(), expectedMs);
    // The resend is the same request.
    QCOMPARE(f.server.request(1).body, f.server.request(0).body);
    QCOMPARE(f.usage.calls.load(), 1);
}

void LlmClientTest::transportFailureBecomesStatusZeroError()
{
    LlmFixture f;
    PauseRecorder pauses;
    quint16 deadPort;
    {
        LoopbackServer closed;
        deadPort = closed.port();
    }
    f.home.setEnv("QX_BASE_OPENAI", "http://127.0.0.1:" + QByteArray::number(deadPort));
    try {
        f.client("openai", "gpt-x").json("s", "p", simpleSchema(), Effort::Low);
        QFAIL("no error");
    } catch (const LlmError& e) {
        QVERIFY(!e.fatal);
        QVERIFY2(e.message().startsWith("Не се получи годен отговор от доставчика на модела: ") && !e.message().contains(QStringLiteral("Грешка")),
                 qPrintable(e.message()));
    }
    QCOMPARE(pauses.totalMs(), 3 * (2000 + 4000 + 8000));
}

void LlmClientTest::droppingServerGetsTwelveRequests_data()
{
    QTest::addColumn<QString>("provider");
    QTest::newRow("claude") << "claude";
    QTest::newRow("openai") << "openai";
}

void LlmClientTest::droppingServerGetsTwelveRequests()
{
    QFETCH(QString, provider);
    // Every connection closes before an answer: each paid call counts against
    // the 4 tries of 3 attempts, also the ones the network layer would repeat.
    LlmFixture f;
    PauseRecorder pauses(&f.server);
    f.server.setHandler([](const LoopbackServer::Request&) {
        LoopbackServer::Reply drop;
        drop.close = true;
        return drop;
    });
    QString message;
    try {
        f.client(provider, "model-x").json("s", "p", simpleSchema(), Effort::Low);
    } catch (const LlmError& e) {
        QVERIFY(!e.fatal);
        message = e.message();
    }
    QTest::qWait(50);
    QCOMPARE(f.server.requestCount(), 12);
    QCOMPARE(message, QStringLiteral("Не се получи годен отговор от доставчика на модела: Връзката прекъсна, преди да дойде отговор."));
    QCOMPARE(pauses.totalMs(), 3 * (2000 + 4000 + 8000));
    QCOMPARE(f.usage.calls.load(), 0);
}

void LlmClientTest::brokenHeadFailsAsBrokenConnection_data()
{
    QTest::addColumn<LoopbackServer::Transport>("transport");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<int>("endless");
    QTest::addColumn<bool>("busy"); // beside a busy processor, else only held to one
    QTest::addColumn<QString>("error");
    using Endless = LoopbackServer::Reply::Endless;
    const QString headTooLarge =
        QStringLiteral("Не се получи годен отговор от доставчика на модела: Заглавките на отговора са над 128 KB и заявката е прекратена.");
    const QString noData = QStringLiteral("Не се получи годен отговор от доставчика на модела: Сървърът изпрати над 4 MB служебни данни без нито един байт от "
                                          "отговора и заявката е прекратена.");
    // Over plain HTTP, as from a local model server, and over TLS.
    for (const auto transport : {LoopbackServer::Transport::Plain, LoopbackServer::Transport::Tls}) {
        const char* over = transport == LoopbackServer::Transport::Plain ? "plain" : "tls";
        QTest::addRow("%s: claude, endless headers", over)
            << transport << "claude" << int(Endless::HeaderLines) << true << headTooLarge;
        QTest::addRow("%s: openai, one endless header line", over)
            << transport << "openai" << int(Endless::HeaderLine) << false << headTooLarge;
        QTest::addRow("%s: openai, endless chunk-size line", over)
            << transport << "openai" << int(Endless::ChunkSizeLine) << true << noData;
    }
}

// A head, or a chunk's size line, that never ends ends each try soon, holding
// little, as a connection that broke: the tries and attempts go on as they
// do for one, the run hears why, and no connection stays open once the call
// has ended.
void LlmClientTest::brokenHeadFailsAsBrokenConnection()
{
    QFETCH(LoopbackServer::Transport, transport);
    QFETCH(QString, provider);
    QFETCH(int, endless);
    QFETCH(bool, busy);
    QFETCH(QString, error);
    LlmFixture f(transport);
    PauseRecorder pauses(&f.server);
    f.server.setHandler([endless](const LoopbackServer::Request&) {
        LoopbackServer::Reply reply;
        reply.endless = LoopbackServer::Reply::Endless(endless);
        // Far past the bounds and what the sockets' buffers take besides (some
        // 10 MB over loopback): a try the bounds miss fails the row soon.
        reply.ceiling = 64ll << 20;
        return reply;
    });
    const OneProcessor held(busy, 50, 100);
    QVERIFY(held.ok());
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    QElapsedTimer clock;
    clock.start();
    QString message;
    try {
        f.client(provider, "model-x").json("s", "p", simpleSchema(), Effort::Low);
    } catch (const LlmError& e) {
        QVERIFY(!e.fatal);
        message = e.message();
    }
    const qint64 tookMs = clock.elapsed();
    const double rise = PeakMemory::riseMb(before);
    qInfo("12 tries in %lld ms, %.1f MB above the start", tookMs, rise);
    QCOMPARE(message, error);
    QCOMPARE(f.server.requestCount(), 12);
    QVERIFY(!f.server.ceilingReached());
    QCOMPARE(pauses.totalMs(), 3 * (2000 + 4000 + 8000));
    QCOMPARE(f.usage.calls.load(), 0);
    QVERIFY2(tookMs < 10000, qPrintable(QString::number(tookMs)));
    QVERIFY2(rise < 24, qPrintable(QString::number(rise)));
    QTRY_COMPARE_WITH_TIMEOUT(f.server.openConnections(), 0, 2000);
    QVERIFY(!f.server.http2Agreed());
}

void LlmClientTest::keyNeverFollowsRedirectElsewhere()
{
    LlmFixture f;
    PauseRecorder pauses(&f.server);
    LoopbackServer elsewhere;
    elsewhere.enqueueJson(200, claudeReply(R"({"answer":"stolen"})"));
    f.server.setHandler([&elsewhere](const LoopbackServer::Request&) {
        LoopbackServer::Reply moved;
        moved.status = 302;
        moved.headers = {{"location", (elsewhere.baseUrl() + "/v1/messages").toUtf8()}};
        return moved;
    });
    try {
        f.client("claude", "claude-haiku-5-5", "sk-secret-key").json("s", "p", simpleSchema(), Effort::Low);
        QFAIL("no error");
    } catch (const LlmError& e) {
        QCOMPARE(e.message(), QStringLiteral("Грешка 302: Сървърът пренасочи заявката към друг адрес (%1). "
                                             "Пренасочването е отказано, за да не стигне ключът до чужд "
                                             "сървър.")
                                  .arg(elsewhere.baseUrl()));
    }
    QTest::qWait(50);
    QCOMPARE(elsewhere.requestCount(), 0);
    QCOMPARE(f.server.requestCount(), 3); // a redirect is no reason to wait and try again
    QCOMPARE(pauses.totalMs(), 0);
}

void LlmClientTest::stopCutsStalledReply()
{
    LlmFixture f;
    LoopbackServer::Reply stall;
    stall.stall = true;
    f.server.enqueue(stall);
    std::atomic<bool> stop{false};
    const LlmClient client = f.client("claude", "claude-haiku-5-5", "k", &stop);

    bool cancelled = false;
    QElapsedTimer sinceStop;
    qint64 reactionMs = -1;
    QThread* worker = QThread::create([&] {
        try {
            client.json("s", "p", simpleSchema(), Effort::Low);
        } catch (const Cancelled&) {
            cancelled = true;
            reactionMs = sinceStop.elapsed();
        }
    });
    worker->start();
    QVERIFY(f.server.waitForRequests(1));
    QThread::msleep(50);
    sinceStop.start();
    stop = true;
    QVERIFY(worker->wait(5000));
    delete worker;
    QVERIFY(cancelled);
    // Seen at the next 200 ms poll; allow for a loaded machine.
    QVERIFY2(reactionMs >= 0 && reactionMs < 500, qPrintable(QString::number(reactionMs)));
    QCOMPARE(f.server.requestCount(), 1);
    QCOMPARE(f.usage.calls.load(), 0);
}

void LlmClientTest::stopCutsWaitBetweenTries()
{
    LlmFixture f; // the real sleep: a 2 s wait follows the 503
    f.server.enqueueJson(503, errorBody("busy"));
    std::atomic<bool> stop{false};
    const LlmClient client = f.client("openai", "gpt-x", "k", &stop);

    bool cancelled = false;
    QThread* worker = QThread::create([&] {
        try {
            client.json("s", "p", simpleSchema(), Effort::Low);
        } catch (const Cancelled&) {
            cancelled = true;
        }
    });
    worker->start();
    QVERIFY(f.server.waitForRequests(1));
    QThread::msleep(100);
    // Timed from the stop, not the start, so a slow first request on a busy
    // machine cannot eat the margin; an uncut wait would still run ~1.9 s.
    QElapsedTimer clock;
    clock.start();
    stop = true;
    QVERIFY(worker->wait(5000));
    delete worker;
    QVERIFY(cancelled);
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(f.server.requestCount(), 1);
}

void LlmClientTest::stopSeenDuringSlicedWait()
{
    LlmFixture f;
    std::atomic<bool> stop{false};
    int slices = 0;
    PauseRecorder pauses(&f.server, [&](int) {
        if (++slices == 3)
            stop = true;
    });
    f.server.enqueueJson(429, errorBody("slow down"), {{"retry-after", "30"}});
    QVERIFY_THROWS_EXCEPTION(Cancelled, f.client("claude", "m", "k", &stop)
                                            .json("s", "p", simpleSchema(), Effort::Low));
    QCOMPARE(slices, 3); // the flag is read before every slice
    QCOMPARE(f.server.requestCount(), 1);
}

void LlmClientTest::rejectedKeyIsNeverEchoed()
{
    LlmFixture f;
    const QString key = QStringLiteral("sk-live-SECRET-0123456789");
    f.home.setEnv("QX_LLM_DUMP", f.home.filePath("dump.txt").toUtf8());

    // A provider that repeats the key it refused.
    f.server.enqueueJson(401, errorBody("Incorrect API key provided: " + key + "."));
    try {
        f.client("openai", "gpt-x", key).json("s", "p", simpleSchema(), Effort::Low);
        QFAIL("no error");
    } catch (const LlmError& e) {
        QVERIFY(e.fatal);
        QVERIFY2(!e.message().contains(key), qPrintable(e.message()));
        QVERIFY(!QString::fromUtf8(e.what()).contains(key));
        QVERIFY(e.message().startsWith("Ключът е отхвърлен: Incorrect API key provided: "));
    }

    // A non-JSON body and a reply dumped as invalid JSON hide it as well.
    LlmUsage usage;
    LlmClient client(LlmConfig{"openai", "gpt-x", key}, nullptr, &usage);
    Http::Response response;
    response.status = 500;
    response.body = "bad key " + key.toUtf8();
    QVERIFY(!client.errorText(response).contains(key));

    f.server.clear();
    f.server.setHandler([key](const LoopbackServer::Request&) {
        LoopbackServer::Reply r;
        r.body = chatReply("your key is " + key);
        return r;
    });
    QVERIFY_THROWS_EXCEPTION(LlmError, client.json("s", "p", simpleSchema(), Effort::Low));
    QFile dump(f.home.filePath("dump.txt"));
    QVERIFY(dump.open(QIODevice::ReadOnly));
    const QByteArray dumped = dump.readAll();
    QVERIFY(dumped.contains("your key is"));
    QVERIFY(!dumped.contains(key.toUtf8()));
}

void LlmClientTest::sharedClientCountsCallsFromManyThreads()
{
    LlmFixture f;
    f.server.setHandler([](const LoopbackServer::Request& request) {
        LoopbackServer::Reply r;
        r.delayMs = 20;
        const QString prompt = request.json()["messages"][0]["content"].toString();
        r.body = claudeReply(QStringLiteral(R"({"answer":"%1"})").arg(prompt), 10, 3);
        return r;
    });
    const LlmClient client = f.client("claude", "claude-haiku-5-5");
    constexpr int threadCount = 6;
    constexpr int callsEach = 4;
    QList<QThread*> threads;
    std::atomic<int> right{0};
    for (int t = 0; t < threadCount; ++t) {
        threads << QThread::create([&client, &right, t] {
            for (int c = 0; c < callsEach; ++c) {
                const QString prompt = QStringLiteral("t%1c%2").arg(t).arg(c);
                if (client.json("s", prompt, simpleSchema(), Effort::Low).value("answer").toString()
                    == prompt)
                    ++right;
            }
        });
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        QVERIFY(thread->wait(20000));
        delete thread;
    }
    QCOMPARE(right.load(), threadCount * callsEach);
    QCOMPARE(f.usage.calls.load(), threadCount * callsEach);
    QCOMPARE(f.usage.inputTokens.load(), 10 * threadCount * callsEach);
    QCOMPARE(f.usage.outputTokens.load(), 3 * threadCount * callsEach);
}

void LlmClientTest::hugeReplyIsFatalAndAskedOnce_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<int>("chunkBytes"); // 0: not chunked
    QTest::newRow("claude") << "claude" << 0;
    QTest::newRow("openai") << "openai" << 0;
    for (const char* provider : {"claude", "openai"}) {
        QTest::addRow("%s, chunked, endless", provider) << provider << 16384;
        QTest::addRow("%s, chunked, endless in tiny chunks", provider) << provider << 1024;
    }
}

void LlmClientTest::hugeReplyIsFatalAndAskedOnce()
{
    QFETCH(QString, provider);
    QFETCH(int, chunkBytes);
    // A valid answer followed by 300 MB of blanks, or by chunks of blanks that
    // never end: still valid JSON, but no model answers with so much.
    LlmFixture f;
    PauseRecorder pauses;
    LoopbackServer::Reply reply;
    reply.body = provider == "claude" ? claudeReply(R"({"answer":"a"})") : chatReply(R"({"answer":"a"})");
    reply.padding = chunkBytes > 0 ? 1ll << 40 : 300ll << 20;
    reply.unannounced = true;
    reply.chunkBytes = chunkBytes;
    f.server.enqueue(reply);
    const LlmClient client = f.client(provider, "m");

    // Beside a busy processor, which may hold the asking thread off while Qt's
    // network thread reads on (here for 100 ms after every 50 ms it runs); a
    // fault ends in a failed allocation, not a starved machine.
    BusyProcessor busy;
    QVERIFY(busy.pinned());
    busy.holdUp(50, 100);
    const PeakMemory::Cap cap(2000);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    try {
        client.json("s", "p", simpleSchema(), Effort::Low);
        QFAIL("no error");
    } catch (const LlmError& e) {
        QVERIFY(e.fatal);
        QCOMPARE(e.message(), QStringLiteral("Доставчикът на модела върна неприемлив отговор. "
                                             "Отговорът на сървъра е над 64 MB и е отказан."));
    }
    const double rise = PeakMemory::riseMb(before);
    QCOMPARE(f.server.requestCount(), 1);
    QCOMPARE(pauses.totalMs(), 0);
    // No more than the bound is ever held.
    QVERIFY2(rise < 100, qPrintable(QString::number(rise)));
}

// Replies are asked for as stored; one compressed all the same is read as
// the answer it is, while 256 KB that inflate to 256 MB are refused as any
// reply past the bound: fatal, asked once.
void LlmClientTest::compressedReplyIsInflatedOrRefused()
{
    LlmFixture f;
    PauseRecorder pauses;
    LoopbackServer::Reply zipped;
    zipped.body = GzipBomb::gzip(chatReply(R"({"answer":"a"})"));
    zipped.headers = {{"content-encoding", "gzip"}};
    f.server.enqueue(zipped);
    QCOMPARE(f.client("openai", "m").json("s", "p", simpleSchema(), Effort::Low).value("answer").toString(),
             QString("a"));

    LoopbackServer::Reply bomb;
    bomb.body = GzipBomb::ofZeros(256);
    bomb.headers = {{"content-encoding", "gzip"}};
    f.server.enqueue(bomb);
    const double before = PeakMemory::freshBaselineMb();
    QVERIFY(before >= 0);
    try {
        f.client("openai", "m").json("s", "p", simpleSchema(), Effort::Low);
        QFAIL("no error");
    } catch (const LlmError& e) {
        QVERIFY(e.fatal);
        QCOMPARE(e.message(), QStringLiteral("Доставчикът на модела върна неприемлив отговор. "
                                             "Отговорът на сървъра е над 64 MB и е отказан."));
    }
    const double rise = PeakMemory::riseMb(before);
    QCOMPARE(f.server.requestCount(), 2);
    QCOMPARE(pauses.totalMs(), 0);
    for (const LoopbackServer::Request& request : f.server.requests())
        QCOMPARE(request.header("accept-encoding"), QByteArray("identity"));
    QVERIFY2(rise < 100, qPrintable(QString::number(rise)));
}

void LlmClientTest::lastingFaultIsFatalAndTriedOnce_data()
{
    QTest::addColumn<QString>("base"); // {port}: the loopback server's
    QTest::addColumn<QString>("error");
    const QString lead = QStringLiteral("Не се получи годен отговор от доставчика на модела: ");
    // "localhost" is not among the names the server's certificate is for.
    QTest::newRow("a certificate for another server")
        << "https://localhost:{port}"
        << lead + QStringLiteral("Сертификатът на сървъра localhost:{port} не е приет: той е издаден за друг "
                                 "сървър. Заявката е прекратена.");
    QTest::newRow("a port out of range")
        << "https://127.0.0.1:{port}0"
        << lead + QStringLiteral("Заявката не е изпратена: портът „{port}0“ в адреса „https://127.0.0.1:{port}0“ "
                                 "не е число от 1 до 65535.");
}

// A fault the same request would meet again ends the call at once, with its
// reason: one handshake, or nothing sent at all, and no wait before an error
// the run then shows.
void LlmClientTest::lastingFaultIsFatalAndTriedOnce()
{
    QFETCH(QString, base);
    QFETCH(QString, error);
    LlmFixture f(LoopbackServer::Transport::Tls);
    PauseRecorder pauses;
    const QString port = QString::number(f.server.port());
    f.home.setEnv("QX_BASE_CLAUDE", base.replace("{port}", port).toUtf8());
    try {
        f.client("claude", "m").json("s", "p", simpleSchema(), Effort::Low);
        QFAIL("no error");
    } catch (const LlmError& e) {
        QVERIFY(e.fatal);
        QCOMPARE(e.message(), error.replace("{port}", port));
    }
    QCOMPARE(f.server.connections(), base.endsWith(port) ? 1 : 0);
    QCOMPARE(f.server.requestCount(), 0);
    QCOMPARE(pauses.totalMs(), 0);
}

QTEST_GUILESS_MAIN(LlmClientTest)
#include "tst_llmclient.moc"
