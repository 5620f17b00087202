// The built-in functions the interpreter computes, by name, and the argument
// conversions they share. callBuiltin finds a call's row of FunctionTable,
// checks the argument count against it and calls the member named here.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/NumberRules.h"
#include "script/interpreter/ValueOps.h"

#include <cmath>

namespace Script {

using namespace InterpreterMessages;

// Maps a built-in's name to the member that computes it. builtinAt reads this table once to
// arrange the members by row of FunctionTable, so calls do not look names up here.
const QHash<QString, TreeWalker::BuiltinFunction>& TreeWalker::builtinFunctions()
{
    // The keys must equal FunctionInfo::name character for character. A name that the function
    // table gives to the interpreter but that has no entry here ends in the notYetSupported error;
    // an entry without a row in that table is not reached by callBuiltin.
    static const QHash<QString, BuiltinFunction> table{
        {QStringLiteral("ЗАКРЪГЛИ"), &TreeWalker::roundHalf},
        {QStringLiteral("ЗАКРЪГЛИ_НАГОРЕ"), &TreeWalker::roundAway},
        {QStringLiteral("ЗАКРЪГЛИ_НАДОЛУ"), &TreeWalker::roundToward},
        {QStringLiteral("АБС"), &TreeWalker::absolute},
        {QStringLiteral("МИН"), &TreeWalker::smallest},
        {QStringLiteral("МАКС"), &TreeWalker::largest},
        {QStringLiteral("КОРЕН"), &TreeWalker::squareRoot},
        {QStringLiteral("ЧИСЛО"), &TreeWalker::asNumber},
        {QStringLiteral("ТЕКСТ"), &TreeWalker::asText},
        {QStringLiteral("ЧИСЛО_ТОЧКА"), &TreeWalker::asPointText},
        {QStringLiteral("ФОРМАТ"), &TreeWalker::formatCall},
        {QStringLiteral("ДЪЛЖИНА"), &TreeWalker::length},
        {QStringLiteral("ГОРНИ"), &TreeWalker::upper},
        {QStringLiteral("ДОЛНИ"), &TreeWalker::lower},
        {QStringLiteral("ЗАМЕНИ"), &TreeWalker::replace},
        {QStringLiteral("РАЗДЕЛИ"), &TreeWalker::split},
        {QStringLiteral("СЪЕДИНИ"), &TreeWalker::join},
        {QStringLiteral("ДОБАВИ"), &TreeWalker::append},
        {QStringLiteral("ПОДРЕДИ"), &TreeWalker::sortCall},
        {QStringLiteral("УНИКАЛНИ"), &TreeWalker::unique},
        {QStringLiteral("СУМА"), &TreeWalker::sum},
        {QStringLiteral("СРЕДНО"), &TreeWalker::mean},
        {QStringLiteral("ТИП"), &TreeWalker::typeOf},
        {QStringLiteral("ДНЕС"), &TreeWalker::today},
        {QStringLiteral("ДАТА"), &TreeWalker::date},
        {QStringLiteral("ЧАСТ"), &TreeWalker::sliceCall},
        {QStringLiteral("РЕДИЦА"), &TreeWalker::sequence},
        {QStringLiteral("LN"), &TreeWalker::naturalLog},
        {QStringLiteral("EXP"), &TreeWalker::exponent},
        {QStringLiteral("СЛУЧАЙНО"), &TreeWalker::random},
        {QStringLiteral("СЛУЧАЙНО_ЦЯЛО"), &TreeWalker::randomWhole},
        {QStringLiteral("ИЗВАДКА"), &TreeWalker::sample},
        {QStringLiteral("РАЗБЪРКАЙ"), &TreeWalker::shuffle},
        {QStringLiteral("ПОВТОРИ"), &TreeWalker::repeat},
        {QStringLiteral("ПОЛЕ_НА"), &TreeWalker::fieldOf},
        {QStringLiteral("ПОЛЕТА_НА"), &TreeWalker::fieldsOf},
        {QStringLiteral("БЕЗ_ПОЛЕ"), &TreeWalker::withoutField},
        {QStringLiteral("СЛУЧАЙНА_РЕДИЦА"), &TreeWalker::seededSequence},
        {QStringLiteral("ЕДНО_ОТ"), &TreeWalker::oneOf},
    };
    return table;
}

// index must be valid in both args and call.args: the value comes from the first, while the
// conversion of something other than a number also gets the argument's expression from the second.
// Optional arguments have to be tested with args.size() before this is called.
double TreeWalker::argumentNumber(const CallExpr& call, const std::vector<Value>& args, int index) const
{
    const Value& value = args[size_t(index)];
    if (value.isNumber())
        return value.number();
    return number(value, *call.args[size_t(index)], call.name);
}

// Reads a whole number that fits int; `what` is the argument's description for the error message.
int TreeWalker::argumentInt(const CallExpr& call, const std::vector<Value>& args, int index,
                            const QString& what) const
{
    const double x = argumentNumber(call, args, index);
    const double whole = std::round(x);
    // The bound of 1e9 keeps the cast inside int, whose largest value is 2147483647, and also
    // refuses infinities.
    if (!NumberRules::isWhole(x) || std::fabs(whole) > 1e9)
        throw runtimeError(call, argumentNotWhole.arg(call.name, what));
    // Cast from the rounded number, because int() alone cuts toward zero and would turn
    // 2.9999999999 into 2.
    return int(whole);
}

// Reads a count of decimal places from -15 to 15; a double carries about 15 significant decimal
// digits. Callers that need a narrower range, such as asText with 0 to 10, check it themselves
// afterwards.
int TreeWalker::digits(const CallExpr& call, const std::vector<Value>& args, int index) const
{
    const double x = argumentNumber(call, args, index);
    const double whole = std::round(x);
    if (!NumberRules::isWhole(x) || whole < -15 || whole > 15)
        throw runtimeError(call, digitsRange.arg(call.name));
    return int(whole);
}

// Returns the list itself, not a copy. The reference depends on the value in args, so it must not
// be kept after the call's arguments are gone, and its items must not be taken for the caller's
// own.
const ListData& TreeWalker::argumentList(const CallExpr& call, const std::vector<Value>& args,
                                         int index) const
{
    const Value& value = args[size_t(index)];
    if (!value.isList())
        throw runtimeError(call, needsList.arg(call.name, ValueOps::typeName(value)));
    return *value.list();
}

// Works like argumentList, with the same limit on how long the reference may be used.
const RecordData& TreeWalker::argumentRecord(const CallExpr& call, const std::vector<Value>& args,
                                             int index) const
{
    const Value& value = args[size_t(index)];
    if (!value.isRecord())
        throw runtimeError(call, needsRecord.arg(call.name, ValueOps::typeName(value)));
    return *value.record();
}

// Accepts any type of value, since limitedText writes it as text; the call is passed along as the
// place for an error.
QString TreeWalker::argumentText(const CallExpr& call, const std::vector<Value>& args, int index) const
{
    return limitedText(args[size_t(index)], call);
}

// The way to the host's random numbers for random and randomWhole. Host failures are turned into
// errors at the call here, so the built-ins need no try block of their own.
double TreeWalker::hostRandom(const CallExpr& call)
{
    try {
        return m_host->random();
    } catch (const HostError& failure) {
        convertHostError(failure, call);
    }
    // Reached only if convertHostError returns.
    return 0;
}

} // namespace Script
