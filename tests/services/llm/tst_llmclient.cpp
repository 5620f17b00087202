#include "LlmTestKit.h"

#include "services/llm/LlmClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>

class LlmClientTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTripsEveryProviderThroughItsAddress_data();
    void roundTripsEveryProviderThroughItsAddress();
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
    const QJsonObject result = client.json("sys", "prompt", simpleSchema(), "low");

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

QTEST_GUILESS_MAIN(LlmClientTest)
#include "tst_llmclient.moc"
