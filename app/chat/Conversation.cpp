#include "app/chat/Conversation.h"

#include "app/chat/ResearchSummary.h"
#include "app/chat/RuleReply.h"
#include "research/records/ContextMemory.h"
#include "services/llm/LlmClient.h"

#include <atomic>

namespace Conversation {

QString summary(const Request& request, QString* leaders)
{
    QString text = request.state;
    ContextMemory memory; // never the controller's: this one is ours alone
    if (!request.memoryPath.isEmpty() && memory.load(request.memoryPath)) {
        ResearchSummary::Part part = ResearchSummary::fromMemory(memory, request.question);
        text += part.text;
        if (leaders)
            *leaders = std::move(part.leaders);
    }
    return text;
}

Agents::ChatReply answer(const Request& request)
{
    QString leaders;
    const QString research = summary(request, &leaders);
    if (request.mayAsk) {
        // Its calls are the conversation's own, not the run's usage.
        const std::atomic<bool> never{false};
        LlmUsage usage;
        try {
            LlmClient client(request.config, request.cancel ? request.cancel.get() : &never, &usage);
            Agents::ChatReply reply = Agents::converse(client, request.question, research, request.history);
            if (!reply.reply.isEmpty())
                return reply;
        } catch (...) {
            // The scientist gets the rule reply instead of an error (a
            // cancelled call's reply is dropped with the controller).
        }
    }
    return RuleReply::reply(request.question, request.runStatus, request.now, leaders);
}

} // namespace Conversation
