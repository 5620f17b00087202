#pragma once

// Shared fixtures of the session controller's tests (header only).

#include "app/RunController.h"
#include "app/models/RowModel.h"
#include "app/engines/EngineFactories.h"
#include "research/supervisor/AgentCalls.h"
#include "research/supervisor/SupervisorTestKit.h"
#include "services/llm/LlmClient.h"
#include "support/LoopbackServer.h"
#include "support/NumberedReplies.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <memory>

namespace ControllerTestKit {

// No key from the machine, and every service at a port where nobody listens.
inline void isolate(TempHome& home)
{
    for (const char* name : {"QX_FAKE_LLM", "ANTHROPIC_API_KEY", "OPENAI_API_KEY", "DEEPSEEK_API_KEY",
                             "MOONSHOT_API_KEY", "OPENALEX_API_KEY"})
        home.unsetEnv(name);
    for (const char* name : {"QX_BASE_CLAUDE", "QX_BASE_OPENAI", "QX_BASE_DEEPSEEK", "QX_BASE_KIMI",
                             "QX_BASE_OPENALEX", "QX_BASE_BRAVE"})
        home.setEnv(name, "http://127.0.0.1:9");
}

// The real roles, except that configuring the search waits at a latch.
class GatedAgents : public AgentCalls
{
public:
    explicit GatedAgents(SupervisorTestKit::Latch* gate) : m_gate(gate) {}
    Agents::Configuration configure(const AgentContext& ctx, int n) const override
    {
        // The wait comes before the real work, so a test can act while the configuration has not
        // yet begun.
        m_gate->hold();
        return AgentCalls::configure(ctx, n);
    }

private:
    // Not owned: the latch must outlive the engines that use it.
    SupervisorTestKit::Latch* m_gate;
};

inline EngineFactories::Supervisors gatedEngines(SupervisorTestKit::Latch* gate)
{
    // Each supervisor gets its own GatedAgents, but all those from one factory share the same
    // latch.
    return [gate](Supervisor::Setup setup, QObject* parent) {
        return new Supervisor(std::move(setup), std::make_unique<GatedAgents>(gate), parent);
    };
}

// A literature index that finds nothing.
inline LoopbackServer::Reply emptyIndex(const LoopbackServer::Request&)
{
    LoopbackServer::Reply reply;
    reply.body = R"({"meta": {"count": 0}, "results": []})";
    return reply;
}

// What the Messages API would answer: a well-formed sample of the schema.
inline LoopbackServer::Reply messagesReply(const LoopbackServer::Request& request)
{
    // Shared by all calls in the process and atomic, so concurrent requests still get different
    // numbers, starting at 1.
    static std::atomic<int> replies{0};
    const QJsonObject body = request.json().object();
    const QJsonObject schema =
        body.value("output_config").toObject().value("format").toObject().value("schema").toObject();
    const QString prompt = body.value("messages").toArray().at(0).toObject().value("content").toString();
    const QJsonValue sample = NumberedReplies::numbered(LlmClient::fakeValue(schema, 0, prompt), ++replies);
    // The sample travels as JSON text inside a JSON string, so the client has to parse twice:
    // {"a":1} is sent as "{\"a\":1}".
    const QString text = QString::fromUtf8(QJsonDocument(sample.toObject()).toJson(QJsonDocument::Compact));
    LoopbackServer::Reply reply;
    // The usage is fixed, so token totals can be foretold: three replies add up to 36 in and 12
    // out.
    reply.body = QJsonDocument(QJsonObject{{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}},
                                           {"stop_reason", "end_turn"},
                                           {"usage", QJsonObject{{"input_tokens", 12}, {"output_tokens", 4}}}})
                     .toJson(QJsonDocument::Compact);
    return reply;
}

inline QString systemText(const LoopbackServer::Request& request)
{
    // Gives an empty string when the request has no system prompt or it is not a plain string.
    return request.json().object().value("system").toString();
}

} // namespace ControllerTestKit
