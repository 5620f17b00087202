#pragma once

#include "script/frontend/Diagnostic.h"
#include "script/frontend/Expr.h"
#include "script/frontend/Program.h"
#include "script/frontend/Stmt.h"
#include "script/interpreter/CycleCollector.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/SlotStack.h"
#include "script/interpreter/Value.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Script {

namespace Compact {
struct CompactBody;
struct LoopState;
class CallStack;
class Runner;
} // namespace Compact

// The interpreter's inside, behind Interpreter: walks a parsed program's
// syntax tree and reaches the outside only through a Host. ПАРАЛЕЛНО branches
// run on copies made with the branch constructor.
//
// Names are resolved once before the run: every name site of every program
// gets a slot (a variable of its function or branch body, a global, or a
// variable of the frame around a ПАРАЛЕЛНО), so reading and writing a
// variable is an array access. Whenever a slot does not hold a value, the
// by-name lookup of the language decides, so the messages and the rare cases
// (a read before the first write, a default value read in the caller's
// context) behave exactly as the by-name rules say.
//
// The members are defined in the Interpreter*.cpp files by subject; the
// fast paths, which must give what the general path gives, in files of
// their own: InPlaceReads, QuietArithmetic and InPlaceGrowth. The number
// rules they all share are in NumberRules.h.
class TreeWalker
{
public:
    enum class Flow { Next, Break, Continue, Return };

    // The names collected for one function body or one ПАРАЛЕЛНО body.
    struct FunctionScope {
        QSet<QString> locals;  // the names the body assigns (and the parameters)
        QSet<QString> globals; // the names it declares with ГЛОБАЛНА
        // The variables a frame of this body can hold, by slot: the
        // parameters (or the ПАРАЛЕЛНО variable) first, then the other locals.
        QStringList slotNames;
        QHash<QString, int> slotOf;
    };

    // What one name site resolves to.
    struct SiteRef {
        enum Kind : quint8 {
            Dynamic,          // by name, in whatever frame runs it (default values)
            Local,            // slot `index` of the current frame
            Outer,            // slot `index` of the parent's current frame (a branch reading around it)
            Global,           // global slot `index`
            UserFunction,     // callee `index`
            LanguageFunction, // row `index` of FunctionTable
            Unknown,          // a function that does not exist
        };
        Kind kind = Dynamic;
        int index = -1;
    };

    // A user function, ready to call.
    struct Callee {
        const FunctionDecl* decl = nullptr;
        const FunctionScope* scope = nullptr;
        const SiteRef* sites = nullptr; // of the program that defines it
        int siteCount = 0;
        int required = 0; // parameters without a default
        int total = 0;
        int slotCount = 0;
        // The body compiled to compact code; null: the tree walker runs it.
        const Compact::CompactBody* compact = nullptr;
    };

    // One activation: the root frame of an interpreter or a user-function call.
    struct Frame {
        bool isFunction = false;
        // One slot per variable of the scope; null in the main interpreter's
        // root frame, whose variables are the globals.
        Slot* variables = nullptr;
        const FunctionScope* scope = nullptr;
        Value returnValue;
        int loopDepth = 0;
        // The resolved name sites of the program whose code this frame runs.
        const SiteRef* sites = nullptr;
        int siteCount = 0;
    };

    // The row a query's clause is reading, with its group when the query
    // groups; each clause pushes and pops its own through RowScope.
    struct RowFrame {
        std::shared_ptr<RecordData> row;
        const std::vector<std::shared_ptr<RecordData>>* group = nullptr;
    };

    // The state an interpreter shares with all its branch copies; filled
    // before the run and only read during it, except that the main
    // interpreter may add a global name while no branch runs.
    struct Shared {
        QHash<QString, const FunctionDecl*> functions;
        // Node-based, so that frames may keep pointers to the scopes.
        std::unordered_map<const FunctionDecl*, FunctionScope> scopes;
        QHash<QString, Value> presets;
        Limits limits;
        bool resolveNames = true;

        // Filled by prepare().
        bool prepared = false;
        std::vector<const Program*> programs; // the method first, then the libraries
        std::unordered_map<const Program*, std::vector<SiteRef>> sites;
        std::unordered_map<const ParallelExpr*, FunctionScope> branchScopes;
        std::vector<Callee> callees;
        std::unordered_map<const FunctionDecl*, int> calleeOf;
        QStringList globalNames;
        QHash<QString, int> globalSlotOf;

