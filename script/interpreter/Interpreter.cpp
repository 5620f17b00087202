/*
 * Puts a thin front before the tree walker: the constructor makes one TreeWalker for the program
 * and the host, and the other calls pass straight on to it. The state of a run therefore lives in
 * the walker, and code that uses Interpreter.h does not need its definition.
 */
#include "script/interpreter/Interpreter.h"

#include "script/interpreter/TreeWalker.h"

namespace Script {

Interpreter::Interpreter(const Program& program, Host& host)
    : m_walker(std::make_unique<TreeWalker>(program, host))
{}

// Defined here, where TreeWalker is a complete type: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
Interpreter::~Interpreter() = default;

bool Interpreter::addLibrary(const Program& library, QString* error)
{
    return m_walker->addLibrary(library, error);
}

void Interpreter::setVariable(const QString& name, const Value& value)
{
    m_walker->setVariable(name, value);
}

void Interpreter::setLimits(const Limits& limits)
{
    m_walker->setLimits(limits);
}

void Interpreter::setResolveNames(bool resolve)
{
    m_walker->setResolveNames(resolve);
}

void Interpreter::setCompact(bool compact)
{
    m_walker->setCompact(compact);
}

RunResult Interpreter::run()
{
    return m_walker->run();
}

bool Interpreter::describeParams(std::vector<ParamDescription>* out, Diagnostic* error)
{
    return m_walker->describeParams(out, error);
}

const QHash<QString, Value>& Interpreter::globals() const
{
    return m_walker->globals();
}

qint64 Interpreter::steps() const
{
    return m_walker->steps();
}

qint64 Interpreter::treeWalkerFallbacks() const
{
    return m_walker->fallbacks();
}

quint64 Interpreter::memoryMeasures() const
{
    return m_walker->memoryMeasures();
}

} // namespace Script
