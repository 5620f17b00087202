/*
 * Joins the two evaluation interfaces of a run to the evaluation library by plain forwarding.
 * evaluationOf builds both adapters from a loaded bundle: the task adapter keeps one evaluator
 * made from the task's text and answers from it, while the sandbox adapter has no members and
 * hands each program on with its input, step count, seed and checkpoint.
 */
#include "script/runtime/TaskEvaluation.h"

#include "script/evaluation/Evaluator.h"
#include "script/evaluation/Experiment.h"
#include "script/library/Bundle.h"

namespace Script {

TaskEvaluator::~TaskEvaluator() = default;
ProgramSandbox::~ProgramSandbox() = default;

namespace {

// The task of a bundle, as the run host routes to it.
class BundleTask : public TaskEvaluator
{
public:
    explicit BundleTask(const QString& text) : m_evaluator(text) {}
    Value description() const override { return m_evaluator.description(); }
    Value check(const QString& code) const override { return m_evaluator.check(code); }
    Value inputs(const QString& set, QString* error) const override { return m_evaluator.inputs(set, error); }
    Value evaluate(const QString& code, const Value& inputs,
                   const std::function<void()>& checkpoint) const override
    {
        return m_evaluator.evaluate(code, inputs, checkpoint);
    }
    QString reference() const override { return Evaluator::reference(); }

private:
    Evaluator m_evaluator;
};

class Sandbox : public ProgramSandbox
{
public:
    Value run(const QString& code, const Value& input, qint64 steps, quint32 seed,
              const std::function<void()>& checkpoint) const override
    {
        return Experiment::run(code, input, steps, seed, checkpoint);
    }
    QString reference() const override { return Experiment::reference(); }
};

} // namespace

RunEvaluation evaluationOf(const Bundle& bundle)
{
    RunEvaluation evaluation;
    // A bundle without a task leaves evaluation.task null, which is how RunEvaluation says so.
    if (bundle.task)
        evaluation.task = std::make_shared<BundleTask>(bundle.task->text);
    // Made with or without a task, so programs is not null in what this returns.
    evaluation.programs = std::make_shared<Sandbox>();
    return evaluation;
}

} // namespace Script
