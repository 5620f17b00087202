/*
 * Gives the interpreter a restricted host, and runs a program on it. The interpreter calls back
 * into SandboxHost for steps, logging, random numbers and names; what is not allowed ends the run
 * with a HostError. Sandbox::run turns that error and the step limit into fields of its Outcome,
 * so callers test those before the result. Cancellation alone is passed on as an exception.
 */
#include "script/evaluation/SandboxHost.h"

#include "script/evaluation/EvaluationMessages.h"

namespace Script {

using namespace EvaluationMessages;

namespace {

[[noreturn]] void refuse(const QString& word)
{
    throw HostError{notAllowed.arg(word), false};
}

} // namespace

Limits SandboxHost::limits()
{
    Limits limits;
    limits.memory = memoryAllowance;
    return limits;
}

SandboxHost::~SandboxHost() = default;

void SandboxHost::checkpoint()
{
    // Steps are counted in blocks of 1024, so a budget of 10000 passes nine checkpoints (9216) and
    // stops at the tenth (10240).
    steps += 1024;
    if (steps > budget)
        throw StepLimitReached{};
    if (cancel)
        cancel();
}

void SandboxHost::log(int, const QString& text)
{
    if (!output)
        return;
    // The cut notice is added once: it makes the list one longer than outputLines, and after that
    // neither branch applies.
    if (output->size() < outputLines)
        output->append(text.left(outputLineLength));
    else if (output->size() == outputLines)
        output->append(outputCut.arg(outputLines));
}

QDate SandboxHost::today()
{
    refuse(QStringLiteral("ДНЕС"));
}

double SandboxHost::random()
{
    if (!allowRandom)
        refuse(QStringLiteral("СЛУЧАЙНО"));
    // A multiplicative generator modulo 2147483647. From a start in 1 to 2147483646 the state
    // never becomes 0, so the result lies strictly between 0 and 1.
    randomState = randomState * 48271 % 2147483647;
    return double(randomState) / 2147483647.0;
}

bool SandboxHost::table(const QString& name, Value* out)
{
    if (name != QStringLiteral("ВХОД"))
        return false;
    *out = input;
    return true;
}

bool SandboxHost::call(const QString& name, const std::vector<Value>&, Value*)
{
    refuse(name);
}

Value SandboxHost::wait(const QString&, const QString&, const Value&)
{
    refuse(QStringLiteral("ИЗЧАКАЙ"));
}

int SandboxHost::parallelism()
{
    return 1;
}

namespace Sandbox {

Outcome run(const Program& program, SandboxHost& sandbox)
{
    Outcome outcome;
    Interpreter interpreter(program, sandbox);
    interpreter.setLimits(SandboxHost::limits());
    try {
        outcome.result = interpreter.run();
    } catch (const SandboxHost::StepLimitReached&) {
        outcome.stepLimit = true;
        return outcome;
    } catch (const HostError& failure) {
        outcome.hostFailed = true;
        outcome.hostMessage = failure.message;
        return outcome;
    }
    // Thrown again so that a cancelled run cannot be taken for a failed program.
    if (outcome.result.cancelled)
        throw Cancelled{};
    return outcome;
}

Value readOnlyCopy(const Value& value, int depth)
{
    // Stops the recursion on deep nesting; values below the limit are returned as they are, not
    // rebuilt.
    if (depth < 0)
        return value;
    if (value.isList()) {
        const ListData& source = *value.list();
        auto copy = makeList(-1);
        copy->isTable = source.isTable;
        copy->columns = source.columns;
        copy->items.reserve(source.items.size());
        for (const Value& item : source.items)
            copy->items.push_back(readOnlyCopy(item, depth - 1));
        return copy;
    }
    if (value.isRecord()) {
        const RecordData& source = *value.record();
        auto copy = makeRecord(-1);
        for (qsizetype i = 0; i < source.keys.size(); ++i)
            copy->set(source.keys.at(i), readOnlyCopy(source.values[size_t(i)], depth - 1));
        return copy;
    }
    return value;
}

} // namespace Sandbox

} // namespace Script
