#pragma once
// The loopback model of the benchmarks that run research: what the Messages
// API would answer to a request, a well-formed sample of its schema.
#include "services/llm/LlmClient.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>

namespace SampleReplies {

inline LoopbackServer::Reply messagesReply(const LoopbackServer::Request& request)
{
    const QJsonObject body = request.json().object();
    const QJsonObject schema =
        body.value("output_config").toObject().value("format").toObject().value("schema").toObject();
    const QString prompt = body.value("messages").toArray().at(0).toObject().value("content").toString();
    const QJsonValue sample = LlmClient::fakeValue(schema, 0, prompt);
    const QString text = QString::fromUtf8(QJsonDocument(sample.toObject()).toJson(QJsonDocument::Compact));
    LoopbackServer::Reply reply;
    reply.body =
        QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                                  {"stop_reason", "end_turn"},
                                  {"usage", QJsonObject{{"input_tokens", 12}, {"output_tokens", 4}}}})
            .toJson(QJsonDocument::Compact);
    return reply;
}

// The model above and a literature index that finds nothing, both on the
// loopback, with a key and the base addresses in the home's environment; the
// update check asks the index too, so that no benchmark reaches the internet.
struct Servers {
    using Variables = QList<QPair<QByteArray, QByteArray>>;

    Servers()
    {
        model.setHandler(messagesReply);
        literature.setHandler([](const LoopbackServer::Request&) {
            LoopbackServer::Reply reply;
            reply.body = R"({"meta": {"count": 0}, "results": []})";
            return reply;
        });
    }

    explicit Servers(TempHome& home) : Servers()
    {
        for (const auto& [name, value] : environment())
            home.setEnv(name.constData(), value);
    }

    // For a home that is made after the servers.
    Variables environment() const
    {
        return {{"ANTHROPIC_API_KEY", "sk-bench"},
                {"QX_BASE_CLAUDE", model.baseUrl().toUtf8()},
                {"QX_BASE_OPENALEX", literature.baseUrl().toUtf8()},
                {"QX_UPDATE_ROOT", literature.baseUrl().toUtf8()}};
    }

    LoopbackServer model;
    LoopbackServer literature;
};

} // namespace SampleReplies
