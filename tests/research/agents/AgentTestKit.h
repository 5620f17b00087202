#pragma once

// A bench for the agent roles: the real LlmClient talks OpenAI-compatible chat
// completions (a Moonshot K3 model, so the effort goes on the wire) to one
// loopback server, and the real OpenAlex client talks to another.

#include "research/agents/AgentContext.h"
#include "research/records/ContextMemory.h"
#include "research/records/RunParams.h"
#include "services/literature/OpenAlex.h"
#include "services/literature/OpenAlexUsage.h"
#include "services/llm/LlmClient.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <atomic>

namespace AgentTestKit {

// What one model request carried.
struct ModelCall {
    QString system;     // the role's system text
    QString prompt;     // the user message
    QJsonObject schema; // the reply schema
    QString effort;     // "low" or "medium"
};

// The text the chat-completions protocol puts between the system text and the
// schema for providers that get the schema in the system text.
inline const QString schemaMarker = QStringLiteral("\n\nОтговори само с JSON обект по тази JSON Schema:\n");

inline ModelCall modelCall(const LoopbackServer::Request& request)
{
    const QJsonObject body = request.json().object();
    const QJsonArray messages = body.value(QLatin1String("messages")).toArray();
    ModelCall call;
    const QString system = messages.at(0).toObject().value(QLatin1String("content")).toString();
    const qsizetype marker = system.indexOf(schemaMarker);
    call.system = marker < 0 ? system : system.left(marker);
    if (marker >= 0) {
        call.schema =
            QJsonDocument::fromJson(system.mid(marker + schemaMarker.size()).toUtf8()).object();
    }
    call.prompt = messages.at(1).toObject().value(QLatin1String("content")).toString();
    // Moonshot K3 models take "low" as "low" and "medium" as "high".
    const QString wire = body.value(QLatin1String("reasoning_effort")).toString();
    call.effort = wire == QLatin1String("high") ? QStringLiteral("medium") : wire;
    return call;
}

inline QByteArray chatCompletion(const QJsonObject& content)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"),
                               QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))}};
    const QJsonObject reply{
        {QStringLiteral("choices"),
         QJsonArray{QJsonObject{{QStringLiteral("message"), message},
                                {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}},
        {QStringLiteral("usage"),
         QJsonObject{{QStringLiteral("prompt_tokens"), 10}, {QStringLiteral("completion_tokens"), 5}}},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

inline QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// A topic or work list as the index's search replies give it.
inline QByteArray resultsPage(const QJsonArray& results, int count = -1)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("meta"),
                                      QJsonObject{{QStringLiteral("count"),
                                                   count < 0 ? int(results.size()) : count}}},
                                     {QStringLiteral("results"), results}})
        .toJson(QJsonDocument::Compact);
}

class Bench
{
public:
    explicit Bench(const QVariantMap& parameters = {})
        : llm(prepare(), &stop, &usage)
        , openAlex(QString(), &openAlexUsage, &stop)
        , params(RunParams::from(parameters))
    {
        memory.goal = QStringLiteral("Да се съкратят закъсненията в строителни проекти");
    }

    AgentContext context()
    {
        AgentContext ctx;
        ctx.llm = &llm;
        ctx.openAlex = &openAlex;
        ctx.params = &params;
        ctx.memory = &memory;
        return ctx;
    }

    void reply(const QJsonObject& content) { model.enqueueJson(200, chatCompletion(content)); }
    void reply(const char* json) { reply(parse(json)); }

    QList<ModelCall> calls() const
    {
        QList<ModelCall> all;
        for (const LoopbackServer::Request& request : model.requests())
            all.append(modelCall(request));
        return all;
    }
    ModelCall call(int index) const { return modelCall(model.request(index)); }

    TempHome home;
    LoopbackServer model;
    LoopbackServer index;
    std::atomic<bool> stop{false};
    LlmUsage usage;
    OpenAlexUsage openAlexUsage;
    LlmClient llm;
    OpenAlex openAlex;
    RunParams params;
    ContextMemory memory;

private:
    LlmConfig prepare()
    {
        home.unsetEnv("QX_FAKE_LLM");
        home.unsetEnv("QX_LLM_DUMP");
        home.setEnv("QX_BASE_KIMI", model.baseUrl().toUtf8());
        home.setEnv("QX_BASE_OPENALEX", index.baseUrl().toUtf8());
        return LlmConfig{QStringLiteral("kimi"), QStringLiteral("kimi-k3-test"), QStringLiteral("test-key")};
    }
};

} // namespace AgentTestKit
