#include "research/agents/AgentCall.h"

#include "research/agents/AgentSystemText.h"
#include "research/agents/KeptCalls.h"

namespace Agents {

QJsonObject callAgent(const AgentContext& context, const QString& role, const QString& prompt,
                      const QJsonObject& schema, Effort effort)
{
    return askModel(*context.llm, agentSystemText(role), prompt, schema, effort);
}

} // namespace Agents
