#include "services/llm/LlmClient.h"

#include "services/http/Endpoints.h"
#include "services/llm/LlmMessages.h"
#include "services/providers/ProviderTable.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Moonshot's K3 models take their own effort words.
QString kimiEffort(Effort effort)
{
    switch (effort) {
    case Effort::High:
        return QStringLiteral("max");
    case Effort::Low:
        return QStringLiteral("low");
    case Effort::Medium:
        break;
    }
    return QStringLiteral("high");
}

} // namespace

QString LlmClient::openAiCompatible(const QString& system, const QString& prompt, const QJsonObject& schema,
                                    Effort effort) const
{
    // Any provider that is not a chat-completions one is asked as OpenAI.
    const ProviderRow& named = ProviderTable::model(m_config.provider);
    const ProviderRow& provider =
        named.protocol == ChatProtocol::ChatCompletions ? named : ProviderTable::row(Provider::OpenAi);
    const bool kimi = provider.provider == Provider::Kimi;

    const QString url = Endpoints::base(provider) + QLatin1String(provider.chatRoute);
    QString systemText = system;
    QJsonObject body{{"model", m_config.model}};
    if (!provider.strictSchema) {
        // No strict schema: it travels in the system text and the reply is
        // only asked to be a JSON object.
        systemText += LlmMessages::schemaInSystem
            + QString::fromUtf8(QJsonDocument(schema).toJson(QJsonDocument::Compact));
        if (m_config.model != u"deepseek-reasoner")
            body.insert("response_format", QJsonObject{{"type", "json_object"}});
        if (kimi && m_config.model.startsWith(u"kimi-k3"))
            body.insert("reasoning_effort", kimiEffort(effort));
    } else {
        body.insert("response_format",
                    QJsonObject{{"type", "json_schema"},
                                {"json_schema",
                                 QJsonObject{{"name", "result"}, {"strict", true}, {"schema", schema}}}});
    }
    body.insert("messages",
                QJsonArray{QJsonObject{{"role", "system"}, {"content", systemText}},
                           QJsonObject{{"role", "user"}, {"content", prompt}}});

    const Http::Headers headers = Http::Headers{{"content-type", "application/json"}}
        + ProviderTable::keyHeaders(provider, m_config.apiKey);
    const Http::Response response =
        postWithRetry(QUrl(url), headers, QJsonDocument(body).toJson(QJsonDocument::Compact), m_cancel);
    checkStatus(response);

    const QJsonObject reply = QJsonDocument::fromJson(response.body).object();
    const QJsonObject counts = reply.value("usage").toObject();
    count(counts.value("prompt_tokens").toInteger(), counts.value("completion_tokens").toInteger());

    const QJsonObject choice = reply.value("choices").toArray().at(0).toObject();
    const QJsonObject message = choice.value("message").toObject();
    const QString refusal = message.value("refusal").toString();
    if (!refusal.isEmpty())
        throw LlmError(LlmMessages::chatRefused.arg(refusal), false);
    if (choice.value("finish_reason").toString() == u"length")
        throw LlmError(LlmMessages::chatTruncated, false);
    return message.value("content").toString();
}
