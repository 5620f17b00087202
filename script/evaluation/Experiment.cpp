/*
 * Runs a free-standing program in the sandbox and packs whatever happens into one record. The text
 * must first pass the checks for emptiness, parse errors and a header; then come the run and the
 * checks on the result variable. Each step that fails returns at once through outcome, so later
 * steps can rely on the earlier ones. Log lines collected before a failure are still returned.
 */
#include "script/evaluation/Experiment.h"

#include "script/evaluation/EvaluationMessages.h"
#include "script/evaluation/SandboxHost.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/ValueOps.h"

#include <QStringList>

namespace Script {

using namespace EvaluationMessages;

namespace {

// Builds the record for success and failure alike, so its keys are the same in both. A line of 0
// means that no line is to blame.
Value outcome(bool ok, const Value& result, const QStringList& output, const QString& error, int line,
              qint64 steps)
{
    auto lines = makeList(0);
    for (const QString& text : output)
        lines->items.push_back(Value(text));
    auto record = makeRecord(0);
    record->set(QStringLiteral("годен"), ok);
    record->set(QStringLiteral("резултат"), ok ? result : Value());
    record->set(QStringLiteral("изход"), lines);
    record->set(QStringLiteral("грешка"), error);
    record->set(QStringLiteral("ред"), line);
    record->set(QStringLiteral("стъпки"), double(steps));
    return record;
}

} // namespace

Value Experiment::run(const QString& text, const Value& input, qint64 steps, unsigned seed,
                      const std::function<void()>& cancel)
{
    QStringList output;
    if (text.trimmed().isEmpty())
        return outcome(false, Value(), output, programEmpty, 0, 0);
    const auto program = Parser::parse(text, Dialect::experiment());
    for (const Diagnostic& diagnostic : program->diagnostics) {
        if (diagnostic.severity == Diagnostic::Error)
            return outcome(false, Value(), output, diagnostic.toString(), diagnostic.line, 0);
    }
    if (!program->header.name.isEmpty())
        return outcome(false, Value(), output, programHeader, 1, 0);

    SandboxHost sandbox;
    sandbox.input = Sandbox::readOnlyCopy(input);
    // Requests outside the range are moved to its nearer end: 500 steps become 10000.
    sandbox.budget = qBound(leastSteps, steps, mostSteps);
    sandbox.cancel = cancel;
    sandbox.allowRandom = true;
    // Maps any seed into 1 to 2147483646: seed 0 gives 1. The state must not be 0, because the
    // generator only multiplies and would stay there.
    sandbox.randomState = qint64(seed % 2147483646u) + 1;
    sandbox.output = &output;
    const Sandbox::Outcome ran = Sandbox::run(*program, sandbox);
    const RunResult& result = ran.result;
    if (ran.stepLimit)
        return outcome(false, Value(), output, programStepLimit.arg(sandbox.budget), 0, sandbox.steps);
    if (ran.hostFailed)
        return outcome(false, Value(), output, ran.hostMessage, 0, sandbox.steps);
    if (!result.ok) {
        const int line = result.stopped ? 0 : result.error.line;
        return outcome(false, Value(), output, result.error.toString(), line, sandbox.steps);
    }
    const Value value = result.globals.value(QStringLiteral("резултат"));
    if (value.isNothing())
        return outcome(false, Value(), output, programNoResult, 0, sandbox.steps);
    QString shown;
    // The text form is made only to measure the result; the record carries the value itself.
    if (!ValueOps::toTextWithin(value, resultTextLength, &shown))
        return outcome(false, Value(), output, programResultTooLarge.arg(resultTextLength), 0, sandbox.steps);
    return outcome(true, value, output, QString(), 0, sandbox.steps);
}

} // namespace Script
