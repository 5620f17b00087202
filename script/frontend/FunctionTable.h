#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace Script {

// Who computes the value of a language function.
enum class FunctionServer : int {
    Interpreter, // a built-in of the language, computed by the interpreter
    Host,        // reaches outside the computation through Script::Host::call
};

// One language function (an upper-case word written with parentheses).
struct FunctionInfo {
    QString name;
    int minArgs = 0;
    int maxArgs = 0; // -1: no upper bound
    // The argument list shown in messages about the argument count.
    QString usage;
    FunctionServer server = FunctionServer::Interpreter;
    // Same arguments, same result, nothing outside the computation read:
    // allowed in evaluated (pure) code.
    bool pure = true;
    // Draws numbers from Script::Host::random; experiment code may still call it.
    bool random = false;
    // The ИЗИСКВА word a call needs; empty for none.
    QString capability;
    // Work outside the computation that a method shows on its diagram: the
    // static checks want ИЗИСКВА for it and warn about calls outside РАБОТИ.
    bool nodeWork = false;
};

// The one table of the language functions, read by the static checks, the
// interpreter's call dispatch and the evaluation sandbox. For built-ins the
// interpreter enforces the argument counts; a host function checks its own
// arguments with its own messages, so its counts here only describe it.
namespace FunctionTable {

// Every function: the built-ins in catalogue order, then the host functions.
const std::vector<FunctionInfo>& all();
// The function of that exact name, or null.
const FunctionInfo* find(const QString& name);
// Position of the function in all(), or -1.
int indexOf(const QString& name);
// The names of all(), in order (candidates for a near-name suggestion).
const QStringList& names();

} // namespace FunctionTable

} // namespace Script
