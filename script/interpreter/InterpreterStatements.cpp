// Statements: assignment, conditions, loops, ИЗБЕРИ, ОПИТАЙ, jumps, ЛОГ.
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ListWalk.h"
#include "script/interpreter/NumberRules.h"
#include "script/interpreter/ValueOps.h"

#include <algorithm>
#include <cmath>

namespace Script {

using namespace InterpreterMessages;

namespace {

bool truthy(const Value& v)
{
    return v.isBool() ? v.boolean() : ValueOps::isTruthy(v);
}

// Counts a loop of the current frame for as long as it runs.
struct LoopScope {
    int& depth;
    explicit LoopScope(int& d) : depth(d) { ++depth; }
    ~LoopScope() { --depth; }
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;
};

} // namespace

TreeWalker::Flow TreeWalker::execReturn(const ReturnStmt& s)
{
    if (!m_frame->isFunction && !m_parent)
        throw runtimeError(s, returnOutside);
    // The expression is evaluated before anything is stored, and a return without one stores an
    // empty Value. Flow::Return then passes up through loopPass, which ends each enclosing loop.
    m_frame->returnValue = s.value ? eval(*s.value) : Value();
    return Flow::Return;
}

TreeWalker::Flow TreeWalker::execOther(const Stmt& s)
{
    switch (s.kind) {
    case StmtKind::Assign:
        return execAssign(static_cast<const AssignStmt&>(s));
    case StmtKind::Expr:
        eval(*static_cast<const ExprStmt&>(s).expr);
        return Flow::Next;
    case StmtKind::If:
        return execIf(static_cast<const IfStmt&>(s));
    case StmtKind::ForEach:
        return execForEach(static_cast<const ForEachStmt&>(s));
    case StmtKind::ForRange:
        return execForRange(static_cast<const ForRangeStmt&>(s));
    case StmtKind::While:
        return execWhile(static_cast<const WhileStmt&>(s));
    case StmtKind::Break:
        // The depth is the current frame's, so the jump is refused here, before a Flow that no
        // loop would consume can travel upwards.
        if (m_frame->loopDepth > 0)
            return Flow::Break;
        throw runtimeError(s, breakOutsideLoop);
    case StmtKind::Continue:
        if (m_frame->loopDepth > 0)
            return Flow::Continue;
        throw runtimeError(s, continueOutsideLoop);
    case StmtKind::Switch:
        return execSwitch(static_cast<const SwitchStmt&>(s));
    case StmtKind::Global:
        return Flow::Next;
    case StmtKind::Return:
        return execReturn(static_cast<const ReturnStmt&>(s));
    case StmtKind::Try:
        return execTry(static_cast<const TryStmt&>(s));
    case StmtKind::Stop:
        throw StopSignal{textOf(static_cast<const StopStmt&>(s).message)};
    case StmtKind::Log:
        return execLog(static_cast<const LogStmt&>(s));
    default:
        // Only a HostError is converted here, with the statement as its place; other exceptions
        // pass through unchanged.
        try {
            return execMethod(s);
        } catch (const HostError& failure) {
            convertHostError(failure, s);
        }
    }
    return Flow::Next;
}

// Tries the special forms of a plain assignment first and evaluates the right side only when they
// decline. A form that returns false must therefore have evaluated nothing with an effect, or that
// effect would happen twice.
TreeWalker::Flow TreeWalker::execAssign(const AssignStmt& s)
{
    const bool toName = s.target->kind == ExprKind::Name;
    if (s.op == AssignOp::Set && toName
        && ((s.value->kind == ExprKind::Binary && appendChain(s)) || growAssign(s)))
        return Flow::Next;
    if (s.op == AssignOp::Set && !toName && appendElement(s))
        return Flow::Next;
    assignValue(s, eval(*s.value));
    return Flow::Next;
}

// Stores a value that is already computed. For += and -= the target is read after the right side:
// if a call there changes x from 1 to 5 and returns 2, x += that call gives 7.
void TreeWalker::assignValue(const AssignStmt& s, Value&& value)
{
    const bool toName = s.target->kind == ExprKind::Name;
    if (s.op == AssignOp::Set) {
        if (toName) {
            const auto& name = static_cast<const NameExpr&>(*s.target);
            writeSite(name.site, name.name, std::move(value), s);
        } else {
            store(*s.target, value, s);
        }
        return;
    }
    if (toName && value.isNumber()) {
        // A number added to a variable that holds one: read and written in
        // place, with the step of the read.
        Slot* slot = ownSlot(static_cast<const NameExpr&>(*s.target));
        if (slot && slot->value.isNumber()) {
            tick();
            const BinaryOp op = s.op == AssignOp::Add ? BinaryOp::Add : BinaryOp::Subtract;
            // A result that is not finite goes to arithmeticFailed before the store, so the
            // variable keeps its old number.
            slot->value = numbers(op, slot->value.number(), value.number(), s);
            return;
        }
    }
    // When appendAssign declines, value must still be intact, because the general arithmetic below
    // uses it.
    if (s.op == AssignOp::Add && toName && appendAssign(s, value))
        return;
    const Value current = eval(*s.target);
    const BinaryOp op = s.op == AssignOp::Add ? BinaryOp::Add : BinaryOp::Subtract;
    store(*s.target, arithmetic(op, current, value, *s.target, *s.value, s), s);
}

bool TreeWalker::condition(const Expr& e)
{
    // The steps and the order of evaluation are eval's; only the yes/no
    // value in between is not made.
    if (e.kind == ExprKind::Binary) {
        const auto& b = static_cast<const BinaryExpr&>(e);
        const BinaryOp op = b.op;
        // This range test relies on the six comparison operators standing together in BinaryOp,
        // from Equal to GreaterEqual.
        if (op >= BinaryOp::Equal && op <= BinaryOp::GreaterEqual) {
            tick();
            checkStack(e);
            double x = 0;
            double y = 0;
            // On failure no operand step has been counted, so comparison can start the operands
            // afresh. The tolerance applies here too: with x at 9.9999999999, x < 10 is false,
            // since the difference of 1e-10 is within 10 * 1e-9.
            if (quietOperands(b, &x, &y))
                return NumberRules::compare(op, x, y);
            return comparison(b);
        }
    }
    return otherCondition(e);
}

// Handles what is not a comparison. Both sides of And and Or go back through condition, so
// comparisons nested in them keep the shortcut; the rest is evaluated as a value and tested with
// truthy.
bool TreeWalker::otherCondition(const Expr& e)
{
    if (e.kind != ExprKind::Binary)
        return truthy(eval(e));
    const auto& b = static_cast<const BinaryExpr&>(e);
    const BinaryOp op = b.op;
    if (op != BinaryOp::And && op != BinaryOp::Or)
        return truthy(eval(e));
    // This step belongs to the And or Or node itself. The branches above do not count one, because
    // they hand the whole node to eval.
    tick();
    checkStack(e);
    // The right side is evaluated only when the left leaves the answer open, so its steps, effects
    // and errors do not occur otherwise.
    if (op == BinaryOp::And)
        return condition(*b.left) && condition(*b.right);
    return condition(*b.left) || condition(*b.right);
}

// Takes over when the two operands could not both be read quietly, and tries them one at a time.
// In n > f() with n = 5, the left is read as 5, f() is evaluated normally, and a result of 3 gives
// true.
bool TreeWalker::comparison(const BinaryExpr& b)
{
    double x = 0;
    if (!plainNumber(*b.left, &x))
        return truthy(evalBinary(b));
    double y = 0;
    if (plainNumber(*b.right, &y))
        return NumberRules::compare(b.op, x, y);
    // The left side's steps are already counted, so from here the right is evaluated once and the
    // ready values are combined; going back to evalBinary would count the left twice.
    const Value right = eval(*b.right);
    if (right.isNumber())
        return NumberRules::compare(b.op, x, right.number());
    return truthy(operate(b, Value(x), right));
}

TreeWalker::Flow TreeWalker::execIf(const IfStmt& s)
{
    for (size_t i = 0; i < s.conditions.size(); ++i) {
        // A true condition without a matching branch ends the statement; it does not fall to the
        // else body.
        if (condition(*s.conditions[i]))
            return i < s.branches.size() ? execBlock(s.branches[i]) : Flow::Next;
    }
    return s.hasElse ? execBlock(s.elseBody) : Flow::Next;
}

// Returns a separate vector of what a loop visits: a list's items, a text's characters or a
// record's keys, not its field values. The context names the calling statement in the error
// messages.
std::vector<Value> TreeWalker::iterationItems(const Value& value, const Node& at, QStringView context) const
{
    std::vector<Value> items;
    switch (value.type()) {
    case Value::List:
        items = value.list()->items;
        break;
    case Value::Text: {
        const QString& text = value.text();
        items.reserve(size_t(text.size()));
        // One item per UTF-16 unit, so a character outside the basic plane yields two items, one
        // for each surrogate.
        for (QChar c : text)
            items.emplace_back(QString(c));
        break;
    }
    case Value::Record:
        for (const QString& key : std::as_const(value.record()->keys))
            items.emplace_back(key);
        break;
    case Value::Nothing:
        throw runtimeError(at, loopOverNothing.arg(context));
    default:
        throw runtimeError(at, loopOverScalar.arg(context, ValueOps::typeName(value)));
    }
    return items;
}

// Walks the list without copying it, lending each item to the loop variable. A null hold marks the
// list as frozen; otherwise hold keeps it alive during the walk.
TreeWalker::Flow TreeWalker::walkList(const ForEachStmt& s, const SiteRef& variable,
                                      std::shared_ptr<ListData> hold, const ListData& list)
{
    ListWalk walk;
    walk.items = &list.items;
    walk.frozen = !hold;
    walk.list = std::move(hold);
    if (variable.kind == SiteRef::Local)
        walk.local = &m_frame->variables[variable.index];
    else
        walk.global = variable.index;
    m_walks.push_back(&walk);
    // Runs on normal end, break, return and exception alike. It is declared after walk and so
    // destroyed before it, which means the list or its copy still exists when the variable takes
    // its last item over.
    struct End {
        TreeWalker& in;
        const ListWalk& walk;
        ~End()
        {
            in.m_walks.pop_back();
            // The variable keeps the last item, which must outlive the list.
            if (!walk.frozen)
                walk.slot(in).own();
        }
    } end{*this, walk};
    LoopScope loop(m_frame->loopDepth);
    // The items are reached through walk.items on each pass because detachWalks may redirect it to
    // the copy in mid-loop; the position stays valid, as the copy has the same length.
    for (; walk.position < walk.items->size(); ++walk.position) {
        tick();
        Slot& slot = walk.slot(*this);
        // Drops what the body may have assigned to the variable in the previous pass before the
        // next item is lent.
        slot.value.reset();
        slot.borrowed = &(*walk.items)[walk.position];
        slot.defined = true;
        Flow outcome = Flow::Next;
        if (!loopPass(s.body, &outcome))
            return outcome;
    }
    return Flow::Next;
}

// True when the slot is the variable of a running loop that still holds its list in place and the
// list belongs to this branch. Frozen and already detached walks have a null list and do not
// count.
bool TreeWalker::walksOwnList(const Slot& slot) const
{
    for (const ListWalk* walk : m_walks) {
        if (&walk->slot(*this) == &slot && walk->list && walk->list->owner == m_branchId)
            return true;
    }
    return false;
}

// Must run before the list changes. With [1, 2, 3] at position 1 and a 4 about to be appended, the
// loop goes on over its copy and ends after 3. Nested loops over the same list each get their own
// copy.
void TreeWalker::detachWalks(const ListData& list)
{
    for (ListWalk* walk : m_walks) {
        if (walk->list.get() != &list)
            continue;
        walk->copy = list.items;
        Slot& slot = walk->slot(*this);
        // The variable is redirected only if it still refers to the current item; the body may
        // have given it another value.
        if (slot.borrowed == &list.items[walk->position])
            slot.borrowed = &walk->copy[walk->position];
        walk->items = &walk->copy;
        // Whoever is about to change the list holds it too.
        walk->list.reset();
    }
}

TreeWalker::Flow TreeWalker::execForEach(const ForEachStmt& s)
{
    // The loop sees the items the list had when it began: a list is walked
    // where it lies, and copied for the loop only if something is about to
    // change it (beforeListChange).
    Value source;
    const Value* walked = frozenValue(*s.items);
    if (!walked) {
        source = eval(*s.items);
        walked = &source;
    }
    if (walked->isList()) {
        const SiteRef* ref = siteOf(s.site);
        // Globals are walked in place only when the branch number is 0; in other branches they
        // take the copying path below.
        if (ref && (ref->kind == SiteRef::Local || (ref->kind == SiteRef::Global && m_branchId == 0))) {
            // A frozen list needs no hold: the caller keeps it.
            return walkList(s, *ref, walked == &source ? source.list() : nullptr, *walked->list());
        }
    }
    // A variable the loop cannot name by its slot takes copies. A list that
    // nothing else holds (made by the expression itself) cannot change, and
    // gives its items up.
    std::vector<Value> items;
    if (walked == &source && source.isList() && source.list().use_count() == 1
        && source.list()->owner == m_branchId)
        items = std::move(source.list()->items);
    else
        items = iterationItems(*walked, s, u"ЗА ВСЕКИ");
    LoopScope loop(m_frame->loopDepth);
    for (Value& item : items) {
        tick();
        // Moving is possible because the vector belongs to this loop alone and each element is
        // read once.
        writeSite(s.site, s.variable, std::move(item), s);
        Flow outcome = Flow::Next;
        if (!loopPass(s.body, &outcome))
            return outcome;
    }
    return Flow::Next;
}

// Runs the body once and tells the loop whether to go on. A break is turned into Next, so it ends
// this loop but not an outer one; Return is passed on; Continue, like Next, gives true.
bool TreeWalker::loopPass(const Block& body, Flow* outcome)
{
    const Flow flow = execBlock(body);
    if (flow == Flow::Break) {
        *outcome = Flow::Next;
        return false;
    }
    if (flow == Flow::Return) {
        *outcome = Flow::Return;
        return false;
    }
    return true;
}

// Evaluates the start, the end and the step once, in that order, so later changes to variables
// used in them do not affect the loop.
TreeWalker::CountedRange TreeWalker::countedRange(const Expr& from, const Expr& to, const Expr* step,
                                                  const Node& at)
{
    CountedRange range;
    range.from = number(eval(from), from, QStringLiteral("ОТ"));
    const double last = number(eval(to), to, QStringLiteral("ДО"));
    if (step)
        range.step = number(eval(*step), *step, QStringLiteral("СТЪПКА"));
    if (range.step == 0)
        throw runtimeError(at, zeroStep);
    // From 1 to 10 by 3 gives floor(3 + slack) + 1 = 4 values: 1, 4, 7, 10. The zero step is
    // rejected first because this divides by it.
    range.count = NumberRules::rangeCount(range.from, last, range.step);
    return range;
}

TreeWalker::Flow TreeWalker::execForRange(const ForRangeStmt& s)
{
    const auto [from, step, count] = countedRange(*s.from, *s.to, s.step.get(), s);
    LoopScope loop(m_frame->loopDepth);
    Flow outcome = Flow::Next;
    // The counter is a double like the count, and a negative or NaN count fails the first test, so
    // the body never runs.
    for (double k = 0; k < count; ++k) {
        tick();
        // The value comes from k, not from the variable, so an assignment to it in the body does
        // not change later passes.
        writeSite(s.site, s.variable, NumberRules::rangeValue(from, step, k), s);
        if (!loopPass(s.body, &outcome))
            return outcome;
    }
    return Flow::Next;
}

TreeWalker::Flow TreeWalker::execWhile(const WhileStmt& s)
{
    LoopScope loop(m_frame->loopDepth);
    for (;;) {
        // Counted before each test, so even a loop with an empty body uses steps on every pass.
        tick();
        if (!condition(*s.condition))
            return Flow::Next;
        Flow outcome = Flow::Next;
        if (!loopPass(s.body, &outcome))
            return outcome;
    }
}

// The subject is evaluated once and the first matching case wins, without running on into the
// next. No LoopScope is opened, so a break inside a case belongs to the surrounding loop.
TreeWalker::Flow TreeWalker::execSwitch(const SwitchStmt& s)
{
    const Value subject = eval(*s.subject);
    for (const CaseClause& clause : s.cases) {
        if (caseMatches(subject, clause))
            return execBlock(clause.body);
    }
    return s.hasElse ? execBlock(s.elseBody) : Flow::Next;
}

bool TreeWalker::caseMatches(const Value& subject, const CaseClause& clause)
{
    switch (clause.kind) {
    case CaseKind::Values:
        for (const ExprPtr& value : clause.values) {
            // Case values are evaluated one by one and stop at the first match, so later ones have
            // no effect.
            if (ValueOps::areEqual(subject, eval(*value), true))
                return true;
        }
        return false;
    case CaseKind::Compare:
        return !clause.values.empty() && compareQuietly(clause.op, subject, eval(*clause.values.front()));
    case CaseKind::Between: {
        int order = 0;
        QString ignored;
        // Both ends are included: 5 matches 5 to 10 because its order against 5 is 0. The upper
        // end is not evaluated when the subject is below the lower one or cannot be compared with
        // it.
        if (!ValueOps::tryCompare(subject, eval(*clause.low), &order, &ignored) || order < 0)
            return false;
        return ValueOps::tryCompare(subject, eval(*clause.high), &order, &ignored) && order <= 0;
    }
    }
    return false;
}

// Values that have no order give false for the four ordering operators where an expression could
// raise an error. Equality is decided separately because it needs no order.
bool TreeWalker::compareQuietly(BinaryOp op, const Value& a, const Value& b)
{
    if (op == BinaryOp::Equal)
        return ValueOps::areEqual(a, b, true);
    if (op == BinaryOp::NotEqual)
        return !ValueOps::areEqual(a, b, true);
    int order = 0;
    QString ignored;
    return ValueOps::tryCompare(a, b, &order, &ignored) && NumberRules::satisfies(op, order);
}

// Catches RuntimeError only, so broken limits, СПРИ and cancellation pass through. Nothing the
// body did before the error is undone here.
TreeWalker::Flow TreeWalker::execTry(const TryStmt& s)
{
    Diagnostic caught;
    try {
        return execBlock(s.body);
    } catch (const RuntimeError& failure) {
        caught = failure.diagnostic;
    }
    if (!s.errorName.isEmpty())
        writeSite(s.site, s.errorName, caught.toString(), s);
    // Runs outside the try, so an error raised in the handler goes to an enclosing ОПИТАЙ, not
    // back to this one.
    return execBlock(s.handler);
}

TreeWalker::Flow TreeWalker::execLog(const LogStmt& s)
{
    // Logging a large value never ends the run: a line longer than the text
    // limit is cut there and marked, the values after the cut still evaluated.
    const qsizetype most = m_shared->limits.textLength;
    QString line;
    bool cut = false;
    for (size_t i = 0; i < s.values.size(); ++i) {
        const Value value = eval(*s.values[i]);
        if (cut)
            continue;
        if (i > 0)
            line += QStringLiteral("; ");
        // The separator alone may pass the limit, hence the floor at 0. With a limit of 10 and 9
        // characters written, "; " makes 11 and leaves no room.
        const qsizetype room = std::max<qsizetype>(0, most - line.size());
        if (value.isText()) {
            line += QStringView(value.text()).left(room);
            cut = value.text().size() > room;
        } else {
            QString text;
            cut = !ValueOps::toTextWithin(value, room, &text);
            line += text;
        }
        // Catches a separator that overran the limit before an empty text, which by itself cuts
        // nothing.
        cut = cut || line.size() > most;
    }
    if (cut) {
        line.truncate(most);
        // Not between the two halves of a surrogate pair.
        if (!line.isEmpty() && line.back().isHighSurrogate())
            line.chop(1);
        line += logLineCut.arg(most);
    }
    // Two bytes per UTF-16 unit, with the cut marker included, charged before the host receives
    // the line.
    chargeMemory(s, qint64(line.size()) * 2);
    m_host->log(s.line, line);
    return Flow::Next;
}

QString TreeWalker::textOf(const ExprPtr& expr)
{
    // What the host shows is never cut nor refused: the limit bounds the
    // texts a program makes, not the text form it hands out.
    return expr ? ValueOps::toText(eval(*expr)) : QString();
}

} // namespace Script