        // Function bodies and the method's top level compiled to compact
        // code by prepare(), unless switched off.
        bool compact = true;
        std::vector<std::shared_ptr<const Compact::CompactBody>> compactBodies;
        const Compact::CompactBody* compactTop = nullptr;
        // The fallbacks of the branches that ended (see m_fallbacks).
        std::atomic<qint64> branchFallbacks{0};
    };

    TreeWalker(const Program& program, Host& host);
    // A copy for one ПАРАЛЕЛНО branch: same program, host and Shared, a fresh
    // root frame, its own steps and depth. Call after the parent's run began.
    TreeWalker(const TreeWalker& parent, int branchId);
    ~TreeWalker();
    TreeWalker(const TreeWalker&) = delete;
    TreeWalker& operator=(const TreeWalker&) = delete;

    // What Interpreter offers, as described there.
    bool addLibrary(const Program& library, QString* error);
    void setVariable(const QString& name, const Value& value);
    void setLimits(const Limits& limits);
    void setResolveNames(bool resolve);
    void setCompact(bool compact);
    RunResult run();
    bool describeParams(std::vector<ParamDescription>* out, Diagnostic* error);
    // The global variables (of the main interpreter).
    const QHash<QString, Value>& globals() const;

    static void collectNames(const Block& block, FunctionScope& scope);
    bool lookup(const QString& name, Value* out) const;
    QStringList visibleNames() const;
    bool isDefined(const QString& name) const;

    // Runs a ПАРАЛЕЛНО body on this branch copy for one item and gives its
    // ВЪРНИ value (nothing without one). Run-time errors leave it as they are.
    Value runBranchBody(const ParallelExpr& parallel, const Value& item);

    int branchId() const { return m_branchId; }
    // What compact code handed to the tree walker so far, in this
    // interpreter and in the branches it ran.
    qint64 fallbacks() const
    {
        return m_fallbacks + m_shared->branchFallbacks.load(std::memory_order_relaxed);
    }
    qint64 steps() const { return m_nextCheckpoint - m_untilCheckpoint; }
    quint64 memoryMeasures() const { return m_measureTrace; }
    // The value a number, yes/no or НИЩО written out stands for.
    static Value literalValue(const LiteralExpr& literal)
    {
        switch (literal.literal) {
        case LiteralKind::Number:
            return literal.number;
        case LiteralKind::BoolTrue:
            return true;
        case LiteralKind::BoolFalse:
            return false;
        case LiteralKind::Nothing:
            return Value();
        }
        return Value();
    }
    // The bytes of the lists, records and texts this interpreter (and the
    // interpreters it runs in) can reach now; values only C++ holds for a
    // moment are not counted.
    qint64 liveBytes() const;

private:
    // Runs compact code, which executes what it does not compile here.
    friend class Compact::Runner;
    friend struct Compact::LoopState;
    using BuiltinFunction = Value (TreeWalker::*)(const CallExpr&, const std::vector<Value>&);
    struct FrameSwitch;
    struct SiteSwitch;
    struct ArgumentList;

