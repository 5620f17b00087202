#pragma once

#include "script/interpreter/Value.h"

#include <QString>

#include <functional>
#include <memory>

namespace Script {

class Bundle;

// What a method run needs of the task evaluator of its bundle: the ЗАДАЧА
// description and the functions ПРОВЕРИ, ВХОДОВЕ, ОЦЕНИ and СПРАВКА. The
// evaluation library serves it; tests put fakes in its place.
class TaskEvaluator
{
public:
    virtual ~TaskEvaluator();
    virtual Value description() const = 0;
    virtual Value check(const QString& code) const = 0;
    // Nothing with `*error` set when the set cannot be made.
    virtual Value inputs(const QString& set, QString* error) const = 0;
    // Runs `checkpoint` while it works, so a pause holds it and a stop ends it.
    virtual Value evaluate(const QString& code, const Value& inputs,
                           const std::function<void()>& checkpoint) const = 0;
    virtual QString reference() const = 0;
};

// The sandbox that runs program texts for ИЗПЪЛНИ.
class ProgramSandbox
{
public:
    virtual ~ProgramSandbox();
    virtual Value run(const QString& code, const Value& input, qint64 steps, quint32 seed,
                      const std::function<void()>& checkpoint) const = 0;
    virtual QString reference() const = 0;
};

struct RunEvaluation {
    std::shared_ptr<TaskEvaluator> task;      // null: the method has no task
    std::shared_ptr<ProgramSandbox> programs; // null: ИЗПЪЛНИ is not available
};

// The evaluation of a loaded bundle: its task's evaluator and the sandbox.
RunEvaluation evaluationOf(const Bundle& bundle);

} // namespace Script
