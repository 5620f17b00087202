#pragma once

#include "services/http/Http.h"
#include "services/llm/Cancelled.h"
#include "services/llm/LlmConfig.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

// Asks a language model for exactly one JSON object that matches a JSON
// Schema. Immutable after construction and shared by the worker threads of a
// run: every call is const, the usage counters are atomics, and each request
// owns its network manager.
//
// Throws LlmError (fatal: trying again cannot help) and Cancelled (the run's
// stop flag was seen).
class LlmClient
{
public:
    // The stop flag and the usage record belong to the run and must outlive
    // the client; `cancel` may be null, `usage` never.
    LlmClient(LlmConfig config, const std::atomic<bool>* cancel, LlmUsage* usage);

    // Runs on the calling thread before each request of one json() call after
    // its first (the next attempt, a repeated post), so a caller that caps
    // requests sees every one actually sent. It may throw to send no more;
    // json() lets that exception through unchanged.
    using RequestGate = std::function<void()>;

    // The one structured call: up to 3 attempts, each one provider call
    // followed by extraction and repair of the JSON object. Under
    // QX_FAKE_LLM a sample object built from `schema` after 150 ms.
    QJsonObject json(const QString& system, const QString& prompt, const QJsonObject& schema, Effort effort,
                     const RequestGate& beforeFurtherRequest = {}) const;

    // What the calling thread's last json() call cost, however it ended: a
    // caller that keeps each answer counts each one with its own cost while
    // other calls of the run are still in flight.
    static LlmCost lastCallCost();

    // One call of the Anthropic Messages API; the reply's text.
    QString claude(const QString& system, const QString& prompt, const QJsonObject& schema,
                   Effort effort) const;
    // One OpenAI-compatible chat completion (OpenAI, DeepSeek, Moonshot);
    // the first choice's message text.
    QString openAiCompatible(const QString& system, const QString& prompt, const QJsonObject& schema,
                             Effort effort) const;

    // The POST both protocols share: up to 4 tries with waits of 2, 4 and 8 s
    // (or the server's retry-after, at most 60 s) that a stop cuts short.
    Http::Response postWithRetry(const QUrl& url, const Http::Headers& headers, const QByteArray& body,
                                 const std::atomic<bool>* cancel) const;
    // The readable error of a failed reply; never holds the API key.
    QString errorText(const Http::Response& response) const;
    // Returns for a 2xx status, throws LlmError otherwise.
    void checkStatus(const Http::Response& response) const;

    // The effort as the Messages API names it: "low", "medium", "high".
    static QString effortWord(Effort effort);

    // Sample replies without a model. `question`, when given, marks every
    // sample text, so that replies to different questions differ.
    static QJsonValue fakeValue(const QJsonObject& schema, int index, const QString& prompt,
                                const QString& question = {});
    // The sample reply of the sample mode: texts marked by their question.
    static QJsonObject fakeReply(const QJsonObject& schema, const QString& prompt);
    static QString fakeCode(const QString& prompt);
    static QString fakeProgram();
    // Sets the process-wide rotation of code and program samples back to the
    // start, as at program start. For tests.
    static void resetFakeCounters();

private:
    // One provider reply: into the run's usage and the thread's call cost.
    void count(qint64 inputTokens, qint64 outputTokens) const;
    QString withoutKey(QString text) const;
    void dumpReply(const QString& parseError, int offset, const QString& reply) const;

    LlmConfig m_config;
    const std::atomic<bool>* m_cancel;
    LlmUsage* m_usage;
};
