#pragma once

#include "script/frontend/Diagnostic.h"
#include "script/frontend/Program.h"
#include "script/library/MemoryBound.h"
#include "script/library/ScriptSnapshot.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace Script {

class Host;
class Interpreter;

// A method with everything it includes, parsed and checked as one unit, from
// which a run's interpreters are made. Read-only after `load`; may then be
// read from any thread. It outlives every interpreter made from it, since
// they refer to its programs.
class Bundle
{
public:
    // The task a method includes. The task evaluator is made from its text.
    struct IncludedTask {
        QString include; // the name the method includes it by
        QString name;    // the name in the task's own header
        QString text;
    };

    // Never null and never throws: whatever is wrong becomes a diagnostic.
    static std::unique_ptr<Bundle> load(const ScriptSnapshot& snapshot);

    bool hasErrors() const;

    // An interpreter over the method with its libraries added; null for a
    // bundle with errors or a library the interpreter refuses. The step
    // budget is the host's to keep; the interpreter keeps its own limits,
    // with `memoryBound` bytes as its memory bound.
    std::unique_ptr<Interpreter> createInterpreter(Host& host, qint64 memoryBound = methodMemoryBound) const;

    std::unique_ptr<Program> program;
    std::vector<std::unique_ptr<Program>> libraries; // in snapshot order, also those with errors
    std::optional<IncludedTask> task;
    // The method's own parse first, then what the bundle found.
    QList<Diagnostic> diagnostics;

private:
    Bundle() = default;
    void addError(const QString& message);
    void addErrorsOf(const QString& include, const Program& program);
};

} // namespace Script
