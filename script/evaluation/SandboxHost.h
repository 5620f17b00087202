#pragma once

#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/Value.h"

#include <QStringList>

#include <functional>

namespace Script {

// The host of code a model wrote and of the task code that judges it: one
// read-only input as ВХОД, a step budget, a cancel callback, the output lines
// of experiments and seeded random numbers for experiments only. The clock,
// questions to the scientist and every host function are refused. One per
// run, on the run's thread.
class SandboxHost : public Host
{
public:
    // Thrown when the budget is spent. Not a HostError, so it leaves the
    // interpreter unchanged and ОПИТАЙ cannot catch it; the code that started
    // the run reports the budget in its own words.
    struct StepLimitReached {
    };

    static constexpr int outputLines = 200;
    static constexpr int outputLineLength = 2000;
    // Lists, records and texts a run may keep: the step budget alone bounds
    // time, not memory.
    static constexpr qint64 memoryAllowance = qint64(256) << 20;
    // The interpreter's limits for sandboxed code.
    static Limits limits();

    Value input;
    qint64 budget = 0;
    qint64 steps = 0;
    std::function<void()> cancel;
    bool allowRandom = false;
    qint64 randomState = 1;
    QStringList* output = nullptr;

    ~SandboxHost() override;

    void checkpoint() override;
    void log(int line, const QString& text) override;
    QDate today() override;
    double random() override;
    bool table(const QString& name, Value* out) override;
    bool call(const QString& name, const std::vector<Value>& args, Value* out) override;
    Value wait(const QString& node, const QString& question, const Value& choices) override;
    int parallelism() override;
};

namespace Sandbox {

// How a sandboxed run ended: its result, or the budget spent, or a host
// failure that left the interpreter.
struct Outcome {
    RunResult result;
    bool stepLimit = false;
    bool hostFailed = false;
    QString hostMessage;
};

// Runs a program over `sandbox` with the sandbox's limits. A run the cancel
// callback stopped throws Cancelled.
Outcome run(const Program& program, SandboxHost& sandbox);

// A copy of a value that evaluated code cannot change: lists and records are
// copied with owner -1 down to `depth` levels below the value (deeper ones
// are shared as they are); a list keeps its table mark and columns.
Value readOnlyCopy(const Value& value, int depth = 64);

} // namespace Sandbox

} // namespace Script
