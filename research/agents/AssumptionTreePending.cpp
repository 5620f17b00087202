#include "research/agents/AssumptionTree.h"

#include "services/llm/LlmConfig.h"

namespace Agents {

// The tree-of-assumptions search is built separately; until it is part of the
// program a run with ToT switch 1 on ends with a clear message instead of
// quietly taking the plain path.
void growAssumptionTree(const AgentContext&, const Direction&, const Literature&, int,
                        const GenerationRun&, GenerationResult&)
{
    throw LlmError(QStringLiteral("Търсенето с дърво на допусканията (ToT 1) още не е налично. "
                                  "Изключете ToT 1 в параметрите на изследването."),
                   true);
}

} // namespace Agents
