// The built-in functions the interpreter computes, by name. callBuiltin
// finds a call's row of FunctionTable, checks the argument count against it
// and calls the member named here; a built-in without a member stops the run
// with a clear message until the built-in library is written.
#include "script/interpreter/Interpreter.h"

namespace Script {

const QHash<QString, Interpreter::BuiltinFunction>& Interpreter::builtinFunctions()
{
    static const QHash<QString, BuiltinFunction> table;
    return table;
}

} // namespace Script
