// Queries and aggregates and ПАРАЛЕЛНО blocks are still to come. Until then
// they stop the run with a clear message instead of doing something half
// right.
#include "script/interpreter/Interpreter.h"

#include "script/interpreter/InterpreterMessages.h"

namespace Script {

using namespace InterpreterMessages;

namespace {

QString aggregateWord(AggregateKind kind)
{
    switch (kind) {
    case AggregateKind::Count:
        return QStringLiteral("БРОЙ");
    case AggregateKind::Average:
        return QStringLiteral("СРЕДНО");
    case AggregateKind::Minimum:
        return QStringLiteral("НАЙ-МАЛКО");
    case AggregateKind::Maximum:
        return QStringLiteral("НАЙ-МНОГО");
    default:
        return QStringLiteral("СУМА");
    }
}

} // namespace

Value Interpreter::evalQuery(const Expr& e)
{
    switch (e.kind) {
    case ExprKind::Table:
        return evalTable(static_cast<const TableExpr&>(e));
    case ExprKind::Aggregate:
        throw runtimeError(e,
                           notYetSupported.arg(aggregateWord(static_cast<const AggregateExpr&>(e).aggregate)
                                               + QStringLiteral(" … ОТ")));
    case ExprKind::Select:
        throw runtimeError(e, notYetSupported.arg(QStringLiteral("ВЗЕМИ")));
    case ExprKind::Distinct:
        throw runtimeError(e, notYetSupported.arg(QStringLiteral("СТОЙНОСТИТЕ НА")));
    default:
        throw runtimeError(e, unknownExpression);
    }
}

Value Interpreter::evalParallel(const ParallelExpr& e)
{
    notInBranch(e, u"ПАРАЛЕЛНО");
    throw runtimeError(e, notYetSupported.arg(QStringLiteral("ПАРАЛЕЛНО")));
}

} // namespace Script
