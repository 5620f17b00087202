// Parses arbitrary text and runs it under a step budget and small limits:
// no input may crash, hang or exhaust memory. Bits 3 and 4 of the first
// byte preset a parameter and describe the cards instead of running; bits 5
// and 6 make one limit so small that a few statements reach it (the list,
// the text or the depth); bit 7 runs it under a memory bound most programs
// that build anything reach.

#include "FuzzScriptInput.h"
#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/ValueOps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The budget is spent: ends the run from the checkpoint.
struct BudgetSpent {
};

class FuzzHost : public Script::Host
{
public:
    int checkpoints = 0;

    void checkpoint() override
    {
        if (++checkpoints > 48)
            throw BudgetSpent();
    }
    double random() override { return 0.5; }
    QDate today() override { return QDate(2024, 2, 29); }
    bool table(const QString& name, Script::Value* out) override
    {
        // A goal record, a data table with read-only rows, and read-only input.
        if (name == u"ЦЕЛ") {
            auto goal = Script::makeRecord(0);
            goal->set(QStringLiteral("ТЕКСТ"), QStringLiteral("цел"));
            goal->isRow = true;
            *out = goal;
            return true;
        }
        if (name == u"ДАННИ") {
            auto table = Script::makeList(0);
            table->isTable = true;
            table->columns = QStringList{QStringLiteral("ЦЕНА"), QStringLiteral("име")};
            for (int i = 0; i < 3; ++i) {
                auto row = Script::makeRecord(0);
                row->set(QStringLiteral("ЦЕНА"), i * 2.5);
                row->set(QStringLiteral("име"), QString(QChar(u'а' + i)));
                row->isRow = true;
                table->items.push_back(row);
            }
            *out = table;
            return true;
        }
        if (name == u"ВХОД") {
            auto input = Script::makeList(-1);
            input->items = {1, QStringLiteral("два"), Script::Value()};
            *out = input;
            return true;
        }
        return false;
    }
    bool call(const QString& name, const std::vector<Script::Value>& args, Script::Value* out) override
    {
        if (name == u"СХОДСТВО")
            throw Script::HostError{QStringLiteral("отказ"), args.size() > 1};
        if (name == u"ПРИКЛЮЧВАНЕ") {
            *out = false;
            return true;
        }
        if (name == u"ПОПИТАЙ") {
            auto answer = Script::makeRecord(0);
            answer->set(QStringLiteral("отговор"), args.empty() ? Script::Value() : args.front());
            *out = answer;
            return true;
        }
        return false;
    }
    Script::Value wait(const QString&, const QString&, const Script::Value& choices) override
    {
        return choices.isList() && !choices.list()->items.empty() ? choices.list()->items.back()
                                                                  : Script::Value();
    }
};

// What one run did, in a form two runs can be compared by.
QString runOnce(const Script::Program& program, uint8_t mode, bool resolveNames, bool compact)
{
    Script::Limits limits;
    limits.depth = 40;
    limits.listLength = 1000;
    limits.textLength = 4000;
    switch ((mode >> 5) & 3) {
    case 1:
        limits.listLength = 3;
        break;
    case 2:
        limits.textLength = 8;
        break;
    case 3:
        limits.depth = 2;
        break;
    }
    if (mode & 128)
        limits.memory = 60000;

    FuzzHost host;
    Script::Interpreter interpreter(program, host);
    interpreter.setLimits(limits);
    interpreter.setResolveNames(resolveNames);
    interpreter.setCompact(compact);
    if (mode & 8)
        interpreter.setVariable(QStringLiteral("брой"), QStringLiteral("пет"));
    QStringList outcome;
    try {
        if (mode & 16) {
            std::vector<Script::ParamDescription> cards;
            Script::Diagnostic error;
            outcome << (interpreter.describeParams(&cards, &error) ? QString() : error.toString());
            for (const Script::ParamDescription& card : cards)
                outcome << card.name << Script::ValueOps::toText(card.value);
        } else {
            const Script::RunResult result = interpreter.run();
            if (result.ok + result.stopped + result.cancelled > 1)
                std::abort();
            outcome << QString::number(result.ok) << QString::number(result.stopped)
                    << result.error.toString();
            QStringList names = result.globals.keys();
            names.sort();
            for (const QString& name : names) {
                QString shown;
                Script::ValueOps::toTextWithin(result.globals.value(name), 100000, &shown);
                outcome << name << shown;
            }
        }
    } catch (const BudgetSpent&) {
        outcome << QStringLiteral("бюджет");
    }
    outcome << QString::number(interpreter.steps());
    return outcome.join(u'\n');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const FuzzScriptInput input(data, size);
    const auto program = Script::Parser::parse(input.text, *input.dialect);
    // Compact code must behave exactly as the tree walker, and resolved
    // names exactly as names looked up at each use.
    const QString plain = runOnce(*program, input.mode, false, false);
    if (runOnce(*program, input.mode, true, true) != plain
        || runOnce(*program, input.mode, true, false) != plain)
        std::abort();
    return 0;
}