    // Core.
    Flow execBlock(const Block& block);
    // A checkpoint every checkpointSteps steps. The steps left until the next
    // one are counted down, which costs a step one instruction on memory
    // instead of a read, an add, a write and a test.
    static constexpr qint64 checkpointSteps = 1024;
    void tick()
    {
        if (--m_untilCheckpoint == 0) [[unlikely]]
            reachCheckpoint();
    }
    void reachCheckpoint();
    // Sets the step count, the next checkpoint at the multiple of
    // checkpointSteps after it.
    void setSteps(qint64 steps)
    {
        m_nextCheckpoint = (steps / checkpointSteps + 1) * checkpointSteps;
        m_untilCheckpoint = m_nextCheckpoint - steps;
    }
    // Adds the steps of nodes evaluated without tick(), with the
    // checkpoints tick() would have reached.
    void addSteps(int n)
    {
        m_untilCheckpoint -= n;
        if (m_untilCheckpoint <= 0) [[unlikely]]
            stepsCrossed(n);
    }
    void stepsCrossed(int added);
    Diagnostic error(const Node& at, const QString& message) const;
    Diagnostic limit(const Node& at, const QString& message) const;
    RuntimeError runtimeError(const Node& at, const QString& message) const
    {
        return RuntimeError{error(at, message)};
    }
    LimitError limitError(const Node& at, const QString& message) const
    {
        return LimitError{limit(at, message)};
    }
    double number(const Value& value, const Expr& expr, const QString& what) const;
    // `fresh`: the items the caller is about to make, when not the whole length.
    void checkList(const Node& at, qint64 length, qint64 fresh = -1) const;
    // The length of the list of a range's `count` values (above 0), checked.
    qint64 rangeLength(const Node& at, double count) const;
    // A text of `length` code units may be made; past the text limit the
    // run ends at `at` (checkText) or the caller hands the work on (textFits).
    bool textFits(qint64 length) const { return length <= m_shared->limits.textLength; }
    void checkText(const Node& at, qint64 length) const
    {
        if (!textFits(length)) [[unlikely]]
            textPastLimit(at);
    }
    [[noreturn]] void textPastLimit(const Node& at) const;
    // Notes bytes about to be made; past the memory bound the run ends.
    void chargeMemory(const Node& at, qint64 bytes) const
    {
        if (m_shared->limits.memory > 0) [[unlikely]]
            chargeMemorySlow(at, bytes);
    }
    void chargeMemorySlow(const Node& at, qint64 bytes) const;
    // chargeMemory where it would neither end the run nor measure: true,
    // having noted the bytes, or false, having noted nothing.
    bool chargeQuietly(qint64 bytes) const
    {
        const qint64 most = m_shared->limits.memory;
        if (most <= 0)
            return true;
        if (m_made + bytes >= most / 8 || m_lastLive + m_made + bytes > most)
            return false;
        m_made += bytes;
        return true;
    }
    // What a list or a record written out costs before its items are made.
    void chargeList(const ListExpr& e) const
    {
        chargeMemory(e, qint64(e.items.size() * sizeof(Value) + sizeof(ListData)));
    }
    void chargeRecord(const RecordExpr& e) const
    {
        chargeMemory(e, qint64(e.values.size() * (sizeof(Value) + sizeof(QString)) + sizeof(RecordData)));
    }
    // The text form of a value, the text limit applied while it is made.
    QString limitedText(const Value& value, const Node& at) const;
    void notInBranch(const Node& at, QStringView word) const;
    // Deep expressions inside deep recursion must end in a limit error, not
    // in a stack overflow. The frame address is the real stack even where a
    // sanitizer keeps locals elsewhere.
    void checkStack(const Node& at) const
    {
        if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < m_stackFloor) [[unlikely]]
            stackExhausted(at);
    }
    [[noreturn]] void stackExhausted(const Node& at) const;
    void convertHostError(const HostError& failure, const Node& at) const;
    void registerFunctions(const Program& program);
    void prepare();
    void compileCompact();
    void runStatements();

    // Names.
    Value readName(const NameExpr& name) const;
    void writeName(const QString& name, const Value& value, const Node& at);
    const SiteRef* siteOf(int site) const
    {
        return unsigned(site) < unsigned(m_frame->siteCount) ? &m_frame->sites[site] : nullptr;
    }
    template <typename V>
    void writeSite(int site, const QString& name, V&& value, const Node& at)
    {
        const SiteRef* ref = siteOf(site);
        Slot* slot = nullptr;
        if (ref && ref->kind == SiteRef::Local)
            slot = &m_frame->variables[ref->index];
        else if (ref && ref->kind == SiteRef::Global && m_branchId == 0)
            slot = &(*m_globalSlots)[size_t(ref->index)];
        if (!slot)
            return writeElsewhere(ref, name, value, at);
        slot->assign(std::forward<V>(value));
    }
    void writeElsewhere(const SiteRef* ref, const QString& name, const Value& value, const Node& at);
    Slot& globalSlot(int index) const { return (*m_globalSlots)[size_t(index)]; }
    const Slot* findSlot(const Frame& frame, const QString& name) const;
    const TreeWalker& mainInterpreter() const;

    // Parameters.
    void initParams(std::vector<ParamDescription>* out);

    // Statements. Every statement counts a step.
    Flow exec(const Stmt& s)
    {
        tick();
        checkStack(s);
        switch (s.kind) {
        case StmtKind::Assign:
            return execAssign(static_cast<const AssignStmt&>(s));
        case StmtKind::If:
            return execIf(static_cast<const IfStmt&>(s));
        case StmtKind::Return:
            return execReturn(static_cast<const ReturnStmt&>(s));
        default:
            return execOther(s);
        }
    }
    Flow execOther(const Stmt& s);
    Flow execReturn(const ReturnStmt& s);
    Flow execAssign(const AssignStmt& s);
    // The assignment once its value is made: the store, or += and -=.
    void assignValue(const AssignStmt& s, Value&& value);
    Flow execIf(const IfStmt& s);
    // Whether a condition holds: the truth of eval(e), with the same steps.
    bool condition(const Expr& e);
    // condition for И, ИЛИ and what is not a comparison.
    bool otherCondition(const Expr& e);
    // condition for a comparison whose step is counted and whose operands
    // are not both numbers quietNumber gives.
    bool comparison(const BinaryExpr& b);
    Flow execForEach(const ForEachStmt& s);
    Flow execForRange(const ForRangeStmt& s);
    // ОТ, ДО and СТЪПКА of a counted range, evaluated in this order, and its
    // number of values (ЗА … ОТ … ДО and ПАРАЛЕЛНО ЗА … ОТ … ДО).
    struct CountedRange {
        double from = 0;
        double step = 1;
        double count = 0;
    };
    CountedRange countedRange(const Expr& from, const Expr& to, const Expr* step, const Node& at);
    Flow execWhile(const WhileStmt& s);
    Flow execSwitch(const SwitchStmt& s);
    Flow execTry(const TryStmt& s);
    Flow execLog(const LogStmt& s);
    Flow execMethod(const Stmt& s);
    Flow execWork(const WorkStmt& s);
    Flow execSection(const SectionStmt& s);
    bool caseMatches(const Value& subject, const CaseClause& clause);
    static bool compareQuietly(BinaryOp op, const Value& a, const Value& b);
    // Runs one pass of a loop's body; false when the loop ends, with the
    // loop's outcome in *outcome.
    bool loopPass(const Block& body, Flow* outcome);
    // ЗА ВСЕКИ over a list walks the list's own items while nothing changes
    // it; a list about to change in place is first copied for the loops
    // walking it, so they still see the items it had when they began.
    struct ListWalk;
    // `hold` keeps the list while it is walked, null for a frozen one.
    Flow walkList(const ForEachStmt& s, const SiteRef& variable, std::shared_ptr<ListData> hold,
                  const ListData& list);
    void beforeListChange(const ListData& list)
    {
        if (!m_walks.empty()) [[unlikely]]
            detachWalks(list);
    }
    void detachWalks(const ListData& list);
    std::vector<Value> iterationItems(const Value& value, const Node& at, QStringView context) const;
    QString textOf(const ExprPtr& expr);

    // Expressions. Every evaluation counts a step; the commonest kinds are
    // dispatched where they are evaluated, the rest by evalOther.
    Value eval(const Expr& e)
    {
        tick();
        checkStack(e);
        switch (e.kind) {
        case ExprKind::Binary:
            return evalBinary(static_cast<const BinaryExpr&>(e));
        case ExprKind::Call:
            return evalCall(static_cast<const CallExpr&>(e));
        case ExprKind::Name:
            return readSite(static_cast<const NameExpr&>(e));
        case ExprKind::Member:
            return evalMember(static_cast<const MemberExpr&>(e));
        case ExprKind::Index:
            return evalIndex(static_cast<const IndexExpr&>(e));
        default:
            return evalOther(e);
        }
    }
    Value evalOther(const Expr& e);
    Value evalBinary(const BinaryExpr& e);
    // evalBinary for what quietNumber does not work out.
    Value otherBinary(const BinaryExpr& e);
    // a & b & c …: the text made once at its length, with the steps, checks
    // and errors of joining two operands at a time.
    Value evalConcat(const BinaryExpr& e);
    Value operate(const BinaryExpr& e, const Value& left, const Value& right);
    static bool isArithmetic(BinaryOp op) { return op <= BinaryOp::Power; }
    [[noreturn]] void failDivisionByZero(const Node& at) const;
    Value evalUnary(const UnaryExpr& e);
    Value evalMember(const MemberExpr& e);
    Value member(const Value& target, const MemberExpr& e) const;
    Value evalIndex(const IndexExpr& e);
    Value element(const Value& target, const Value& index, const IndexExpr& e) const;
    Value evalList(const ListExpr& e);
    Value evalText(const TextExpr& e);
    Value evalRecord(const RecordExpr& e);
    // The list or record written out, charged already, from the values
    // made of its items in order, which are moved.
    Value listOf(const ListExpr& e, Value* items);
    Value recordOf(const RecordExpr& e, Value* values);
    template <typename Item>
    Value buildList(const ListExpr& e, Item&& item);
    template <typename Item>
    Value buildRecord(const RecordExpr& e, Item&& value);
    Value evalBetween(const BetweenExpr& e);
    Value evalWait(const WaitExpr& e);
    Value arithmetic(BinaryOp op, const Value& left, const Value& right, const Expr& leftExpr,
                     const Expr& rightExpr, const Node& at) const;
    bool compare(BinaryOp op, const Value& left, const Value& right, const Node& at) const;
    void store(const Expr& target, const Value& value, const Node& at);
    // Where a store into an element or a field writes: the container, the
    // field of a record or the position in a list. placeStore evaluates the
    // target with the store's steps and gives its refusals; nothing is
    // changed until writeStore.
    struct StorePlace {
        Value copy; // the container, when it is not read where it lies
        const Value* container = nullptr;
        QString key;
        int position = -1;
    };
    void placeStore(const Expr& target, const Node& at, StorePlace& place);
    void writeStore(const StorePlace& place, const Value& value);
    // The value a store would replace, where it lies; null for a field the
    // record does not have yet.
    static Value* storedValue(const StorePlace& place);
    // Only storing a list or record into one can close a cycle.
    void noteStore(const Value& container, const Value& value)
    {
        if (value.isList() || value.isRecord())
            m_cycles.note(container);
    }
    void checkOwner(int owner, const Node& at) const;
    int listIndex(qint64 size, const Value& index, const Node& at) const;
    Diagnostic nullOperand(const Expr& operand, const QString& operation) const;
    static QString describe(const Expr& expr);
    static QString operatorText(BinaryOp op);
    double finite(double x, const Node& at) const
    {
        if (!std::isfinite(x)) [[unlikely]]
            notFinite(x, at);
        return x;
    }
    [[noreturn]] void notFinite(double x, const Node& at) const;

    // The fast paths: the same steps, results and errors as the general
    // path they fall back to, each group in a file of its own that says
    // when it applies.
    //
    // Reading in place (InPlaceReads.h, InPlaceReads.cpp).
    // The variable a name site names, when it holds a value; null sends the
    // caller to the by-name rules.
    const Value* borrowSite(const NameExpr& e) const;
    Value readSite(const NameExpr& e) const;
    // The value any expression gives, read in place when it is a variable
    // or reached from one (borrowValue): `copy` holds it otherwise.
    const Value& evalInPlace(const Expr& e, Value& copy);
    // The value of a variable, or of a field or an element reached from a
    // variable, where it lies, after counting the steps eval would count;
    // null, having counted nothing, otherwise. The caller must not run code
    // that could change it while it reads it.
    const Value* borrowValue(const Expr& e);
    // `fixed`, when given, is cleared unless a call made now in this branch
    // could not change the value (see borrowFixed).
    const Value* reachValue(const Expr& e, int* steps, bool* fixed = nullptr);
    const Value* reachElement(const IndexExpr& e, int* steps, bool* fixed);
    const Value* nameInPlace(const NameExpr& e, int* steps) const;
    static const Value* fieldInPlace(const RecordData& record, const QString& name, int* steps);
    static const Value* itemInPlace(const ListData& list, double position, int* steps);
    // In a ПАРАЛЕЛНО branch, a list, record or text borrowValue reaches that
    // no call made now can change, so that a function's parameter can name
    // it where it lies for the length of the call.
    const Value* borrowFixed(const Expr& e);
    // What borrowFixed lends: numbers, yes/no and dates count no
    // references, so a copy costs less.
    static bool lentInBranch(const Value& v) { return v.isText() || v.isList() || v.isRecord(); }
    bool walksOwnList(const Slot& slot) const;
    // An expression whose evaluation reaches no host and calls no function,
    // so it cannot change any variable or container: what is read in place
    // around it stays as it is.
    static bool isPlain(const Expr* e);
    // isPlain for an index, which is mostly a variable or a number.
    static bool isPlainIndex(const Expr* e)
    {
        return e->kind == ExprKind::Name || e->kind == ExprKind::Literal || isPlain(e);
    }
    // In a ПАРАЛЕЛНО branch, a value of the caller's that a loop may walk
    // where it lies.
    const Value* frozenValue(const Expr& e);
    // A comparison, В, СЪДЪРЖА or ЗАПОЧВА С whose operands are read in place.
    Value compareInPlace(const BinaryExpr& e);
    // The place (from 0) of a whole-number position in a list of `size`
    // items, counted from the end when negative: -1 when it lies outside
    // the list, -2 when it is not a whole number listIndex takes as it is.
    static qint64 wholePosition(double d, qint64 size);

    // Quiet arithmetic (QuietArithmetic.h, QuietArithmetic.cpp).
    // The number a side-effect-free arithmetic expression over numbers
    // gives, its steps added to *steps; false sends the caller to eval,
    // which gives the errors.
    bool quietNumber(const Expr& e, double* out, int* steps, int depth) const;
    // quietNumber for operators, fields and list items.
    bool quietNested(const Expr& e, double* out, int* steps, int depth) const;
    // An expression quietNumber may give a number for.
    static bool quietKind(const Expr& e);
    // Both operands of a binary operator, or one expression, as numbers by
    // quietNumber, their steps counted; false, and no step, otherwise.
    bool quietOperands(const BinaryExpr& e, double* x, double* y);
    bool plainNumber(const Expr& e, double* out);
    // The number an arithmetic operator gives for two numbers, when it is
    // one: false for a division by zero and a result out of range (left in
    // *out), and for any other operator.
    static bool quietArithmetic(BinaryOp op, double a, double b, double* out);
    // Any binary operator but & И ИЛИ В СЪДЪРЖА ЗАПОЧВА over two numbers, its
    // errors at `at`.
    Value numbers(BinaryOp op, double a, double b, const Node& at) const;
    // The error of an arithmetic operator quietArithmetic refused.
    [[noreturn]] void arithmeticFailed(BinaryOp op, double b, double result, const Node& at) const;

    // Growing in place (InPlaceGrowth.cpp).
    // `т = т & x`, `т += x`, `л += [x]`, `л = л + [x]`, `л = ДОБАВИ(л; x)`
    // and `з[к] = ДОБАВИ(з[к]; x)` grow the variable's own text or list, or
    // the list in an element or a field, when it holds the only reference.
    // Each gives false, having done nothing, when it does not apply, and
    // execAssign goes on as usual.
    bool appendAssign(const AssignStmt& s, const Value& value);
    bool appendChain(const AssignStmt& s);
    bool growAssign(const AssignStmt& s);
    bool appendCall(const AssignStmt& s, const CallExpr& call);
    // The rest of `л = ДОБАВИ(л; x)` once the list the variable held was
    // read into `held` and the item was made.
    void appendHeld(const AssignStmt& s, const CallExpr& call, Value held, Value item);
    bool appendElement(const AssignStmt& s);
    bool isAppendCall(const Expr& e) const;
    Slot* ownSlot(const NameExpr& name);
    bool growsInPlace(const Value& current) const;
    ListData* ownedAlone(const NameExpr& name, Value& held);
    bool sameVariable(const NameExpr& a, const NameExpr& b) const;

    // Row fields, columns and named tables.
    Value readField(const FieldExpr& e) const;
    Value readColumn(const QString& name, const Node& at) const;
    RuntimeError fieldNotFound(const RecordData& record, const QString& name, const Node& at,
                               bool bare) const;
    RuntimeError columnNotFound(const QString& name, const Node& at) const;
    Value evalTable(const TableExpr& e);

    // Queries and aggregates.
    using Rows = std::vector<std::shared_ptr<RecordData>>;
    // Makes a row (or a group) current while an expression is evaluated for
    // it, and drops it again however the evaluation ends.
    struct RowScope {
        TreeWalker& in;
        RowScope(TreeWalker& interpreter, const RowFrame& frame) : in(interpreter)
        {
            in.m_rows.push_back(frame);
        }
        ~RowScope() { in.m_rows.pop_back(); }
        RowScope(const RowScope&) = delete;
        RowScope& operator=(const RowScope&) = delete;
    };
    Value evalQuery(const Expr& e);
    Rows sourceRows(const QuerySource& source);
    Rows queryRows(const QuerySource& source, const Expr* condition);
    Value evalSelect(const SelectExpr& s);
    Value evalDistinct(const DistinctExpr& d);
    QStringList projectionNames(const SelectExpr& s) const;
    static QString defaultColumnName(const Expr* e);
    void orderRecords(const SelectExpr& s, const QStringList& names, ListData& table,
                      const std::vector<RowFrame>& frames);
    Value aggregate(const AggregateExpr& e, const Rows& rows);
    Value evalGroupAggregate(const AggregateExpr& e);
    std::vector<Rows> groupRows(const SelectExpr& s, const Rows& rows);
    void checkGroupedProjections(const SelectExpr& s) const;
    static bool hasGroupAggregate(const Expr* e, bool hasGroupBy);
    static void collectReferences(const Expr* e, QSet<QString>& into);
    static QString groupKey(const Value& value);
    static QString aggregateName(AggregateKind kind);

    // ПАРАЛЕЛНО blocks: the state one block shares with its workers, and the
    // worker that takes items from it until none is left.
    struct ParallelBlock;
    Value evalParallel(const ParallelExpr& e);
    std::vector<Value> parallelItems(const ParallelExpr& e);
    int parallelWorkers(const ParallelExpr& e, qint64 count);
    void runBranches(ParallelBlock& block);

    // The built-in functions: one member each, found by builtinAt.
    static const QHash<QString, BuiltinFunction>& builtinFunctions();
    static BuiltinFunction builtinAt(int row);
    double argumentNumber(const CallExpr& call, const std::vector<Value>& args, int index) const;
    int argumentInt(const CallExpr& call, const std::vector<Value>& args, int index,
                    const QString& what) const;
    int digits(const CallExpr& call, const std::vector<Value>& args, int index) const;
    const ListData& argumentList(const CallExpr& call, const std::vector<Value>& args, int index) const;
    // The text form of argument `index`, the text limit applied.
    QString argumentText(const CallExpr& call, const std::vector<Value>& args, int index) const;
    // The same without a copy of a text argument: the text where it lies,
    // or the text form made into *made.
    const QString& textArgument(const CallExpr& call, const std::vector<Value>& args, int index,
                                QString* made) const
    {
        const Value& value = args[size_t(index)];
        if (value.isText())
            return value.text();
        *made = limitedText(value, call);
        return *made;
    }
    const RecordData& argumentRecord(const CallExpr& call, const std::vector<Value>& args, int index) const;
    double hostRandom(const CallExpr& call);
    Value roundHalf(const CallExpr& call, const std::vector<Value>& args);
    Value roundAway(const CallExpr& call, const std::vector<Value>& args);
    Value roundToward(const CallExpr& call, const std::vector<Value>& args);
    Value absolute(const CallExpr& call, const std::vector<Value>& args);
    Value smallest(const CallExpr& call, const std::vector<Value>& args) { return minMax(call, args, false); }
    Value largest(const CallExpr& call, const std::vector<Value>& args) { return minMax(call, args, true); }
    Value squareRoot(const CallExpr& call, const std::vector<Value>& args);
    Value asNumber(const CallExpr& call, const std::vector<Value>& args);
    Value asText(const CallExpr& call, const std::vector<Value>& args);
    Value asPointText(const CallExpr& call, const std::vector<Value>& args);
    Value formatCall(const CallExpr& call, const std::vector<Value>& args);
    Value length(const CallExpr& call, const std::vector<Value>& args);
    Value upper(const CallExpr& call, const std::vector<Value>& args);
    Value lower(const CallExpr& call, const std::vector<Value>& args);
    Value replace(const CallExpr& call, const std::vector<Value>& args);
    Value split(const CallExpr& call, const std::vector<Value>& args);
    Value join(const CallExpr& call, const std::vector<Value>& args);
    Value append(const CallExpr& call, const std::vector<Value>& args);
    Value sortCall(const CallExpr& call, const std::vector<Value>& args) { return sortList(call, args); }
    Value unique(const CallExpr& call, const std::vector<Value>& args);
    Value sumOrMean(const CallExpr& call, const std::vector<Value>& args, bool mean);
    Value sum(const CallExpr& call, const std::vector<Value>& args) { return sumOrMean(call, args, false); }
    Value mean(const CallExpr& call, const std::vector<Value>& args) { return sumOrMean(call, args, true); }
    Value typeOf(const CallExpr& call, const std::vector<Value>& args);
    Value today(const CallExpr& call, const std::vector<Value>& args);
    Value date(const CallExpr& call, const std::vector<Value>& args);
    Value sliceCall(const CallExpr& call, const std::vector<Value>& args) { return slice(call, args); }
    Value sequence(const CallExpr& call, const std::vector<Value>& args);
    Value naturalLog(const CallExpr& call, const std::vector<Value>& args);
    Value exponent(const CallExpr& call, const std::vector<Value>& args);
    Value random(const CallExpr& call, const std::vector<Value>& args);
    Value randomWhole(const CallExpr& call, const std::vector<Value>& args);
    Value shuffled(const CallExpr& call, const std::vector<Value>& args, qint64 count);
    Value sample(const CallExpr& call, const std::vector<Value>& args);
    Value shuffle(const CallExpr& call, const std::vector<Value>& args);
    Value repeat(const CallExpr& call, const std::vector<Value>& args);
    Value fieldOf(const CallExpr& call, const std::vector<Value>& args);
    Value fieldsOf(const CallExpr& call, const std::vector<Value>& args);
    Value withoutField(const CallExpr& call, const std::vector<Value>& args);
    Value seededSequence(const CallExpr& call, const std::vector<Value>& args);
    Value oneOf(const CallExpr& call, const std::vector<Value>& args);
    // The built-ins with rules of their own: formatting, МИН/МАКС, sorting, slicing.
    Value format(const CallExpr& call, const Value& value, const QString& pattern) const;
    Value minMax(const CallExpr& call, const std::vector<Value>& args, bool largest) const;
    Value sortList(const CallExpr& call, const std::vector<Value>& args) const;
    Value slice(const CallExpr& call, const std::vector<Value>& args) const;

    // Calls.
    Value evalCall(const CallExpr& call);
    std::vector<Value>& takeArguments();
    void evalArguments(const CallExpr& call, std::vector<Value>& out);
    Value callFunction(const FunctionDecl& function, const std::vector<Value>& args, const CallExpr& call);
    // Runs a call whose arguments are already in the first of `vars`.
    Value callUser(const Callee& callee, Slot* vars, int count, const CallExpr& call);
    [[noreturn]] void wrongArgumentCount(const Callee& callee, int count, const CallExpr& call) const;
    void fillDefaults(const Callee& callee, Slot* vars, int count);
    bool callBuiltin(const CallExpr& call, const std::vector<Value>& args, Value* out);
    Value callLanguage(const CallExpr& call, const std::vector<Value>& args);
    Value callUnknown(const CallExpr& call);

    const Program* m_program;
    Host* m_host;
    std::shared_ptr<Shared> m_shared;
    const TreeWalker* m_parent = nullptr;
    int m_branchId = 0;
    Frame m_rootFrame;
    Frame* m_frame = &m_rootFrame;
    int m_depth = 0;
    // steps() is m_nextCheckpoint - m_untilCheckpoint.
    qint64 m_nextCheckpoint = checkpointSteps;
    qint64 m_untilCheckpoint = checkpointSteps;
    // The current rows of a query, innermost last, and the nesting of
    // КЪДЕТО conditions being evaluated.
    std::vector<RowFrame> m_rows;
    int m_queryDepth = 0;

    // The globals: the variables of the main interpreter's root frame. Only
    // the main interpreter writes them, and never while branches run.
    std::vector<Slot> m_globals;
    std::vector<Slot>* m_globalSlots = &m_globals;
    mutable QHash<QString, Value> m_globalsView;
    SlotStack m_stack;
    // The records of the compact code running here, made on its first run.
    std::unique_ptr<Compact::CallStack> m_calls;
    Compact::CallStack& callStack();
    // The argument vectors of the calls being evaluated, innermost last,
    // and more kept empty for reuse.
    std::vector<std::unique_ptr<std::vector<Value>>> m_argumentLists;
    int m_argumentDepth = 0;
    CycleCollector m_cycles;
    // The ЗА ВСЕКИ loops walking a list in place, innermost last.
    std::vector<ListWalk*> m_walks;
    // The lowest stack address this interpreter's thread may reach.
    std::uintptr_t m_stackFloor = 0;
    // The statements and conditions compact code handed to the tree walker,
    // and the values its compiled forms could not work out themselves.
    qint64 m_fallbacks = 0;
    // Bytes made since live memory was last measured, and that measure.
    mutable qint64 m_made = 0;
    mutable qint64 m_lastLive = 0;
    // Each measure, by the steps counted at it, folded into one number.
    mutable quint64 m_measureTrace = 0;

    // Texts of the syntax tree (literals, record keys) as a branch on a
    // worker thread uses them: copied once per worker, so that branches on
    // several threads do not all count references to the same text. Null
    // on the calling thread, which uses the tree's own.
    struct TreeTexts;
    TreeTexts* m_treeTexts = nullptr;
    const QString& treeText(const QString& text) const { return m_treeTexts ? workerText(text) : text; }
    const QString& workerText(const QString& text) const;
};

} // namespace Script

// The fast paths' inline parts, which the dispatch above calls.
#include "script/interpreter/InPlaceReads.h"
#include "script/interpreter/QuietArithmetic.h"
