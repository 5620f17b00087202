#include "services/llm/LlmClient.h"

#include "services/http/Endpoints.h"
#include "services/llm/LlmTexts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Moonshot's K3 models take their own effort words.
QString kimiEffort(const QString& effort)
{
    if (effort == u"high")
        return QStringLiteral("max");
    if (effort == u"low")
        return QStringLiteral("low");
    return QStringLiteral("high");
}

} // namespace

QString LlmClient::openAiCompatible(const QString& system, const QString& prompt,
                                    const QJsonObject& schema, const QString& effort) const
{
    const bool deepseek = config.provider == u"deepseek";
    const bool kimi = config.provider == u"kimi";

    QString url;
    QString systemText = system;
    QJsonObject body{{"model", config.model}};
    if (deepseek || kimi) {
        // These take no strict schema: it travels in the system text and the
        // reply is only asked to be a JSON object.
        url = deepseek ? Endpoints::deepseek() + QStringLiteral("/chat/completions")
                       : Endpoints::kimi() + QStringLiteral("/v1/chat/completions");
        systemText += QString::fromUtf8(LlmTexts::schemaInSystem)
                      + QString::fromUtf8(QJsonDocument(schema).toJson(QJsonDocument::Compact));
        if (config.model != u"deepseek-reasoner")
            body.insert("response_format", QJsonObject{{"type", "json_object"}});
        if (kimi && config.model.startsWith(u"kimi-k3"))
            body.insert("reasoning_effort", kimiEffort(effort));
    } else {
        url = Endpoints::openai() + QStringLiteral("/v1/chat/completions");
        body.insert("response_format",
                    QJsonObject{{"type", "json_schema"},
                                {"json_schema", QJsonObject{{"name", "result"},
                                                            {"strict", true},
                                                            {"schema", schema}}}});
    }
    body.insert("messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", systemText}},
                                       QJsonObject{{"role", "user"}, {"content", prompt}}});

    const Http::Headers headers = {{"content-type", "application/json"},
                                   {"authorization", "Bearer " + config.apiKey.toUtf8()}};
    const Http::Response response = postWithRetry(
        QUrl(url), headers, QJsonDocument(body).toJson(QJsonDocument::Compact), cancel);
    checkStatus(response);

    const QJsonObject reply = QJsonDocument::fromJson(response.body).object();
    const QJsonObject counts = reply.value("usage").toObject();
    usage->calls.fetch_add(1);
    usage->inputTokens.fetch_add(counts.value("prompt_tokens").toInteger());
    usage->outputTokens.fetch_add(counts.value("completion_tokens").toInteger());

    const QJsonObject choice = reply.value("choices").toArray().at(0).toObject();
    const QJsonObject message = choice.value("message").toObject();
    const QString refusal = message.value("refusal").toString();
    if (!refusal.isEmpty())
        throw LlmError(QString::fromUtf8(LlmTexts::chatRefused).arg(refusal), false);
    if (choice.value("finish_reason").toString() == u"length")
        throw LlmError(QString::fromUtf8(LlmTexts::chatTruncated), false);
    return message.value("content").toString();
}
