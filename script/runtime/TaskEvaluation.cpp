#include "script/runtime/TaskEvaluation.h"

#include "script/library/Bundle.h"

namespace Script {

TaskEvaluator::~TaskEvaluator() = default;
ProgramSandbox::~ProgramSandbox() = default;

// The one place where a run meets the evaluation library; until the sandbox
// and the task evaluator are built in, a run has neither.
Evaluation evaluationOf(const Bundle&)
{
    return {};
}

} // namespace Script
