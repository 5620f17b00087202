/*
 * Carries a run from set-up to its result. The constructor, the setters and addLibrary fill the
 * state shared with branch copies. run() then prepares the names, initialises the parameters and
 * executes the statements, turning the exceptions that end a run into fields of its result. A
 * branch copy takes over the parent's program, host and globals but keeps its own frame and step
 * count, and executes a body through runBranchBody. The helpers at the end check limits and build
 * the errors thrown from expressions and statements.
 */
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/HeapReuse.h"
#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/StackBounds.h"
#include "script/interpreter/ValueOps.h"
#include "script/interpreter/compact/CompactRunner.h"

#include <limits>

namespace Script {

using namespace InterpreterMessages;

TreeWalker::TreeWalker(const Program& program, Host& host)
    : m_program(&program), m_host(&host), m_shared(std::make_shared<Shared>())
{
    reuseHeapBlocks();
    m_shared->programs.push_back(&program);
    registerFunctions(program);
}

TreeWalker::TreeWalker(const TreeWalker& parent, int branchId)
    : m_program(parent.m_program), m_host(parent.m_host), m_shared(parent.m_shared), m_parent(&parent),
      m_branchId(branchId)
{
    // The block runs in the parent's current frame, so its names are those
    // of the parent's program.
    m_globalSlots = parent.m_globalSlots;
    m_rootFrame.sites = parent.m_frame->sites;
    m_rootFrame.siteCount = parent.m_frame->siteCount;
}

TreeWalker::~TreeWalker()
{
    // The interpreter's own variables go first, so that only what others
    // still hold keeps a cycle alive.
    m_globals.clear();
    // The view holds copies of values, so leaving it filled would keep their lists and records
    // referenced during the collection below.
    m_globalsView.clear();
    m_rootFrame.returnValue = Value();
    // Id 0 is the main interpreter, which collects for any owner; a branch passes its own id.
    m_cycles.collect(m_branchId == 0 ? CycleCollector::AnyOwner : m_branchId);
    // Added to the shared total so that fallbacks() still counts this branch once it is gone.
    // Relaxed order is enough because no other data depends on the counter.
    if (m_parent)
        m_shared->branchFallbacks.fetch_add(m_fallbacks, std::memory_order_relaxed);
}

void TreeWalker::setVariable(const QString& name, const Value& value)
{
    m_shared->presets.insert(name, value);
}

void TreeWalker::setLimits(const Limits& limits)
{
    m_shared->limits = limits;
}

void TreeWalker::setResolveNames(bool resolve)
{
    m_shared->resolveNames = resolve;
}

void TreeWalker::setCompact(bool compact)
{
    m_shared->compact = compact;
}

// Every name is checked before anything is registered, so a refused library leaves the shared
// state as it was. The library is kept by pointer and must outlive the interpreter.
bool TreeWalker::addLibrary(const Program& library, QString* error)
{
    for (const auto& function : library.functions) {
        if (m_shared->functions.contains(function->name)) {
            *error = libraryDuplicate.arg(function->name, library.header.name);
            return false;
        }
    }
    m_shared->programs.push_back(&library);
    registerFunctions(library);
    return true;
}

RunResult TreeWalker::run()
{
    RunResult result;
    for (const Diagnostic& d : m_program->diagnostics) {
        if (d.severity == Diagnostic::Error) {
            result.error = d;
            return result;
        }
    }
    // Measured here and not in the constructor, because the floor belongs to the thread that
    // executes the run.
    m_stackFloor = StackBounds::floor();
    prepare();
    // ok is set only when both calls return normally; an exception from either one leaves through
    // a handler below.
    try {
        initParams(nullptr);
        runStatements();
        result.ok = true;
    } catch (const RuntimeError& failure) {
        result.error = failure.diagnostic;
    } catch (const LimitError& failure) {
        result.error = failure.diagnostic;
    } catch (const StopSignal& stop) {
        result.stopped = true;
        result.error.message = stop.text;
    } catch (const Cancelled&) {
        result.cancelled = true;
    }
    // Reached after a failure, a stop or a cancellation too, so the caller sees the globals as
    // they stood at that moment.
    result.globals = globals();
    return result;
}

Compact::CallStack& TreeWalker::callStack()
{
    if (!m_calls)
        m_calls = std::make_unique<Compact::CallStack>();
    return *m_calls;
}

void TreeWalker::runStatements()
{
    if (m_shared->compactTop) {
        Compact::Runner::run(*this, *m_shared->compactTop);
        return;
    }
    // At the top level any flow but Next ends the program, not only a return.
    for (const StmtPtr& statement : m_program->statements.statements) {
        if (exec(*statement) != Flow::Next)
            return;
    }
}

bool TreeWalker::describeParams(std::vector<ParamDescription>* out, Diagnostic* error)
{
    m_stackFloor = StackBounds::floor();
    prepare();
    try {
        initParams(out);
        return true;
    } catch (const RuntimeError& failure) {
        *error = failure.diagnostic;
    } catch (const LimitError& failure) {
        *error = failure.diagnostic;
    }
    return false;
}

// Slot 0 of the body's scope is the ПАРАЛЕЛНО variable and receives the item. A body without a
// prepared scope gives nothing.
Value TreeWalker::runBranchBody(const ParallelExpr& parallel, const Value& item)
{
    m_stackFloor = StackBounds::floor();
    const auto it = m_shared->branchScopes.find(&parallel);
    if (it == m_shared->branchScopes.end())
        return Value();
    const FunctionScope& scope = it->second;
    const int count = int(scope.slotNames.size());
    Slot* vars = m_stack.push(count);
    // Releases the slots even when a statement throws, and clears the frame's pointer first so
    // that it never refers to popped slots. The return value is copied before this runs.
    struct Release {
        TreeWalker& in;
        Slot* vars;
        int count;
        ~Release()
        {
            in.m_rootFrame.variables = nullptr;
            in.m_stack.pop(vars, count);
        }
    } release{*this, vars, count};
    m_rootFrame.scope = &scope;
    m_rootFrame.variables = vars;
    vars[0].value = item;
    vars[0].defined = true;
    for (const StmtPtr& statement : parallel.body.statements) {
        if (exec(*statement) != Flow::Next)
            break;
    }
    return m_rootFrame.returnValue;
}

void TreeWalker::reachCheckpoint()
{
    // Counted on before the host is asked, which may end the run.
    m_nextCheckpoint += checkpointSteps;
    // Both counters rise by the same amount, so steps() is unchanged: 1024 − 0 before, 2048 − 1024
    // after.
    m_untilCheckpoint = checkpointSteps;
    m_host->checkpoint();
}

void TreeWalker::stepsCrossed(int added)
{
    // The checkpoints tick() would have reached on the way, each seeing the
    // step count it would have seen.
    const qint64 end = steps();
    const qint64 before = end - added;
    // Starts at the first multiple of 1024 above `before`. From 1000 with 2100 steps added, the
    // host is asked at 1024, 2048 and 3072, and the count ends at 3100. Starting from exactly
    // 1024, the first is 2048, so a checkpoint already reached is not repeated.
    for (qint64 at = (before | (checkpointSteps - 1)) + 1; at <= end; at += checkpointSteps) {
        setSteps(at);
        m_host->checkpoint();
    }
    setSteps(end);
}

TreeWalker::Flow TreeWalker::execBlock(const Block& block)
{
    for (const StmtPtr& statement : block.statements) {
        const Flow flow = exec(*statement);
        if (flow != Flow::Next)
            return flow;
    }
    return Flow::Next;
}

Diagnostic TreeWalker::error(const Node& at, const QString& message) const
{
    Diagnostic d;
    d.severity = Diagnostic::Error;
    d.message = message;
    d.line = at.line;
    d.column = 0;
    d.offset = at.offset;
    d.length = at.length;
    return d;
}

Diagnostic TreeWalker::limit(const Node& at, const QString& message) const
{
    return error(at, message);
}

void TreeWalker::stackExhausted(const Node& at) const
{
    throw limitError(at, InterpreterMessages::stackExhausted);
}

void TreeWalker::convertHostError(const HostError& failure, const Node& at) const
{
    if (failure.limit)
        throw limitError(at, failure.message);
    throw runtimeError(at, failure.message);
}

// A text that parses as a number is accepted as one. НИЩО gets an error of its own, and any other
// value is quoted in the message, which can itself end in a limit error when its text form is too
// long.
double TreeWalker::number(const Value& value, const Expr& expr, const QString& what) const
{
    if (value.isNumber())
        return value.number();
    if (value.isNothing())
        throw RuntimeError{nullOperand(expr, what)};
    double parsed = 0;
    if (value.isText() && ValueOps::tryParseNumber(value.text(), &parsed))
        return parsed;
    throw runtimeError(expr, needsNumber.arg(what, ValueOps::typeName(value), limitedText(value, expr)));
}

// The limit applies to the whole length, the memory charge only to the new items: growing a list
// of 10 by one checks 11 but charges one Value. A negative `fresh` charges the full length.
void TreeWalker::checkList(const Node& at, qint64 length, qint64 fresh) const
{
    const int most = m_shared->limits.listLength;
    if (length > most)
        throw limitError(at, listTooLong.arg(most));
    chargeMemory(at, (fresh < 0 ? length : fresh) * qint64(sizeof(Value)));
}

qint64 TreeWalker::rangeLength(const Node& at, double count) const
{
    // Converting a double beyond the range of qint64 is undefined, so a huge count is replaced by
    // the largest qint64. That exceeds any int limit, so checkList throws and the conversion below
    // is not reached.
    checkList(at, count > 9e18 ? std::numeric_limits<qint64>::max() : qint64(count));
    return qint64(count);
}

void TreeWalker::textPastLimit(const Node& at) const
{
    throw limitError(at, textTooLong.arg(m_shared->limits.textLength));
}

QString TreeWalker::limitedText(const Value& value, const Node& at) const
{
    // A text is returned as it is, without measuring it again; other values are converted only up
    // to the limit.
    if (value.isText())
        return value.text();
    QString text;
    if (!ValueOps::toTextWithin(value, m_shared->limits.textLength, &text))
        textPastLimit(at);
    return text;
}

void TreeWalker::notInBranch(const Node& at, QStringView word) const
{
    if (m_branchId != 0)
        throw runtimeError(at, InterpreterMessages::notInBranch.arg(word));
}

} // namespace Script
