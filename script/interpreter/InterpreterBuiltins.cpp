// The built-in functions the interpreter computes, by name, and the argument
// conversions they share. callBuiltin finds a call's row of FunctionTable,
// checks the argument count against it and calls the member named here.
#include "script/interpreter/Interpreter.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ValueOps.h"

#include <cmath>

namespace Script {

using namespace InterpreterMessages;

const QHash<QString, Interpreter::BuiltinFunction>& Interpreter::builtinFunctions()
{
    static const QHash<QString, BuiltinFunction> table{
        {QStringLiteral("ЗАКРЪГЛИ"), &Interpreter::roundHalf},
        {QStringLiteral("ЗАКРЪГЛИ_НАГОРЕ"), &Interpreter::roundAway},
        {QStringLiteral("ЗАКРЪГЛИ_НАДОЛУ"), &Interpreter::roundToward},
        {QStringLiteral("АБС"), &Interpreter::absolute},
        {QStringLiteral("МИН"), &Interpreter::smallest},
        {QStringLiteral("МАКС"), &Interpreter::largest},
        {QStringLiteral("КОРЕН"), &Interpreter::squareRoot},
        {QStringLiteral("ЧИСЛО"), &Interpreter::asNumber},
        {QStringLiteral("ТЕКСТ"), &Interpreter::asText},
        {QStringLiteral("ЧИСЛО_ТОЧКА"), &Interpreter::asPointText},
        {QStringLiteral("ФОРМАТ"), &Interpreter::formatCall},
        {QStringLiteral("ДЪЛЖИНА"), &Interpreter::length},
        {QStringLiteral("ГОРНИ"), &Interpreter::upper},
        {QStringLiteral("ДОЛНИ"), &Interpreter::lower},
        {QStringLiteral("ЗАМЕНИ"), &Interpreter::replace},
        {QStringLiteral("РАЗДЕЛИ"), &Interpreter::split},
        {QStringLiteral("СЪЕДИНИ"), &Interpreter::join},
        {QStringLiteral("ДОБАВИ"), &Interpreter::append},
        {QStringLiteral("ПОДРЕДИ"), &Interpreter::sortCall},
        {QStringLiteral("УНИКАЛНИ"), &Interpreter::unique},
        {QStringLiteral("СУМА"), &Interpreter::sum},
        {QStringLiteral("СРЕДНО"), &Interpreter::mean},
        {QStringLiteral("ТИП"), &Interpreter::typeOf},
        {QStringLiteral("ДНЕС"), &Interpreter::today},
        {QStringLiteral("ДАТА"), &Interpreter::date},
        {QStringLiteral("ЧАСТ"), &Interpreter::sliceCall},
        {QStringLiteral("РЕДИЦА"), &Interpreter::sequence},
        {QStringLiteral("LN"), &Interpreter::naturalLog},
        {QStringLiteral("EXP"), &Interpreter::exponent},
        {QStringLiteral("СЛУЧАЙНО"), &Interpreter::random},
        {QStringLiteral("СЛУЧАЙНО_ЦЯЛО"), &Interpreter::randomWhole},
        {QStringLiteral("ИЗВАДКА"), &Interpreter::sample},
        {QStringLiteral("РАЗБЪРКАЙ"), &Interpreter::shuffle},
        {QStringLiteral("ПОВТОРИ"), &Interpreter::repeat},
        {QStringLiteral("ПОЛЕ_НА"), &Interpreter::fieldOf},
        {QStringLiteral("ПОЛЕТА_НА"), &Interpreter::fieldsOf},
        {QStringLiteral("БЕЗ_ПОЛЕ"), &Interpreter::withoutField},
        {QStringLiteral("СЛУЧАЙНА_РЕДИЦА"), &Interpreter::seededSequence},
        {QStringLiteral("ЕДНО_ОТ"), &Interpreter::oneOf},
    };
    return table;
}

double Interpreter::argumentNumber(const CallExpr& call, const std::vector<Value>& args, int index) const
{
    const Value& value = args[size_t(index)];
    if (value.isNumber())
        return value.number();
    return number(value, *call.args[size_t(index)], call.name);
}

int Interpreter::argumentInt(const CallExpr& call, const std::vector<Value>& args, int index,
                             const QString& what) const
{
    const double x = argumentNumber(call, args, index);
    const double whole = std::round(x);
    if (!(std::fabs(x - whole) <= 1e-9) || std::fabs(whole) > 1e9)
        throw runtimeError(call, argumentNotWhole.arg(call.name, what));
    return int(whole);
}

int Interpreter::digits(const CallExpr& call, const std::vector<Value>& args, int index) const
{
    const double x = argumentNumber(call, args, index);
    const double whole = std::round(x);
    if (!(std::fabs(x - whole) <= 1e-9) || whole < -15 || whole > 15)
        throw runtimeError(call, digitsRange.arg(call.name));
    return int(whole);
}

const ListData& Interpreter::argumentList(const CallExpr& call, const std::vector<Value>& args,
                                          int index) const
{
    const Value& value = args[size_t(index)];
    if (!value.isList())
        throw runtimeError(call, needsList.arg(call.name, ValueOps::typeName(value)));
    return *value.list();
}

const RecordData& Interpreter::argumentRecord(const CallExpr& call, const std::vector<Value>& args,
                                              int index) const
{
    const Value& value = args[size_t(index)];
    if (!value.isRecord())
        throw runtimeError(call, needsRecord.arg(call.name, ValueOps::typeName(value)));
    return *value.record();
}

QString Interpreter::argumentText(const CallExpr& call, const std::vector<Value>& args, int index) const
{
    return limitedText(args[size_t(index)], call);
}

double Interpreter::hostRandom(const CallExpr& call)
{
    try {
        return m_host->random();
    } catch (const HostError& failure) {
        convertHostError(failure, call);
    }
    return 0;
}

} // namespace Script
