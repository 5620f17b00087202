// Calls of user functions, built-ins and host functions.
#include "script/interpreter/TreeWalker.h"

#include "script/frontend/FunctionTable.h"
#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ValueOps.h"
#include "script/interpreter/compact/CompactRunner.h"

namespace Script {

using namespace InterpreterMessages;

// Makes a call's frame current for as long as its body runs, also when an
// exception leaves it.
struct TreeWalker::FrameSwitch {
    // FrameSwitch keeps a pointer to the frame, so the frame must outlive it: callUser declares
    // the frame first, and C++ destroys locals in reverse order.
    TreeWalker& in;
    Frame* saved;
    FrameSwitch(TreeWalker& interpreter, Frame& frame) : in(interpreter), saved(interpreter.m_frame)
    {
        // Frame and depth change together, so m_depth always matches the frames entered through
        // this type, which is what the recursion limit in callUser is compared with.
        in.m_frame = &frame;
        ++in.m_depth;
    }
    ~FrameSwitch()
    {
        in.m_frame = saved;
        --in.m_depth;
    }
    // A copy would restore the frame and lower the depth a second time.
    FrameSwitch(const FrameSwitch&) = delete;
    FrameSwitch& operator=(const FrameSwitch&) = delete;
};

// Default values are read in the caller's frame but written in the callee's
// program: its calls resolve there.
struct TreeWalker::SiteSwitch {
    // The frame whose names are switched for a while. Its variables are left alone: only the table
    // that resolves the names is exchanged.
    Frame& frame;
    const SiteRef* sites;
    int count;
    // The old table is saved in the initializer list, before the body overwrites it. The
    // destructor puts it back even when a default value throws.
    SiteSwitch(Frame& f, const SiteRef* s, int c) : frame(f), sites(f.sites), count(f.siteCount)
    {
        frame.sites = s;
        frame.siteCount = c;
    }
    ~SiteSwitch()
    {
        frame.sites = sites;
        frame.siteCount = count;
    }
    SiteSwitch(const SiteSwitch&) = delete;
    SiteSwitch& operator=(const SiteSwitch&) = delete;
};

namespace {

// Gives a call's slots back however the call ends.
struct SlotRelease {
    // Holds what SlotStack::pop needs. It must be declared right after the push, so that an
    // exception while arguments are evaluated still returns the slots.
    SlotStack& stack;
    Slot* base;
    int count;
    ~SlotRelease() { stack.pop(base, count); }
};

} // namespace

// The argument vector of one call, taken from those kept for the calls
// being evaluated now and emptied when the call ends: a call of a built-in
// allocates nothing once its nesting level has been reached before.
struct TreeWalker::ArgumentList {
    TreeWalker& in;
    // Refers to a vector held through unique_ptr, so it stays valid when nested calls make
    // m_argumentLists grow.
    std::vector<Value>& values;
    explicit ArgumentList(TreeWalker& interpreter) : in(interpreter), values(interpreter.takeArguments()) {}
    ~ArgumentList()
    {
        // clear drops the values but keeps the capacity for the next call at this level. Lists are
        // given back in the reverse order of taking them, which the scopes of the calls ensure.
        values.clear();
        --in.m_argumentDepth;
    }
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
};

std::vector<Value>& TreeWalker::takeArguments()
{
    // A new vector is made only when calls nest deeper than before. For a built-in call inside the
    // arguments of another, the outer one holds list 0 while the inner one takes list 1 and gives
    // it back.
    if (size_t(m_argumentDepth) == m_argumentLists.size())
        m_argumentLists.push_back(std::make_unique<std::vector<Value>>());
    return *m_argumentLists[size_t(m_argumentDepth++)];
}

void TreeWalker::evalArguments(const CallExpr& call, std::vector<Value>& out)
{
    // Arguments are evaluated from left to right.
    out.reserve(call.args.size());
    for (const ExprPtr& arg : call.args)
        out.push_back(eval(*arg));
}

// Resolved user functions take the short path that writes into the callee's slots. The rest gather
// their arguments in a vector and go to a built-in, to a function found by name, or to the
// unknown-function error. That error therefore comes after the arguments have been evaluated.
Value TreeWalker::evalCall(const CallExpr& call)
{
    const SiteRef* ref = siteOf(call.site);
    if (!call.builtin && ref && ref->kind == SiteRef::UserFunction) {
        // The arguments go straight into the callee's variables.
        const Callee& callee = m_shared->callees[size_t(ref->index)];
        // Further calls inside the arguments push their own slots above these while vars is in
        // use.
        Slot* vars = m_stack.push(callee.slotCount);
        SlotRelease release{m_stack, vars, callee.slotCount};
        const int count = int(call.args.size());
        for (int i = 0; i < count; ++i) {
            // Outside a branch the value is always evaluated into the slot; borrowing is tried
            // only where m_branchId is not 0.
            if (m_branchId != 0 && i < callee.total) {
                // A branch's parameter may name the caller's value where it lies.
                if (const Value* fixed = borrowFixed(*call.args[size_t(i)])) {
                    vars[i].borrowed = fixed;
                    continue;
                }
            }
            Value arg = eval(*call.args[size_t(i)]);
            // Surplus arguments are still evaluated but have no slot. The full count goes on to
            // callUser, which reports it.
            if (i < callee.total)
                vars[i].value = std::move(arg);
        }
        return callUser(callee, vars, count, call);
    }
    ArgumentList list(*this);
    std::vector<Value>& args = list.values;
    evalArguments(call, args);
    if (call.builtin)
        return callLanguage(call, args);
    // value gives a null pointer for a name that is not in the table.
    if (const FunctionDecl* decl = m_shared->functions.value(call.name))
        return callFunction(*decl, args, call);
    return callUnknown(call);
}

// Never returns normally. The return type lets callers end with it in a return statement.
Value TreeWalker::callUnknown(const CallExpr& call)
{
    const QString near = ValueOps::closest(call.name, m_shared->functions.keys());
    throw runtimeError(call,
                       near.isEmpty() ? noFunction.arg(call.name) : noFunctionNear.arg(call.name, near));
}

Value TreeWalker::callFunction(const FunctionDecl& function, const std::vector<Value>& args,
                                const CallExpr& call)
{
    // Callees are found by the address of their declaration, so the declaration must be the very
    // one that was registered, not an equal copy.
    const auto it = m_shared->calleeOf.find(&function);
    if (it == m_shared->calleeOf.end())
        return callUnknown(call);
    const Callee& callee = m_shared->callees[size_t(it->second)];
    Slot* vars = m_stack.push(callee.slotCount);
    SlotRelease release{m_stack, vars, callee.slotCount};
    const int count = int(args.size());
    // Stops at the declared parameters so that nothing is written past them, while count keeps the
    // real number for the error in callUser. The values are copied because args belongs to the
    // caller.
    for (int i = 0; i < count && i < callee.total; ++i)
        vars[i].value = args[size_t(i)];
    return callUser(callee, vars, count, call);
}

void TreeWalker::wrongArgumentCount(const Callee& callee, int count, const CallExpr& call) const
{
    // With no optional parameters the message names one number, otherwise the range from required
    // to total.
    const QString& name = callee.decl->name;
    throw runtimeError(call,
                       callee.required == callee.total
                           ? argumentCount.arg(name, QString::number(callee.total), QString::number(count))
                           : argumentRange.arg(name, QString::number(callee.required),
                                               QString::number(callee.total), QString::number(count)));
}

void TreeWalker::fillDefaults(const Callee& callee, Slot* vars, int count)
{
    // Read in the caller's frame, before the call's frame becomes current.
    SiteSwitch names(*m_frame, callee.sites, callee.siteCount);
    // Only the parameters without an argument are filled, from left to right. Each of them must
    // have a default expression, which holds because callUser has already refused a count below
    // callee.required.
    for (int i = count; i < callee.total; ++i) {
        vars[i].value = eval(*callee.decl->params[size_t(i)].defaultValue);
        vars[i].defined = true;
    }
}

// Expects the arguments in vars already, with count as the number written in the call. The checks
// come first, then the defaults, and only then does the new frame become current. The caller keeps
// the slots and releases them after the return.
Value TreeWalker::callUser(const Callee& callee, Slot* vars, int count, const CallExpr& call)
{
    // Must precede fillDefaults, which would otherwise read the default of a required parameter.
    if (count < callee.required || count > callee.total)
        wrongArgumentCount(callee, count, call);
    // With a limit of 100, a call made at depth 99 still runs and one made at depth 100 is
    // refused.
    if (m_depth >= m_shared->limits.depth)
        throw limitError(call, recursionTooDeep.arg(m_shared->limits.depth));
    checkStack(call);
    // A slot counts as a defined variable only once this is set, whether it holds a value or
    // borrows one.
    for (int i = 0; i < count; ++i)
        vars[i].defined = true;
    if (count < callee.total)
        fillDefaults(callee, vars, count);

    Frame frame;
    frame.isFunction = true;
    frame.variables = vars;
    frame.scope = callee.scope;
    frame.sites = callee.sites;
    frame.siteCount = callee.siteCount;
    FrameSwitch enter(*this, frame);
    if (callee.compact) {
        // A body in compact form runs there instead of through its statements, and both ways leave
        // the result in frame.returnValue.
        Compact::Runner::run(*this, *callee.compact);
        // returnValue is a member of a local, which C++ would copy on return; the explicit move
        // avoids that.
        return std::move(frame.returnValue);
    }
    for (const StmtPtr& statement : callee.decl->body.statements) {
        // Anything but Flow::Next ends the body. A function that reaches its end returns whatever
        // returnValue holds by default.
        if (exec(*statement) != Flow::Next)
            break;
    }
    return std::move(frame.returnValue);
}

// Tries the interpreter's own functions first and then the host. A false from both means the name
// is not available here, while wrong arguments are thrown as errors and do not reach the host.
Value TreeWalker::callLanguage(const CallExpr& call, const std::vector<Value>& args)
{
    Value out;
    if (callBuiltin(call, args, &out))
        return out;
    try {
        // The host gets its checkpoint before each function it is asked to run, inside the try
        // block so that a HostError from it is converted too.
        m_host->checkpoint();
        if (m_host->call(call.name, args, &out))
            return out;
    } catch (const HostError& failure) {
        convertHostError(failure, call);
    }
    throw runtimeError(call, functionNotAvailable.arg(call.name));
}

// Returns false when the interpreter does not serve the function, so the caller may ask the host.
// Once the row is found to be the interpreter's, each problem is thrown instead.
bool TreeWalker::callBuiltin(const CallExpr& call, const std::vector<Value>& args, Value* out)
{
    // A resolved call already carries its row; otherwise the name is searched for in the function
    // table.
    const SiteRef* ref = siteOf(call.site);
    const int row =
        ref && ref->kind == SiteRef::LanguageFunction ? ref->index : FunctionTable::indexOf(call.name);
    if (row < 0)
        return false;
    const FunctionInfo& info = FunctionTable::all()[size_t(row)];
    if (info.server != FunctionServer::Interpreter)
        return false;
    const int count = int(args.size());
    // A negative maxArgs means there is no upper limit. The built-ins index args without testing
    // its size for required arguments, so they depend on this check.
    if (count < info.minArgs || (info.maxArgs >= 0 && count > info.maxArgs)) {
        // The expected count is shown in one of three forms: a single number when both limits
        // agree, "at least" when there is no upper limit, or a range.
        const QString expected = info.minArgs == info.maxArgs ? QString::number(info.minArgs)
            : info.maxArgs < 0                                ? atLeast.arg(info.minArgs)
                                                              : fromTo.arg(info.minArgs).arg(info.maxArgs);
        throw runtimeError(call, builtinArguments.arg(info.name, expected, info.usage));
    }
    const BuiltinFunction implementation = builtinAt(row);
    if (!implementation)
        throw runtimeError(call, notYetSupported.arg(info.name));
    *out = (this->*implementation)(call, args);
    return true;
}

TreeWalker::BuiltinFunction TreeWalker::builtinAt(int row)
{
    // By row of FunctionTable, so that a call finds its implementation
    // without hashing its name.
    static const std::vector<BuiltinFunction> byRow = [] {
        // Rows are added in the order of FunctionTable::all(), so an index into that table is
        // valid here. A name without an implementation gets a null pointer to keep the order
        // intact.
        std::vector<BuiltinFunction> rows;
        for (const FunctionInfo& info : FunctionTable::all())
            rows.push_back(builtinFunctions().value(info.name, nullptr));
        return rows;
    }();
    // A negative row becomes a huge size_t and gives null as well.
    return size_t(row) < byRow.size() ? byRow[size_t(row)] : nullptr;
}

} // namespace Script
