#pragma once

#include "script/interpreter/Value.h"

#include <QString>

#include <functional>

namespace Script {

// Runs experiment programs that models write (simulations, statistics,
// checks of a claim) in the evaluation sandbox, with a step budget, a seed
// and their ЛОГ lines, and returns one result record {годен; резултат; изход;
// грешка; ред; стъпки}. Keeps nothing between calls, so parallel branches
// may run experiments at the same time.
class Experiment
{
public:
    static constexpr qint64 leastSteps = 10000;
    static constexpr qint64 mostSteps = 100000000;
    static constexpr int resultTextLength = 20000;

    // No failure of the program leaves it; only Cancelled (and whatever else
    // `cancel` throws) does.
    static Value run(const QString& program, const Value& input, qint64 steps, unsigned seed,
                     const std::function<void()>& cancel);
    // A model's answer cut down to the program text.
    static QString cleanProgram(const QString& answer);
    // The quick reference for writing an experiment program.
    static QString reference();
};

} // namespace Script
