// The method statements: what a research method shows, routed to the host.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ValueOps.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Script {

using namespace InterpreterMessages;

namespace {

// An empty result means the kind is no method statement, which execMethod turns into
// unknownCommand before evaluating anything. A new method statement therefore needs a case here as
// well as one in execMethod.
QString keywordOf(StmtKind kind)
{
    switch (kind) {
    case StmtKind::Progress:
        return QStringLiteral("НАПРЕДЪК");
    case StmtKind::Metric:
        return QStringLiteral("ПОКАЗАТЕЛ");
    case StmtKind::Table:
        return QStringLiteral("ТАБЛИЦА");
    case StmtKind::Section:
        return QStringLiteral("РАЗДЕЛ");
    case StmtKind::Item:
        return QStringLiteral("ТОЧКА");
    case StmtKind::Say:
        return QStringLiteral("КАЖИ");
    case StmtKind::Work:
        return QStringLiteral("РАБОТИ");
    case StmtKind::Report:
        return QStringLiteral("ОТЧЕТ");
    case StmtKind::Update:
        return QStringLiteral("ОБНОВИ");
    case StmtKind::Ranking:
        return QStringLiteral("КЛАСАЦИЯ");
    case StmtKind::Document:
        return QStringLiteral("ДОКУМЕНТ");
    case StmtKind::Round:
        return QStringLiteral("КРЪГ");
    case StmtKind::View:
        return QStringLiteral("ИЗГЛЕД");
    case StmtKind::Role:
        return QStringLiteral("РОЛЯ");
    default:
        return QString();
    }
}

// Half away from zero, within the range of int.
int wholeNumber(double x)
{
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined behaviour: 2.5 gives 3, -2.5 gives -3 and 1e12 gives 2147483647.
    return int(std::clamp(std::round(x), double(INT_MIN), double(INT_MAX)));
}

} // namespace

// Operands are evaluated into locals before the host is called with several of them: C++ leaves
// the order of function arguments unspecified, and an operand that throws must do so before the
// host hears of the statement.
TreeWalker::Flow TreeWalker::execMethod(const Stmt& s)
{
    const QString keyword = keywordOf(s.kind);
    if (keyword.isEmpty())
        throw runtimeError(s, unknownCommand);
    // Progress is exempt from the branch check; for the other kinds the check comes before any
    // operand is evaluated.
    if (s.kind != StmtKind::Progress)
        notInBranch(s, keyword);

    switch (s.kind) {
    case StmtKind::Progress: {
        const auto& p = static_cast<const ProgressStmt&>(s);
        const double percent = number(eval(*p.percent), *p.percent, keyword);
        const QString text = textOf(p.text);
        // An out-of-range percent is no error: 140 is passed on as 100 and -5 as 0.
        m_host->progress(std::clamp(percent, 0.0, 100.0), text);
        return Flow::Next;
    }
    case StmtKind::Metric: {
        const auto& m = static_cast<const MetricStmt&>(s);
        const QString label = textOf(m.label);
        const Value value = eval(*m.value);
        const QString unit = textOf(m.unit);
        m_host->metric(label, value, unit);
        return Flow::Next;
    }
    case StmtKind::Table:
        m_host->showTable(eval(*static_cast<const TableStmt&>(s).value));
        return Flow::Next;
    case StmtKind::Section:
        return execSection(static_cast<const SectionStmt&>(s));
    case StmtKind::Item: {
        const auto& i = static_cast<const ItemStmt&>(s);
        const QString text = textOf(i.text);
        // The details are optional; the host gets a default Value when they are absent.
        const Value value = i.details ? eval(*i.details) : Value();
        m_host->item(text, value);
        return Flow::Next;
    }
    case StmtKind::Say:
        m_host->say(textOf(static_cast<const SayStmt&>(s).text));
        return Flow::Next;
    case StmtKind::Work:
        return execWork(static_cast<const WorkStmt&>(s));
    case StmtKind::Report: {
        const auto& r = static_cast<const ReportStmt&>(s);
        const QString first = textOf(r.text);
        const QString second = textOf(r.summary);
        m_host->report(first, second);
        return Flow::Next;
    }
    case StmtKind::Update: {
        const auto& u = static_cast<const UpdateStmt&>(s);
        const Value value = eval(*u.value);
        const QString badge = textOf(u.badge);
        m_host->update(u.node, value, badge);
        return Flow::Next;
    }
    case StmtKind::Ranking: {
        const auto& r = static_cast<const RankingStmt&>(s);
        const Value list = eval(*r.items);
        // The check stands before field and measure are evaluated, and the error points at the
        // items expression, not at the whole statement.
        if (!list.isList())
            throw runtimeError(*r.items, rankingNeedsList.arg(ValueOps::typeName(list)));
        const QString field = textOf(r.field);
        const QString unit = textOf(r.measure);
        m_host->ranking(list, field, unit);
        return Flow::Next;
    }
    case StmtKind::Document: {
        const auto& d = static_cast<const DocumentStmt&>(s);
        const QString name = textOf(d.title);
        const QString text = textOf(d.text);
        m_host->document(name, text);
        return Flow::Next;
    }
    case StmtKind::Round: {
        const auto& r = static_cast<const RoundStmt&>(s);
        const int current = wholeNumber(number(eval(*r.number), *r.number, keyword));
        // Without a total the host receives 0, the same as for a written total that rounds to 0.
        const int total = r.total ? wholeNumber(number(eval(*r.total), *r.total, keyword)) : 0;
        m_host->round(current, total);
        return Flow::Next;
    }
    case StmtKind::View:
        m_host->view(static_cast<const ViewStmt&>(s).view);
        return Flow::Next;
    case StmtKind::Role:
        m_host->role(textOf(static_cast<const RoleStmt&>(s).text));
        return Flow::Next;
    default:
        throw runtimeError(s, unknownCommand);
    }
}

TreeWalker::Flow TreeWalker::execSection(const SectionStmt& s)
{
    const QString title = textOf(s.title);
    const QString note = textOf(s.subtitle);
    // The title and note are ready before the section opens, and the call stays outside the try:
    // if it throws, no endSection follows.
    m_host->beginSection(title, note);
    Flow flow = Flow::Next;
    try {
        flow = execBlock(s.body);
    } catch (...) {
        // Closes the section on an error too, then passes the error on, so begin and end calls
        // stay paired for the host.
        m_host->endSection();
        throw;
    }
    m_host->endSection();
    // A break, continue or return inside the section has closed it by now and is handed on to the
    // enclosing loop or function.
    return flow;
}

TreeWalker::Flow TreeWalker::execWork(const WorkStmt& s)
{
    const QString text = textOf(s.text);
    m_host->beginWork(s.node, text);
    Flow flow = Flow::Next;
    try {
        flow = execBlock(s.body);
    } catch (...) {
        // The flag tells the host that the body failed; leaving it by a break or return counts as
        // a normal end and passes false.
        m_host->endWork(s.node, true);
        throw;
    }
    m_host->endWork(s.node, false);
    return flow;
}

} // namespace Script
