#pragma once

// Shared fixtures of the model-client tests (header only).

#include "services/llm/LlmClient.h"
#include "services/llm/RunPause.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QTest>

#include <functional>
#include <utility>

// The effort of a data row, written as its wire word.
inline Effort effortFrom(const QString& word)
{
    return word == u"high" ? Effort::High : word == u"medium" ? Effort::Medium : Effort::Low;
}

// Replaces every wait of the client for its lifetime and records each one,
// with the number of requests the server had seen when it began.
class PauseRecorder
{
public:
    explicit PauseRecorder(const LoopbackServer* server = nullptr,
                           std::function<void(int)> also = {})
    {
        RunPause::setHook([this, server, also](int ms) {
            {
                QMutexLocker lock(&m_mutex);
                m_pauses.append({server ? server->requestCount() : 0, ms});
            }
            if (also)
                also(ms);
        });
    }
    ~PauseRecorder() { RunPause::setHook({}); }
    PauseRecorder(const PauseRecorder&) = delete;
    PauseRecorder& operator=(const PauseRecorder&) = delete;

    QList<std::pair<int, int>> pauses() const
    {
        QMutexLocker lock(&m_mutex);
        return m_pauses;
    }

    int totalMs() const
    {
        int sum = 0;
        for (const auto& p : pauses())
            sum += p.second;
        return sum;
    }

    // Milliseconds waited after the n-th request (1-based) before the next one.
    int waitedAfterRequest(int n) const
    {
        int sum = 0;
        for (const auto& p : pauses())
            if (p.first == n)
                sum += p.second;
        return sum;
    }

private:
    mutable QMutex m_mutex;
    QList<std::pair<int, int>> m_pauses;
};

// A temporary home whose four provider addresses point at one loopback
// server, with the sample mode and the dump file off.
class LlmFixture
{
public:
    explicit LlmFixture(LoopbackServer::Transport transport = LoopbackServer::Transport::Plain)
        : server(transport)
    {
        for (const char* name : {"QX_BASE_CLAUDE", "QX_BASE_OPENAI", "QX_BASE_DEEPSEEK",
                                 "QX_BASE_KIMI"})
            home.setEnv(name, server.baseUrl().toUtf8());
        home.unsetEnv("QX_FAKE_LLM");
        home.unsetEnv("QX_LLM_DUMP");
    }

    LlmClient client(const QString& provider, const QString& model,
                     const QString& key = QStringLiteral("test-key"),
                     const std::atomic<bool>* cancel = nullptr)
    {
        return LlmClient(LlmConfig{provider, model, key}, cancel, &usage);
    }

    LoopbackServer server;
    TempHome home;
    LlmUsage usage;
};

inline QJsonObject simpleSchema()
{
    return QJsonObject{{"type", "object"},
                       {"properties", QJsonObject{{"answer", QJsonObject{{"type", "string"}}}}},
                       {"required", QJsonArray{"answer"}},
                       {"additionalProperties", false}};
}

// A Messages API reply with one text block.
inline QByteArray claudeReply(const QString& text, int in = 11, int out = 7,
                              const QString& stopReason = QStringLiteral("end_turn"))
{
    const QJsonObject reply{
        {"type", "message"},
        {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
        {"stop_reason", stopReason},
        {"usage", QJsonObject{{"input_tokens", in}, {"output_tokens", out}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// A chat-completions reply with one choice.
inline QByteArray chatReply(const QString& content, int in = 13, int out = 5,
                            const QString& finishReason = QStringLiteral("stop"))
{
    const QJsonObject reply{
        {"choices",
         QJsonArray{QJsonObject{{"index", 0},
                                {"finish_reason", finishReason},
                                {"message", QJsonObject{{"role", "assistant"},
                                                        {"content", content}}}}}},
        {"usage", QJsonObject{{"prompt_tokens", in}, {"completion_tokens", out}}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

inline QByteArray errorBody(const QString& message)
{
    return QJsonDocument(QJsonObject{{"error", QJsonObject{{"type", "error"},
                                                           {"message", message}}}})
        .toJson(QJsonDocument::Compact);
}

// One row of a provider's readsReply table (reply, text, error, input, output):
// the reply gives that text or that retryable error and counts those tokens.
inline void checkReadsReply(const QString& provider, const QString& model,
                            const std::function<QString(const LlmClient&)>& ask)
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QFETCH(int, input);
    QFETCH(int, output);

    LlmFixture f;
    f.server.enqueueJson(200, reply);
    const LlmClient client = f.client(provider, model);
    try {
        QCOMPARE(ask(client), text);
        QVERIFY(error.isEmpty());
    } catch (const LlmError& e) {
        QCOMPARE(e.message(), error);
        QVERIFY(!e.fatal);
    }
    QCOMPARE(f.usage.calls.load(), 1);
    QCOMPARE(f.usage.inputTokens.load(), input);
    QCOMPARE(f.usage.outputTokens.load(), output);
}
