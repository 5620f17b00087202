#include "services/llm/LlmClient.h"

#include "services/llm/LlmMessages.h"
#include "services/llm/ReplyJson.h"
#include "services/llm/RunPause.h"
#include "services/providers/ProviderTable.h"

#include <QFile>
#include <QJsonDocument>
#include <QMutex>

#include <utility>

namespace {

constexpr int attempts = 3;
constexpr int triesPerPost = 4;
constexpr int maxRetryAfterS = 60;
constexpr int sampleDelayMs = 150;
// Shorter keys are no secret worth hiding, and masking them would mangle
// ordinary words of a message.
constexpr int minHiddenKeyLength = 8;

bool stopped(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// Dump records from parallel tasks must not interleave.
QMutex dumpMutex;

// The gate of the json() call running on this thread. The posts happen deep
// in the protocol functions, always on the thread that called json().
struct GateScope {
    const LlmClient::RequestGate* gate = nullptr;
    bool sent = false;
    GateScope* outer = nullptr;
};
thread_local GateScope* currentGate = nullptr;

// The cost of the json() call running, or last run, on this thread.
thread_local LlmCost callCost;

class GateInstall
{
public:
    explicit GateInstall(GateScope* scope) : m_scope(scope)
    {
        m_scope->outer = std::exchange(currentGate, m_scope);
    }
    ~GateInstall() { currentGate = m_scope->outer; }
    GateInstall(const GateInstall&) = delete;
    GateInstall& operator=(const GateInstall&) = delete;

private:
    GateScope* m_scope;
};

void passGate()
{
    GateScope* scope = currentGate;
    if (!scope || !scope->gate || !*scope->gate)
        return;
    if (scope->sent)
        (*scope->gate)();
    scope->sent = true;
}

} // namespace

LlmClient::LlmClient(LlmConfig config, const std::atomic<bool>* cancel, LlmUsage* usage)
    : m_config(std::move(config)), m_cancel(cancel), m_usage(usage)
{}

QJsonObject LlmClient::json(const QString& system, const QString& prompt, const QJsonObject& schema,
                            Effort effort, const RequestGate& beforeFurtherRequest) const
{
    callCost = LlmCost();
    if (stopped(m_cancel))
        throw Cancelled();

    if (qEnvironmentVariableIsSet("QX_FAKE_LLM")) {
        count(0, 0);
        RunPause::sleep(sampleDelayMs);
        return fakeReply(schema, prompt);
    }

    if (m_config.apiKey.isEmpty())
        throw LlmError(LlmMessages::noKey.arg(ProviderTable::name(m_config.provider)), true);

    GateScope scope{&beforeFurtherRequest};
    const GateInstall installed(&scope);
    for (int attempt = 1;; ++attempt) {
        if (stopped(m_cancel))
            throw Cancelled();
        try {
            const QString reply = ProviderTable::model(m_config.provider).protocol == ChatProtocol::Messages
                ? claude(system, prompt, schema, effort)
                : openAiCompatible(system, prompt, schema, effort);
            const ReplyJson::Outcome outcome = ReplyJson::parseObject(reply);
            if (outcome.ok)
                return outcome.object;
            if (qEnvironmentVariableIsSet("QX_LLM_DUMP"))
                dumpReply(outcome.error, outcome.offset, reply);
            throw LlmError(LlmMessages::invalidJson, false);
        } catch (const LlmError& error) {
            if (error.fatal || attempt >= attempts)
                throw;
        }
    }
}

LlmCost LlmClient::lastCallCost()
{
    return callCost;
}

void LlmClient::count(qint64 inputTokens, qint64 outputTokens) const
{
    m_usage->calls.fetch_add(1);
    m_usage->inputTokens.fetch_add(inputTokens);
    m_usage->outputTokens.fetch_add(outputTokens);
    ++callCost.calls;
    callCost.inputTokens += inputTokens;
    callCost.outputTokens += outputTokens;
}

QString LlmClient::effortWord(Effort effort)
{
    switch (effort) {
    case Effort::Low:
        return QStringLiteral("low");
    case Effort::Medium:
        return QStringLiteral("medium");
    case Effort::High:
        return QStringLiteral("high");
    }
    return QStringLiteral("medium");
}

Http::Response LlmClient::postWithRetry(const QUrl& url, const Http::Headers& headers, const QByteArray& body,
                                        const std::atomic<bool>* cancel) const
{
    for (int i = 0;; ++i) {
        passGate();
        const Http::Response response = Http::post(url, headers, body, Http::modelCall, cancel);
        if (response.cancelled || stopped(cancel))
            throw Cancelled();
        if (!Http::retryable(response) || i == triesPerPost - 1)
            return response;
        const int waitS = response.retryAfter > 0 ? qMin(response.retryAfter, maxRetryAfterS) : 2 << i;
        RunPause::wait(waitS * 1000, cancel);
    }
}

QString LlmClient::errorText(const Http::Response& response) const
{
    const QJsonObject body = QJsonDocument::fromJson(response.body).object();
    const QJsonValue error = body.value(QLatin1String("error"));
    if (error.isObject()) {
        const QJsonValue message = error.toObject().value(QLatin1String("message"));
        if (message.isString() && !message.toString().isEmpty())
            return withoutKey(message.toString());
    }
    if (!response.error.isEmpty())
        return withoutKey(response.error);
    return withoutKey(QString::fromUtf8(response.body.left(300)));
}

void LlmClient::checkStatus(const Http::Response& response) const
{
    const int status = response.status;
    if (status >= 200 && status <= 299)
        return;
    // No model answers with so much, or so slowly: the same request would
    // bring it again.
    if (response.tooLarge || response.pastDeadline)
        throw LlmError(LlmMessages::replyRefused.arg(response.error), true);
    // An address, a certificate or a proxy that fails the same way each time.
    if (response.permanent)
        throw LlmError(LlmMessages::noReply.arg(errorText(response)), true);
    const QString message = errorText(response);
    if (status == 401 || status == 403)
        throw LlmError(LlmMessages::keyRejected.arg(message), true);
    if (status == 402)
        throw LlmError(LlmMessages::noFunds.arg(message), true);
    if (status == 404)
        throw LlmError(LlmMessages::modelNotFound.arg(message), true);
    if (status == 0)
        throw LlmError(LlmMessages::noReply.arg(message), false);
    throw LlmError(LlmMessages::otherStatus.arg(QString::number(status), message), false);
}

// Providers echo a rejected key in their messages; it must never reach an
// error text, a log or the dump file.
QString LlmClient::withoutKey(QString text) const
{
    const QString key = m_config.apiKey.trimmed();
    if (key.size() >= minHiddenKeyLength)
        text.replace(key, LlmMessages::hiddenKey);
    return text;
}

void LlmClient::dumpReply(const QString& parseError, int offset, const QString& reply) const
{
    const QByteArray record = "=== " + parseError.toUtf8() + " @" + QByteArray::number(offset) + "\n"
        + withoutKey(reply).toUtf8() + "\n";
    QMutexLocker lock(&dumpMutex);
    QFile file(qEnvironmentVariable("QX_LLM_DUMP"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(record);
}
