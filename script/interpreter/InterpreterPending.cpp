// ПАРАЛЕЛНО blocks are still to come. Until then they stop the run with a
// clear message instead of doing something half right.
#include "script/interpreter/Interpreter.h"

#include "script/interpreter/InterpreterMessages.h"

namespace Script {

using namespace InterpreterMessages;

Value Interpreter::evalParallel(const ParallelExpr& e)
{
    notInBranch(e, u"ПАРАЛЕЛНО");
    throw runtimeError(e, notYetSupported.arg(QStringLiteral("ПАРАЛЕЛНО")));
}

} // namespace Script
