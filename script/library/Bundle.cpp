/*
 * Parses a method script together with the scripts it includes, cross-checks them, and builds an
 * interpreter from the result. Loading does not stop at a problem: each finding is appended to one
 * shared diagnostics list, and a bundle is returned even when it has errors. An include ends up
 * either as the bundle's single task, kept as text, or as a parsed function library. The list then
 * acts as a gate, since a single error in it keeps an interpreter from being created, while
 * warnings do not.
 */
#include "script/library/Bundle.h"

#include "script/frontend/Parser.h"
#include "script/interpreter/Interpreter.h"
#include "script/library/LibraryMessages.h"

#include <QHash>

namespace Script {

std::unique_ptr<Bundle> Bundle::load(const ScriptSnapshot& snapshot)
{
    std::unique_ptr<Bundle> bundle(new Bundle());
    bundle->program = Parser::parse(snapshot.text, Dialect::scientist());
    bundle->diagnostics = bundle->program->diagnostics;
    const Header& method = bundle->program->header;

    // Function name to the include that defines it; empty for the method.
    QHash<QString, QString> owners;
    for (const auto& function : bundle->program->functions)
        owners.insert(function->name, QString());

    // Checks only that the names in the method's header exist in the snapshot; the loop below goes
    // through the snapshot itself, whether or not the header names an entry.
    for (const QString& name : method.includes) {
        const bool present = std::any_of(snapshot.includes.cbegin(), snapshot.includes.cend(),
                                         [&name](const auto& include) { return include.first == name; });
        if (!present)
            bundle->addError(LibraryMessages::includeMissing.arg(name));
    }

    for (const auto& [name, text] : snapshot.includes) {
        std::unique_ptr<Program> included = Parser::parse(text, Dialect::scientist());
        const Header& header = included->header;
        if (header.isTask) {
            // The first task in snapshot order wins; a later one is reported and skipped, so its
            // own errors are not collected.
            if (bundle->task) {
                bundle->addError(LibraryMessages::secondTask.arg(name, bundle->task->name));
                continue;
            }
            bundle->task = IncludedTask{name, header.name, text};
            // A task with errors stays the bundle's task.
            bundle->addErrorsOf(name, *included);
            continue;
        }
        if (!header.isFunctions) {
            bundle->addError(LibraryMessages::includeNotFunctions.arg(name));
            continue;
        }
        bundle->addErrorsOf(name, *included);
        for (const QString& requirement : header.requirements) {
            // The method must itself declare what its libraries require, so one error is added per
            // requirement it lacks.
            if (!method.requirements.contains(requirement))
                bundle->addError(LibraryMessages::includedRequires.arg(name, requirement));
        }
        for (const auto& function : included->functions) {
            const auto earlier = owners.constFind(function->name);
            // The first definer stays the owner: if A, B and C each define F, both B and C are
            // reported against A.
            if (earlier == owners.cend()) {
                owners.insert(function->name, name);
            } else if (earlier->isEmpty()) {
                bundle->addError(LibraryMessages::functionInMethodAndInclude.arg(function->name, name));
            } else {
                bundle->addError(LibraryMessages::functionInTwoIncludes.arg(function->name, *earlier, name));
            }
        }
        // Moved last because the checks above still read through the pointer; a library with
        // errors is kept too.
        bundle->libraries.push_back(std::move(included));
    }
    return bundle;
}

bool Bundle::hasErrors() const
{
    return std::any_of(diagnostics.cbegin(), diagnostics.cend(),
                       [](const Diagnostic& diagnostic) { return diagnostic.severity == Diagnostic::Error; });
}

// Returns null both for a bundle with errors and when the interpreter refuses a library, so
// callers must check the result.
std::unique_ptr<Interpreter> Bundle::createInterpreter(Host& host, qint64 memoryBound) const
{
    if (hasErrors())
        return nullptr;
    auto interpreter = std::make_unique<Interpreter>(*program, host);
    Limits limits;
    limits.memory = memoryBound;
    interpreter->setLimits(limits);
    QString refused;
    for (const auto& library : libraries) {
        if (!interpreter->addLibrary(*library, &refused))
            return nullptr;
    }
    return interpreter;
}

void Bundle::addErrorsOf(const QString& include, const Program& program)
{
    // Warnings of an included script are its own business.
    for (const Diagnostic& diagnostic : program.diagnostics) {
        if (diagnostic.severity == Diagnostic::Error)
            addError(LibraryMessages::includedProblem.arg(include, diagnostic.toString()));
    }
}

void Bundle::addError(const QString& message)
{
    Diagnostic diagnostic;
    diagnostic.severity = Diagnostic::Error;
    diagnostic.message = message;
    diagnostics.append(diagnostic);
}

} // namespace Script
