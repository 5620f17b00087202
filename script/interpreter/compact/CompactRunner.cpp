// The compact code's loop. Steps are counted in `pending` and handed to the
// tree walker's counter (with the checkpoints it would have reached on the
// way) before anything the host or the result could see: a call, a store
// into a global, a pass of a loop, an error, any work of the tree walker's.
// The work between two such points only reads variables and computes, so
// the checkpoints see the steps and the state the tree walker gives them.
#include "script/interpreter/compact/CompactRunner.h"

#include "script/interpreter/FoldedText.h"
#include "script/interpreter/InPlaceReads.h"
#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ListWalk.h"
#include "script/interpreter/NumberRules.h"
#include "script/interpreter/QuietArithmetic.h"
#include "script/interpreter/ValueOps.h"

#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <utility>

namespace Script::Compact {

using Flow = TreeWalker::Flow;

namespace {

// Less, the commonest condition of a loop or a recursion, without the jump
// through the table of comparisons.
[[gnu::always_inline]] inline bool compareNumbers(BinaryOp op, double x, double y)
{
    return op == BinaryOp::Less ? NumberRules::compare(BinaryOp::Less, x, y) : NumberRules::compare(op, x, y);
}

// A call's variables given back, none defined; one or two, the commonest
// counts, without a loop.
[[gnu::always_inline]] inline void clearSlot(Slot& slot)
{
    slot.value.reset();
    slot.defined = false;
    slot.borrowed = nullptr;
}

[[gnu::always_inline]] inline void clearSlots(Slot* vars, int n)
{
    switch (n) {
    case 2:
        clearSlot(vars[1]);
        [[fallthrough]];
    case 1:
        clearSlot(vars[0]);
        [[fallthrough]];
    case 0:
        break;
    default:
        for (int i = 0; i < n; ++i)
            clearSlot(vars[i]);
    }
}

} // namespace

// Makes a record ready to run `body`: its temporaries, and its loops with
// the frame's loop depth to give back.
[[gnu::always_inline]] inline void Runner::prepare(CallRecord& r, const CompactBody& body, int loopDepth)
{
    r.tempCount = body.temps;
    if (body.temps > CallRecord::inlineTemps) [[unlikely]] {
        if (r.moreTemps.size() < size_t(body.temps))
            r.moreTemps.resize(size_t(body.temps));
        r.temps = r.moreTemps.data();
    } else {
        r.temps = r.inlineTempStore;
    }
    r.hasLoops = body.loops > 0;
    if (r.hasLoops) {
        if (r.loops.size() < size_t(body.loops))
            r.loops.resize(size_t(body.loops));
        r.loopDepth = loopDepth;
    }
}

void Runner::beginLoop(TreeWalker& in, CallRecord& r, int loop)
{
    r.open.push_back(loop);
    ++in.m_frame->loopDepth;
}

// Ends the innermost loop, `loop`; a walked list's variable keeps the
// last item, which must outlive the list, as the tree walker's does.
void Runner::endLoop(TreeWalker& in, CallRecord& r, int loop)
{
    LoopState& state = r.loops[size_t(loop)];
    if (state.kind == LoopState::Walk) {
        in.m_walks.pop_back();
        state.walk.slot(in).own();
        state.walk = TreeWalker::ListWalk();
    } else if (state.kind == LoopState::Items) {
        state.items.clear();
    }
    state.started = false;
    state.position = 0;
    r.open.pop_back();
    --in.m_frame->loopDepth;
}

// Ends the innermost activation: its loops, its temporaries and, for a
// call, its variables and its frame, whose value the caller has taken.
void Runner::leave(TreeWalker& in, CallStack& calls)
{
    CallRecord& r = calls.top();
    if (r.hasLoops) {
        while (!r.open.empty())
            endLoop(in, r, r.open.back());
        in.m_frame->loopDepth = r.loopDepth;
    }
    for (int i = 0; i < r.tempCount; ++i)
        r.temps[i].reset();
    if (r.call) {
        r.frame.returnValue.reset();
        // Its frame is current once the call has begun; an error in the
        // arguments comes before that.
        if (in.m_frame == &r.frame) {
            in.m_frame = r.saved;
            --in.m_depth;
        }
        r.frame.loopDepth = 0;
        if (r.slotsOnStack)
            in.m_stack.pop(r.vars, r.slotCount);
        else
            clearSlots(r.vars, r.slotCount);
        r.call = false;
    }
    calls.pop();
}

// Makes a record ready for calls of `callee`, which it keeps serving until
// another function or a base takes it.
void Runner::prepareCall(CallRecord& r, const TreeWalker::Callee& callee)
{
    r.callee = &callee;
    r.slotCount = callee.slotCount;
    r.slotsOnStack = callee.slotCount > CallRecord::inlineSlots;
    r.frame.loopDepth = 0;
    r.vars = r.slotsOnStack ? nullptr : r.ownSlots;
    TreeWalker::Frame& frame = r.frame;
    frame.isFunction = true;
    frame.variables = r.vars;
    frame.scope = callee.scope;
    frame.sites = callee.sites;
    frame.siteCount = callee.siteCount;
    prepare(r, *callee.compact, 0);
    r.slowLeave = r.hasLoops || r.slotsOnStack;
}

inline void Runner::flush(TreeWalker& walker, int* pending)
{
    if (*pending) {
        walker.addSteps(*pending);
        *pending = 0;
    }
}

inline const Slot* Runner::variable(const TreeWalker& walker, Place place, int index)
{
    return place == Place::Local ? &walker.m_frame->variables[index] : &walker.globalSlot(index);
}

namespace {

// The number a variable holds, when it holds one.
[[gnu::always_inline]] inline bool numberIn(const Slot& slot, double* out)
{
    if (!slot.defined)
        return false;
    const Value& v = slot.current();
    if (!v.isNumber())
        return false;
    *out = v.number();
    return true;
}

// A number into a variable, without the general assignment.
[[gnu::always_inline]] inline void assignNumber(Slot& slot, double x)
{
    slot.value.setNumber(x);
    slot.borrowed = nullptr;
    slot.defined = true;
}

// Copies a value, a number without the general assignment.
[[gnu::always_inline]] inline void copyValue(Value& into, const Value& from)
{
    if (from.isNumber())
        into.setNumber(from.number());
    else
        into = from;
}

// Moves a value, a number without the general assignment.
[[gnu::always_inline]] inline void moveValue(Value& into, Value& from)
{
    if (from.isNumber())
        into.setNumber(from.number());
    else
        into = std::move(from);
}

} // namespace

namespace {

// One arithmetic operator over two numbers, the operator known where it is
// written so that the general form's switch folds away.
template <BinaryOp op>
[[gnu::always_inline]] inline bool arithmetic(double a, double b, double* out)
{
    if constexpr (op == BinaryOp::Add) {
        *out = a + b;
    } else if constexpr (op == BinaryOp::Subtract) {
        *out = a - b;
    } else if constexpr (op == BinaryOp::Multiply) {
        *out = a * b;
    } else if constexpr (op == BinaryOp::Divide) {
        if (b == 0)
            return false;
        *out = a / b;
    } else {
        return Runner::quietArithmetic(op, a, b, out);
    }
    return std::isfinite(*out);
}

[[gnu::always_inline]] inline bool operate(quint8 op, double a, double b, double* out)
{
    switch (BinaryOp(op)) {
    case BinaryOp::Add:
        return arithmetic<BinaryOp::Add>(a, b, out);
    case BinaryOp::Subtract:
        return arithmetic<BinaryOp::Subtract>(a, b, out);
    case BinaryOp::Multiply:
        return arithmetic<BinaryOp::Multiply>(a, b, out);
    case BinaryOp::Divide:
        return arithmetic<BinaryOp::Divide>(a, b, out);
    default:
        return Runner::quietArithmetic(BinaryOp(op), a, b, out);
    }
}

} // namespace

inline bool Runner::number(const TreeWalker& walker, const Slot* locals, const CompactBody& body,
                           const NumProgram& p, double* out)
{
    // The frame's variables come from the caller, which holds them in a
    // register: read through the frame, each variable would wait for two loads.
    const auto slot = [&](Place place, int index) -> const Slot& {
        return place == Place::Local ? locals[index] : walker.globalSlot(index);
    };
    // Tested one by one, the commonest first, in place of a jump through a
    // table of the shapes: fewer instructions, and each test a branch of
    // its own where the program is used.
    if (p.shape == NumProgram::Variable)
        return numberIn(slot(p.place, p.index), out);
    if (p.shape == NumProgram::VariableConstant) {
        double a = 0;
        return numberIn(slot(p.place, p.index), &a) && operate(p.arithmetic, a, p.constant, out);
    }
    if (p.shape == NumProgram::Constant) {
        *out = p.constant;
        return true;
    }
    if (p.shape == NumProgram::VariableVariable) {
        double a = 0;
        double b = 0;
        return numberIn(slot(p.place, p.index), &a) && numberIn(slot(p.place2, p.index2), &b)
            && operate(p.arithmetic, a, b, out);
    }
    if (p.shape == NumProgram::Chain)
        return chain(walker, body, p, out);
    return general(walker, body, p, out);
}

bool Runner::chain(const TreeWalker& walker, const CompactBody& body, const NumProgram& p, double* out)
{
    // One number carried from operator to operator: no stack.
    const NumStep* step = body.steps.data() + p.first;
    const NumStep* end = step + p.count;
    double x = 0;
    if (!numberIn(*variable(walker, step->place, step->index), &x))
        return false;
    for (++step; step != end; ++step) {
        double right = step->constant;
        if (step->op == NumOp::ArithmeticVariable
            && !numberIn(*variable(walker, step->place, step->index), &right))
            return false;
        if (!operate(step->arithmetic, x, right, &x))
            return false;
    }
    *out = x;
    return true;
}

// Every step of a program, its operator and where its right operand comes
// from in one switch.
[[gnu::flatten]] bool Runner::general(const TreeWalker& walker, const CompactBody& body, const NumProgram& p,
                                      double* out, int skip, double seed)
{
    Slot* const places[2] = {walker.m_frame->variables, walker.m_globalSlots->data()};
    const auto slot = [&places](const NumStep& step) -> const Slot& {
        return places[int(step.place)][step.index];
    };
    double stack[numberStack];
    // The steps skipped, if any, left `seed` on the stack.
    stack[0] = seed;
    int top = skip > 0 ? 1 : 0;
    const NumStep* step = body.steps.data() + p.first + skip;
    const NumStep* end = body.steps.data() + p.first + p.count;
    double right = 0;
    for (; step != end; ++step) {
        switch (int(step->op) << 3 | step->arithmetic) {
        case int(NumOp::Constant) << 3:
            stack[top++] = step->constant;
            break;
        case int(NumOp::Variable) << 3:
            if (!numberIn(slot(*step), &stack[top]))
                return false;
            ++top;
            break;
        case int(NumOp::Field) << 3: {
            const Slot& s = slot(*step);
            if (!s.defined)
                return false;
            const Value& v = s.current();
            if (!v.isRecord())
                return false;
            const Value* field = v.record()->find(*step->name);
            if (!field || !field->isNumber())
                return false;
            stack[top++] = field->number();
            break;
        }
        case int(NumOp::Item) << 3: {
            const Slot& s = slot(*step);
            if (!s.defined)
                return false;
            const Value& v = s.current();
            if (!v.isList())
                return false;
            const std::vector<Value>& items = v.list()->items;
            const qint64 at = TreeWalker::wholePosition(stack[top - 1], qint64(items.size()));
            if (at < 0 || !items[size_t(at)].isNumber())
                return false;
            stack[top - 1] = items[size_t(at)].number();
            break;
        }
        case int(NumOp::Negate) << 3:
            stack[top - 1] = -stack[top - 1];
            break;
        case int(NumOp::Element) << 3: {
            const Slot& s = slot(*step);
            const Value* element = s.defined ? keyed(walker, s.current(), step->key) : nullptr;
            if (!element || !element->isNumber())
                return false;
            stack[top++] = element->number();
            break;
        }
        case int(NumOp::FieldOf) << 3:
        case int(NumOp::FieldOf) << 3 | 1: {
            const Slot& s = slot(*step);
            const QString* name = keyText(walker, step->key);
            // The call trims its key; a key to trim is the tree walker's.
            if (!s.defined || !s.current().isRecord() || !name || name->isEmpty()
                || !FoldedText::isTrimmed(*name))
                return false;
            const Value* field = s.current().record()->find(*name);
            if (!field) {
                if (!step->arithmetic)
                    return false;
                break; // the default stays on the top
            }
            if (!field->isNumber())
                return false;
            if (step->arithmetic)
                stack[top - 1] = field->number();
            else
                stack[top++] = field->number();
            break;
        }
        case int(NumOp::Math) << 3: {
            // As the built-ins refuse and compute them.
            double& x = stack[top - 1];
            if (x < 0)
                return false;
            x = std::sqrt(x);
            break;
        }
        case int(NumOp::Math) << 3 | 1:
            if (!(stack[top - 1] > 0))
                return false;
            stack[top - 1] = std::log(stack[top - 1]);
            break;
        case int(NumOp::Math) << 3 | 2:
            stack[top - 1] = std::exp(stack[top - 1]);
            if (!std::isfinite(stack[top - 1]))
                return false;
            break;
        case int(NumOp::Math) << 3 | 3:
            stack[top - 1] = std::fabs(stack[top - 1]);
            break;
#define VELMORA_ARITHMETIC(OP)                                                                               \
    case int(NumOp::Arithmetic) << 3 | int(BinaryOp::OP):                                                    \
        --top;                                                                                               \
        if (!arithmetic<BinaryOp::OP>(stack[top - 1], stack[top], &stack[top - 1]))                          \
            return false;                                                                                    \
        break;                                                                                               \
    case int(NumOp::ArithmeticConstant) << 3 | int(BinaryOp::OP):                                            \
        if (!arithmetic<BinaryOp::OP>(stack[top - 1], step->constant, &stack[top - 1]))                      \
            return false;                                                                                    \
        break;                                                                                               \
    case int(NumOp::ArithmeticVariable) << 3 | int(BinaryOp::OP):                                            \
        if (!numberIn(slot(*step), &right)                                                                   \
            || !arithmetic<BinaryOp::OP>(stack[top - 1], right, &stack[top - 1]))                            \
            return false;                                                                                    \
        break;
            VELMORA_ARITHMETIC(Add)
            VELMORA_ARITHMETIC(Subtract)
            VELMORA_ARITHMETIC(Multiply)
            VELMORA_ARITHMETIC(Divide)
            VELMORA_ARITHMETIC(Modulo)
            VELMORA_ARITHMETIC(Power)
#undef VELMORA_ARITHMETIC
        default:
            return false;
        }
    }
    *out = stack[0];
    return true;
}

inline double Runner::bound(TreeWalker& walker, const CompactBody& body, int program, const Expr& expr,
                            const QString& word, int* pending)
{
    double x = 0;
    if (program >= 0 && number(walker, walker.m_frame->variables, body, body.programs[size_t(program)], &x)) {
        *pending += body.programs[size_t(program)].ticks;
        return x;
    }
    flush(walker, pending);
    return walker.number(fallbackValue(walker, expr), expr, word);
}

ListData* Runner::ownList(const TreeWalker& walker, const Value& value)
{
    // Grown in place only when nobody can tell: nothing else holds the
    // list and this interpreter made it.
    if (!value.isList() || value.list().use_count() != 1 || value.list()->owner != walker.m_branchId)
        return nullptr;
    return value.list().get();
}

Value* Runner::keyed(const TreeWalker& walker, const Value& held, const Key& key)
{
    // The key's value, read as the tree walker's element read would read it.
    const Value* keyValue = nullptr;
    const QString* name = nullptr;
    double number = 0;
    bool isNumber = false;
    switch (key.kind) {
    case Key::Text:
        name = key.text;
        break;
    case Key::Number:
        number = key.number;
        isNumber = true;
        break;
    case Key::Variable: {
        const Slot* k = variable(walker, key.variable.place, key.variable.index);
        if (!k->defined)
            return nullptr;
        keyValue = &k->current();
        break;
    }
    case Key::Field: {
        const Slot* k = variable(walker, key.variable.place, key.variable.index);
        if (!k->defined || !k->current().isRecord())
            return nullptr;
        keyValue = k->current().record()->find(*key.text);
        if (!keyValue)
            return nullptr;
        break;
    }
    }
    if (keyValue) {
        if (keyValue->isText()) {
            name = &keyValue->text();
        } else if (keyValue->isNumber()) {
            number = keyValue->number();
            isNumber = true;
        } else {
            return nullptr;
        }
    }
    if (held.isRecord() && name) {
        RecordData& record = *held.record();
        const qsizetype at = record.indexOf(*name);
        return at < 0 ? nullptr : &record.values[size_t(at)];
    }
    if (held.isList() && isNumber) {
        std::vector<Value>& items = held.list()->items;
        const qint64 at = TreeWalker::wholePosition(number, qint64(items.size()));
        return at < 0 ? nullptr : &items[size_t(at)];
    }
    return nullptr;
}

const QString* Runner::keyText(const TreeWalker& walker, const Key& key)
{
    // A text written out, or a key read where it lies when its value is a
    // text: a variable's or another record's field.
    if (key.kind == Key::Text)
        return key.text;
    if (key.kind == Key::Variable || key.kind == Key::Field) {
        const Slot* k = variable(walker, key.variable.place, key.variable.index);
        if (!k->defined)
            return nullptr;
        const Value* v = &k->current();
        if (key.kind == Key::Field)
            v = v->isRecord() ? v->record()->find(*key.text) : nullptr;
        return v && v->isText() ? &v->text() : nullptr;
    }
    return nullptr;
}

bool Runner::mayStore(const TreeWalker& walker, const Value& held)
{
    // The store's refusals (evaluated input, a table's row, a container
    // from outside a branch) are the tree walker's to give.
    const int branch = walker.m_branchId;
    if (held.isRecord()) {
        const RecordData& record = *held.record();
        return record.owner != -1 && !record.isRow && (branch == 0 || record.owner == branch);
    }
    if (held.isList()) {
        const ListData& list = *held.list();
        return list.owner != -1 && (branch == 0 || list.owner == branch);
    }
    return false;
}

const Value* Runner::element(const TreeWalker& walker, const Ins& ins, const Value** container)
{
    const Slot* slot = variable(walker, ins.dest.place, ins.dest.index);
    if (!slot->defined)
        return nullptr;
    const Value& held = slot->current();
    // A list's element is replaced where a loop may walk the list: only
    // with no loop walking any list in place.
    if (!mayStore(walker, held) || (held.isList() && !walker.m_walks.empty()))
        return nullptr;
    *container = &held;
    return keyed(walker, held, ins.key);
}

const Value* Runner::reach(const TreeWalker& walker, const CompactBody& body, const TextPiece& piece)
{
    if (piece.kind == TextPiece::Constant)
        return &body.constants[size_t(piece.program)];
    const Slot* slot = variable(walker, piece.variable.place, piece.variable.index);
    if (!slot->defined)
        return nullptr;
    const Value* held = &slot->current();
    // A missing element or field, or no record at all, is the tree
    // walker's to report.
    if (piece.kind == TextPiece::Element || piece.kind == TextPiece::ElementField) {
        held = keyed(walker, *held, piece.key);
    } else if (piece.kind == TextPiece::Item) {
        double x = 0;
        if (!held->isList()
            || !number(walker, walker.m_frame->variables, body, body.programs[size_t(piece.program)], &x))
            return nullptr;
        const std::vector<Value>& items = held->list()->items;
        const qint64 at = TreeWalker::wholePosition(x, qint64(items.size()));
        held = at < 0 ? nullptr : &items[size_t(at)];
    }
    if (held && (piece.kind == TextPiece::Field || piece.kind == TextPiece::ElementField))
        held = held->isRecord() ? held->record()->find(*piece.text) : nullptr;
    return held;
}

bool Runner::compareSides(TreeWalker& in, const Ins& ins, const Value& left, const Value& right, int* pending)
{
    const BinaryOp op = BinaryOp(ins.compare);
    if (left.isNumber() && right.isNumber())
        return NumberRules::compare(op, left.number(), right.number());
    // As the tree walker's operators compare them.
    if (op == BinaryOp::Equal || op == BinaryOp::NotEqual)
        return ValueOps::areEqual(left, right, ins.late == 0) == (op == BinaryOp::Equal);
    flush(in, pending);
    return in.compare(op, left, right, *ins.expr);
}

bool Runner::textPiece(const TreeWalker& walker, const CompactBody& body, const TextPiece& piece,
                       ValueOps::TextBuffer* out)
{
    switch (piece.kind) {
    case TextPiece::Literal:
        out->append(reinterpret_cast<const char16_t*>(piece.text->constData()), piece.text->size());
        return true;
    case TextPiece::Number: {
        double x = 0;
        if (!number(walker, walker.m_frame->variables, body, body.programs[size_t(piece.program)], &x))
            return false;
        ValueOps::appendScalarText(*out, Value(x));
        return true;
    }
    case TextPiece::End:
        return true;
    default:
        break;
    }
    const Value* held = reach(walker, body, piece);
    if (!held)
        return false;
    const Value& v = *held;
    if (v.isText())
        out->append(reinterpret_cast<const char16_t*>(v.text().constData()), v.text().size());
    else if (v.isList() || v.isRecord())
        return false;
    else
        ValueOps::appendScalarText(*out, v);
    return true;
}

bool Runner::textPieces(const TreeWalker& walker, const CompactBody& body, const Ins& ins,
                        ValueOps::TextBuffer* out)
{
    for (int i = 0; i < ins.argCount; ++i) {
        if (!textPiece(walker, body, body.pieces[size_t(ins.firstArg + i)], out)
            || !walker.textFits(out->size()))
            return false;
    }
    return true;
}

bool Runner::concat(TreeWalker& in, const CompactBody& body, const Ins& ins, int* pending, Value* out)
{
    // Without resolved names the tree walker joins two operands at a time.
    if (!in.m_shared->resolveNames)
        return false;
    // Every operand's text first, as far as the tree walker would get; a
    // piece compact code cannot read hands the whole chain over, nothing
    // counted yet.
    ValueOps::TextBuffer text;
    // Where each operand's text ends, and its ticks.
    struct Join {
        qsizetype end;
        int ticks;
    };
    QVarLengthArray<Join, 32> joins;
    qint64 bytes = 0;
    int rest = 0;
    for (int i = 0; i < ins.argCount; ++i) {
        const TextPiece& piece = body.pieces[size_t(ins.firstArg + i)];
        if (piece.kind == TextPiece::Literal) {
            text.append(reinterpret_cast<const char16_t*>(piece.text->constData()), piece.text->size());
            continue;
        }
        if (piece.kind != TextPiece::End) {
            if (!textPiece(in, body, piece, &text))
                return false;
            continue;
        }
        if (!joins.isEmpty()) {
            bytes += qint64(text.size()) * 2;
            rest += piece.program;
        }
        joins.push_back({text.size(), piece.program});
        // The join that passes the limit ends it; nothing after it is read.
        if (joins.size() > 1 && !in.textFits(text.size()))
            break;
    }
    if (joins.isEmpty())
        return false;
    *pending += ins.a + joins[0].ticks;
    // Mostly no join passes the limit and the charges of all of them
    // together reach no measure: they are noted at once.
    if (in.textFits(joins.back().end) && in.chargeQuietly(bytes)) {
        *pending += rest;
        *out = QString(reinterpret_cast<const QChar*>(text.constData()), text.size());
        return true;
    }
    // Else each join's steps, check and charge in the tree walker's order:
    // the joins and the first operand, then each right operand in turn.
    const auto join = [&ins](int k) {
        // The k-th join from the innermost, k from 1.
        const Expr* e = ins.expr;
        for (int outer = ins.a - k; outer > 0; --outer)
            e = static_cast<const BinaryExpr*>(e)->left.get();
        return e;
    };
    const bool bounded = in.m_shared->limits.memory > 0;
    for (int k = 1; k < joins.size(); ++k) {
        *pending += joins[k].ticks;
        if (!in.textFits(joins[k].end)) {
            flush(in, pending);
            in.textPastLimit(*join(k));
        }
        if (bounded) {
            flush(in, pending);
            in.chargeMemory(*join(k), qint64(joins[k].end) * 2);
        }
    }
    *out = QString(reinterpret_cast<const QChar*>(text.constData()), text.size());
    return true;
}

bool Runner::makeText(TreeWalker& in, const CompactBody& body, const Ins& ins, int* pending, Value* out)
{
    if (ins.argCount == 1 && body.pieces[size_t(ins.firstArg)].kind == TextPiece::Literal) {
        // A text written out is shared, as the tree walker shares it.
        *out = in.treeText(*body.pieces[size_t(ins.firstArg)].text);
    } else {
        ValueOps::TextBuffer text;
        if (!textPieces(in, body, ins, &text))
            return false;
        *out = QString(reinterpret_cast<const QChar*>(text.constData()), text.size());
    }
    *pending += ins.a;
    return true;
}

Value Runner::builtin(TreeWalker& in, Value* temps, const Ins& ins)
{
    // The arguments in one of the vectors the tree walker's calls use, so
    // that a call allocates nothing once its nesting level was reached.
    struct Arguments {
        TreeWalker& in;
        std::vector<Value>& values;
        ~Arguments()
        {
            values.clear();
            --in.m_argumentDepth;
        }
    } args{in, in.takeArguments()};
    args.values.reserve(size_t(ins.argCount));
    for (int i = 0; i < ins.argCount; ++i)
        args.values.push_back(std::move(temps[ins.a + i]));
    return (in.*TreeWalker::builtinAt(ins.callee))(static_cast<const CallExpr&>(*ins.expr), args.values);
}

bool Runner::appendText(TreeWalker& in, const CompactBody& body, const Ins& ins, int pending)
{
    // The pieces are put together first; anything unusual (a value that is
    // a list or missing, a text past its limit) hands the whole statement
    // to the tree walker, which nothing has changed. Out of the loop: the
    // buffer on the stack would weigh on every call's frame.
    Slot* slot = ins.dest.place == Place::Local ? &in.m_frame->variables[ins.dest.index]
        : in.m_branchId == 0                    ? &in.globalSlot(ins.dest.index)
                                                : nullptr;
    ValueOps::TextBuffer pieces;
    if (!slot || !slot->defined || slot->borrowed || !slot->value.isText() || !slot->value.text().isDetached()
        || !textPieces(in, body, ins, &pieces) || !in.textFits(slot->value.text().size() + pieces.size()))
        return false;
    pending += ins.a + ins.b;
    flush(in, &pending);
    // What the text grows by, as the tree walker's joins charge it.
    in.chargeMemory(*ins.stmt, qint64(pieces.size()) * 2);
    slot->value.mutableText().append(reinterpret_cast<const QChar*>(pieces.constData()), pieces.size());
    return true;
}

TreeWalker::Flow Runner::handOver(TreeWalker& in, const Ins& ins, int pending)
{
    flush(in, &pending);
    ++in.m_fallbacks;
    return in.exec(*ins.stmt);
}

Value Runner::fallbackValue(TreeWalker& in, const Expr& e)
{
    ++in.m_fallbacks;
    return in.eval(e);
}

bool Runner::fallbackCondition(TreeWalker& in, const Expr& e)
{
    ++in.m_fallbacks;
    return in.condition(e);
}

inline ListData* Runner::growingList(const TreeWalker& in, Slot* locals, const Ins& ins, bool inElement,
                                     const Value** container)
{
    *container = nullptr;
    if (inElement) {
        const Value* held = element(in, ins, container);
        return held ? ownList(in, *held) : nullptr;
    }
    Slot* slot = ins.dest.place == Place::Local ? &locals[ins.dest.index]
        : in.m_branchId == 0                    ? &in.globalSlot(ins.dest.index)
                                                : nullptr;
    return slot && slot->defined && !slot->borrowed ? ownList(in, slot->value) : nullptr;
}

inline void Runner::grow(TreeWalker& in, const Ins& ins, ListData& list, const Value* container, Value& item,
                         int* pending)
{
    *pending += ins.b;
    const qint64 length = qint64(list.items.size()) + 1;
    if (length > in.m_shared->limits.listLength || in.m_shared->limits.memory > 0) {
        // The steps after the check are never reached, nor a checkpoint
        // among them, when it fails.
        flush(in, pending);
        in.checkList(*ins.node, length, 1);
    }
    *pending += ins.late;
    flush(in, pending);
    in.beforeListChange(list);
    if (container)
        in.noteStore(*container, *container);
    // After ДОБАВИ a table stays one only while its rows are records;
    // joining lists keeps what the left one was.
    if (ins.compare == 1 && list.isTable && !item.isRecord()) {
        list.isTable = false;
        list.columns.clear();
    }
    list.items.push_back(std::move(item));
    item.reset();
}

TreeWalker::Flow Runner::run(TreeWalker& walker, const CompactBody& entry)
{
    TreeWalker& in = walker;
    CallStack& calls = in.callStack();
    // However the run ends, the records it began are ended.
    struct Unwind {
        TreeWalker& in;
        CallStack& calls;
        const CallRecord* const below;
        ~Unwind()
        {
            while (calls.topOrNull() != below)
                leave(in, calls);
        }
    } unwind{in, calls, calls.topOrNull()};
    // The body run() was given runs in the current frame.
    CallRecord* rec = &calls.push();
    prepare(*rec, entry, in.m_frame->loopDepth);
    rec->callee = nullptr;
    rec->vars = in.m_frame->variables;
    rec->result = &in.m_frame->returnValue;
    CallRecord* const outermost = rec;
    // C++ does not nest the calls made here, but each stands for the stack
    // the tree walker's call would take: recursion without a depth limit
    // ends in the stack's error, not with the memory used up. This frame
    // stays where it is, so one depth bounds both.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    const std::uintptr_t stackCalls = here < in.m_stackFloor ? 0 : (here - in.m_stackFloor) / callBytes + 1;
    const int deepest =
        std::min(int(std::min<std::uintptr_t>(stackCalls, INT_MAX)), in.m_shared->limits.depth);
    // The running body and what the loop reads of it, replaced at each call
    // and return.
    const CompactBody* body = &entry;
    Slot* locals = rec->vars;
    Value* temps = rec->temps;
    const Ins* code = body->code.data();
    const NumProgram* programs = body->programs.data();
    int pending = 0;
    // The instruction to run next.
    const Ins* pc = code;
    // The list an AppendStart found, and its container, for its AppendPush.
    ListData* growing = nullptr;
    const Value* growingIn = nullptr;
#define program(p, out) number(in, locals, *body, programs[size_t(p)], (out))
#define ticks(p) programs[size_t(p)].ticks
    // Where a value goes.
    const auto put = [&](const Operand& dest, Value&& value) {
        if (dest.index >= 0)
            temps[dest.index] = std::move(value);
    };
    const auto putNumber = [&](const Operand& dest, double x) {
        if (dest.index >= 0)
            temps[dest.index].setNumber(x);
    };
    // The slot an assignment writes in place, or null when the tree walker
    // must write it (a global in a branch).
    const auto own = [&](const Operand& dest) -> Slot* {
        if (dest.place == Place::Local)
            return &locals[dest.index];
        return in.m_branchId == 0 ? &in.globalSlot(dest.index) : nullptr;
    };
    // After a statement the tree walker executed: where its outcome goes.
    const auto follow = [&](Flow flow, const Ins& ins) -> bool {
        switch (flow) {
        case Flow::Next:
            ++pc;
            return true;
        case Flow::Break:
            if (ins.breakTo < 0)
                return false;
            pc = code + ins.breakTo;
            return true;
        case Flow::Continue:
            if (ins.continueTo < 0)
                return false;
            pc = code + ins.continueTo;
            return true;
        case Flow::Return:
            return false;
        }
        return false;
    };

    // A body's end, its ВЪРНИ, or an outcome of the tree walker's that
    // leaves it: run() returns from the body it was given, and a call made
    // here goes back to its caller at `label`.
#define VELMORA_END(flow, label)                                                                             \
    do {                                                                                                     \
        if (rec == outermost) {                                                                              \
            flush(in, &pending);                                                                             \
            return (flow);                                                                                   \
        }                                                                                                    \
        goto label;                                                                                          \
    } while (false)
#define VELMORA_RETURN(flow) VELMORA_END(flow, returned)
    // After the tree walker's outcome: a ВЪРНИ of its gave the frame's value.
#define VELMORA_LEAVE(flow) VELMORA_END(flow, returnedByWalker)

    // The next instruction is dispatched by a jump through its address. An
    // instruction ends with a plain goto to the dispatch, which leaves its
    // scope with its values' destructors run (a jump through an address
    // would skip them); the compiler copies the dispatch into each of
    // those ends, so that the processor predicts each from the
    // instruction it leaves, not all from one shared jump.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
    static const void* const dispatch[] = {
#define VELMORA_OP(name) &&op##name,
        VELMORA_COMPACT_OPS(VELMORA_OP)
#undef VELMORA_OP
    };
    const Ins* ins = code;
#define VELMORA_NEXT() goto next

next:
    ins = pc;
    pending += ins->pre;
    goto* dispatch[size_t(ins->op)];
opNop:
    ++pc;
    VELMORA_NEXT();
opFallback : {
    if (const Flow flow = handOver(in, *ins, std::exchange(pending, 0)); !follow(flow, *ins))
        VELMORA_LEAVE(flow);
    VELMORA_NEXT();
}
opEval:
    flush(in, &pending);
    put(ins->dest, in.eval(*ins->expr));
    ++pc;
    VELMORA_NEXT();
opNumber : {
    double x = 0;
    if (program(ins->program, &x)) {
        pending += ticks(ins->program);
        putNumber(ins->dest, x);
    } else {
        flush(in, &pending);
        put(ins->dest, fallbackValue(in, *ins->expr));
    }
    ++pc;
    VELMORA_NEXT();
}
opLoad : {
    const Slot* slot = variable(in, Place(ins->b), ins->a);
    if (slot->defined) {
        pending += 1;
        if (ins->dest.index >= 0)
            copyValue(temps[ins->dest.index], slot->current());
    } else {
        flush(in, &pending);
        put(ins->dest, fallbackValue(in, *ins->expr));
    }
    ++pc;
    VELMORA_NEXT();
}
opBinary : {
    Value& left = temps[ins->a];
    Value& right = temps[ins->b];
    double r = 0;
    // Arithmetic on two numbers that gives one, the commonest: its result
    // goes straight into its temporary.
    if (left.isNumber() && right.isNumber() && TreeWalker::isArithmetic(BinaryOp(ins->compare))
        && TreeWalker::quietArithmetic(BinaryOp(ins->compare), left.number(), right.number(), &r)) {
        // The left operand's temporary is most often the result's; numbers
        // own nothing, so neither needs to be given back.
        if (ins->dest.index == ins->a)
            left.setNumberOverPlain(r);
        else if (ins->dest.index >= 0)
            temps[ins->dest.index].setNumber(r);
        ++pc;
        VELMORA_NEXT();
    }
    const auto& e = static_cast<const BinaryExpr&>(*ins->expr);
    Value result;
    if (left.isNumber() && right.isNumber() && e.op <= BinaryOp::GreaterEqual) {
        const double a = left.number();
        const double b = right.number();
        if (TreeWalker::isArithmetic(e.op)) {
            if (TreeWalker::quietArithmetic(e.op, a, b, &r)) {
                result.setNumber(r);
            } else {
                flush(in, &pending);
                in.arithmeticFailed(e.op, b, r, e);
            }
        } else {
            result = in.numbers(e.op, a, b, e);
        }
    } else {
        flush(in, &pending);
        result = in.operate(e, left, right);
    }
    left.reset();
    right.reset();
    if (ins->dest.index >= 0)
        moveValue(temps[ins->dest.index], result);
    ++pc;
    VELMORA_NEXT();
}
opCall : {
    const auto& call = static_cast<const CallExpr&>(*ins->expr);
    const TreeWalker::Callee& callee = in.m_shared->callees[size_t(ins->callee)];
    if (ins->argCount != callee.total || !callee.compact) {
        // The tree walker's call: default values and a wrong number of
        // arguments are rare. It counts the call's step itself.
        pending -= 1;
        flush(in, &pending);
        put(ins->dest, fallbackValue(in, call));
        ++pc;
        VELMORA_NEXT();
    }
    // The callee's record, its variables among its own slots (or on the
    // interpreter's stack when there are more), the arguments written
    // straight into them, read in the caller's frame.
    CallRecord& next = calls.pushAbove(*rec);
    if (next.callee != &callee) [[unlikely]]
        prepareCall(next, callee);
    next.call = true;
    if (next.slotsOnStack) [[unlikely]] {
        next.vars = in.m_stack.push(callee.slotCount);
        next.frame.variables = next.vars;
    }
    Slot* const vars = next.vars;
    const Argument* arg = body->args.data() + ins->firstArg;
    const Argument* const lastArg = arg + ins->argCount;
    for (Slot* param = vars; arg != lastArg; ++arg, ++param) {
        Value& into = param->value;
        double x = 0;
        const Slot* slot = nullptr;
        if (arg->kind == Argument::Number && program(arg->program, &x)) {
            pending += ticks(arg->program);
            into.setNumberOverPlain(x); // a new slot's: nothing yet
        } else if (arg->kind == Argument::Variable
                   && (slot = variable(in, arg->variable.place, arg->variable.index))->defined
                   && !(in.m_branchId != 0 && TreeWalker::lentInBranch(slot->current()))) {
            pending += 1;
            copyValue(into, slot->current());
        } else {
            flush(in, &pending);
            // A branch lends the caller's texts, lists and records to the
            // parameters, as the tree walker's call does.
            if (const Value* fixed = in.m_branchId != 0 ? in.borrowFixed(*arg->expr) : nullptr)
                param->borrowed = fixed;
            else
                into = in.eval(*arg->expr);
        }
        // Nothing sees the callee's variables before its body runs.
        param->defined = true;
    }
    // The steps counted so far go on into the callee's, which runs in this
    // loop: they are handed over where an error or the host could see them.
    if (in.m_depth >= deepest) [[unlikely]] {
        flush(in, &pending);
        if (in.m_depth >= in.m_shared->limits.depth)
            throw in.limitError(call, InterpreterMessages::recursionTooDeep.arg(in.m_shared->limits.depth));
        in.stackExhausted(call);
    }
    // A recursion needs no loop to run for long: its steps are handed over
    // often enough for a checkpoint to stop it in time.
    if (pending >= int(TreeWalker::checkpointSteps)) [[unlikely]]
        flush(in, &pending);
    next.saved = in.m_frame;
    in.m_frame = &next.frame;
    ++in.m_depth;
    next.callerBody = body;
    next.resume = pc + 1;
    next.result = ins->dest.index >= 0 ? &temps[ins->dest.index] : &next.frame.returnValue;
    // The callee's body runs in this loop.
    rec = &next;
    body = callee.compact;
    locals = vars;
    temps = next.temps;
    code = body->code.data();
    programs = body->programs.data();
    pc = code;
    VELMORA_NEXT();
}
returnedByWalker:
    if (rec->result != &rec->frame.returnValue)
        moveValue(*rec->result, rec->frame.returnValue);
returned : {
    // The caller again.
    CallRecord& done = *rec;
    CallRecord& caller = *done.below;
    const Ins* const resume = done.resume;
    const CompactBody* const callerBody = done.callerBody;
    if (done.slowLeave) [[unlikely]] {
        leave(in, calls);
    } else {
        // leave() for the commonest call: its variables among its own
        // slots, no loops. Between statements no temporary owns anything,
        // each having been moved on or reset by the instruction that took it.
        if (!done.frame.returnValue.isNothing())
            done.frame.returnValue.reset();
        clearSlots(done.vars, done.slotCount);
        in.m_frame = done.saved;
        --in.m_depth;
        done.call = false;
        calls.pop();
    }
    rec = &caller;
    body = callerBody;
    locals = caller.vars;
    temps = caller.temps;
    code = body->code.data();
    programs = body->programs.data();
    pc = resume;
    VELMORA_NEXT();
}
opStore : {
    Value value = std::move(temps[ins->a]);
    temps[ins->a].reset();
    if (ins->dest.place == Place::Local) {
        locals[ins->dest.index].assign(std::move(value));
    } else {
        flush(in, &pending);
        const auto& name = static_cast<const NameExpr&>(*ins->expr);
        in.writeSite(ins->site, name.name, std::move(value), *ins->stmt);
    }
    ++pc;
    VELMORA_NEXT();
}
opAssign : {
    Value& value = temps[ins->a];
    double r = 0;
    Slot* slot = ins->b == 1 ? own(ins->dest) : nullptr;
    if (slot && value.isNumber() && slot->defined && slot->current().isNumber()
        && operate(ins->compare, slot->current().number(), value.number(), &r)) {
        // The read of the variable.
        pending += 1;
        if (ins->dest.place == Place::Global)
            flush(in, &pending);
        assignNumber(*slot, r);
    } else {
        flush(in, &pending);
        in.assignValue(static_cast<const AssignStmt&>(*ins->stmt), std::move(value));
    }
    value.reset();
    ++pc;
    VELMORA_NEXT();
}
opSetNumber : {
    double x = 0;
    Slot* slot = own(ins->dest);
    if (slot && program(ins->program, &x)) {
        pending += 1 + ticks(ins->program);
        if (ins->dest.place == Place::Global)
            flush(in, &pending);
        assignNumber(*slot, x);
        ++pc;
    } else {
        if (const Flow flow = handOver(in, *ins, std::exchange(pending, 0)); !follow(flow, *ins))
            VELMORA_LEAVE(flow);
    }
    VELMORA_NEXT();
}
opAddNumber : {
    double x = 0;
    double r = 0;
    Slot* slot = own(ins->dest);
    if (slot && slot->defined && slot->current().isNumber() && program(ins->program, &x)
        && operate(ins->compare, slot->current().number(), x, &r)) {
        pending += 2 + ticks(ins->program);
        if (ins->dest.place == Place::Global)
            flush(in, &pending);
        assignNumber(*slot, r);
        ++pc;
    } else {
        if (const Flow flow = handOver(in, *ins, std::exchange(pending, 0)); !follow(flow, *ins))
            VELMORA_LEAVE(flow);
    }
    VELMORA_NEXT();
}
opJump:
    pc = code + ins->target;
    VELMORA_NEXT();
opJumpIf:
opJumpUnless : {
    bool holds = false;
    double x = 0;
    double y = ins->key.number;
    // A variable of the frame against a number written out, the commonest,
    // read without the programs; else both sides by their programs.
    const Slot* side = ins->late ? &locals[ins->b] : nullptr;
    if (side && side->defined && !side->borrowed && side->value.isNumber()) {
        x = side->value.number();
        pending += ins->a;
        holds = compareNumbers(BinaryOp(ins->compare), x, y);
    } else if (ins->program >= 0 && program(ins->program, &x) && program(ins->program2, &y)) {
        pending += ins->a;
        holds = compareNumbers(BinaryOp(ins->compare), x, y);
    } else {
        flush(in, &pending);
        holds = fallbackCondition(in, *ins->expr);
    }
    pc = holds == (ins->op == Op::JumpIf) ? code + ins->target : pc + 1;
    VELMORA_NEXT();
}
opJumpIfHas:
opJumpUnlessHas : {
    bool holds = false;
    const QString* name = nullptr;
    const Slot* container = variable(in, ins->dest.place, ins->dest.index);
    if (container->defined && container->current().isRecord() && (name = keyText(in, ins->key))) {
        pending += ins->a;
        holds = container->current().record()->contains(*name);
    } else {
        flush(in, &pending);
        holds = fallbackCondition(in, *ins->expr);
    }
    pc = holds == (ins->op == Op::JumpIfHas) ? code + ins->target : pc + 1;
    VELMORA_NEXT();
}
opJumpIfValue:
opJumpUnlessValue : {
    Value& v = temps[ins->a];
    const bool holds = v.isBool() ? v.boolean() : ValueOps::isTruthy(v);
    v.reset();
    pc = holds == (ins->op == Op::JumpIfValue) ? code + ins->target : pc + 1;
    VELMORA_NEXT();
}
opCompareValues : {
    const auto& e = static_cast<const BinaryExpr&>(*ins->expr);
    Value& left = temps[ins->a];
    Value& right = temps[ins->b];
    bool holds = false;
    if (left.isNumber() && right.isNumber()) {
        holds = NumberRules::compare(e.op, left.number(), right.number());
    } else {
        flush(in, &pending);
        const Value v = in.operate(e, left, right);
        holds = v.isBool() ? v.boolean() : ValueOps::isTruthy(v);
    }
    left.reset();
    right.reset();
    pc = holds == (ins->program == 1) ? code + ins->target : pc + 1;
    VELMORA_NEXT();
}
opCompareInPlace : {
    const TextPiece* sides = body->pieces.data() + ins->firstArg;
    const Value* left = reach(in, *body, sides[0]);
    const Value* right = left ? reach(in, *body, sides[1]) : nullptr;
    bool holds = false;
    if (right) {
        // Through a copy, so that the loop's own count may stay in a register.
        int counted = pending + ins->a;
        holds = compareSides(in, *ins, *left, *right, &counted);
        pending = counted;
    } else {
        flush(in, &pending);
        holds = fallbackCondition(in, *ins->expr);
    }
    pc = holds == (ins->program == 1) ? code + ins->target : pc + 1;
    VELMORA_NEXT();
}
    // The value of a ВЪРНИ goes straight where the call's value goes.
opReturn:
    if (ins->a >= 0)
        moveValue(*rec->result, temps[ins->a]);
    else
        rec->result->reset();
    if (ins->a == -2)
        VELMORA_RETURN(Flow::Next);
    VELMORA_RETURN(Flow::Return);
opReturnVariable : {
    const Slot* slot = variable(in, ins->dest.place, ins->dest.index);
    if (slot->defined) {
        pending += 1;
        copyValue(*rec->result, slot->current());
    } else {
        flush(in, &pending);
        *rec->result = fallbackValue(in, *ins->expr);
    }
    VELMORA_RETURN(Flow::Return);
}
opReturnNumber : {
    double x = 0;
    if (program(ins->program, &x)) {
        pending += ticks(ins->program);
        rec->result->setNumber(x);
    } else {
        flush(in, &pending);
        *rec->result = fallbackValue(in, *ins->expr);
    }
    VELMORA_RETURN(Flow::Return);
}
opRangeStart : {
    const auto& s = static_cast<const ForRangeStmt&>(*ins->stmt);
    LoopState& state = rec->loops[size_t(ins->loop)];
    const double from = bound(in, *body, ins->program, *s.from, QStringLiteral("ОТ"), &pending);
    const double to = bound(in, *body, ins->program2, *s.to, QStringLiteral("ДО"), &pending);
    const double step =
        s.step ? bound(in, *body, ins->program3, *s.step, QStringLiteral("СТЪПКА"), &pending) : 1.0;
    if (step == 0) {
        flush(in, &pending);
        throw in.runtimeError(s, InterpreterMessages::zeroStep);
    }
    state.kind = LoopState::Range;
    state.from = from;
    state.step = step;
    state.count = NumberRules::rangeCount(from, to, step);
    state.k = 0;
    beginLoop(in, *rec, ins->loop);
    ++pc;
    VELMORA_NEXT();
}
opRangeNext : {
    LoopState& state = rec->loops[size_t(ins->loop)];
    if (!(state.k < state.count)) {
        pc = code + ins->target;
        VELMORA_NEXT();
    }
    pending += 1;
    flush(in, &pending);
    const double value = NumberRules::rangeValue(state.from, state.step, state.k);
    state.k += 1;
    if (Slot* slot = own(ins->dest)) {
        assignNumber(*slot, value);
    } else {
        const auto& s = static_cast<const ForRangeStmt&>(*ins->stmt);
        in.writeSite(s.site, s.variable, value, s);
    }
    ++pc;
    VELMORA_NEXT();
}
opGuard:
    if (in.m_branchId != 0) {
        flush(in, &pending);
        ++in.m_fallbacks;
        const Flow flow = in.exec(*ins->stmt);
        if (flow == Flow::Return)
            VELMORA_LEAVE(flow);
        pc = code + ins->target;
    } else {
        ++pc;
    }
    VELMORA_NEXT();
opEachStart : {
    const auto& s = static_cast<const ForEachStmt&>(*ins->stmt);
    LoopState& state = rec->loops[size_t(ins->loop)];
    flush(in, &pending);
    Value source = std::move(temps[ins->a]);
    temps[ins->a].reset();
    state.position = 0;
    state.started = false;
    if (source.isList()) {
        state.kind = LoopState::Walk;
        TreeWalker::ListWalk& walk = state.walk;
        walk.items = &source.list()->items;
        walk.frozen = false;
        walk.list = source.list();
        if (ins->dest.place == Place::Local)
            walk.local = &locals[ins->dest.index];
        else
            walk.global = ins->dest.index;
        in.m_walks.push_back(&walk);
    } else {
        state.kind = LoopState::Items;
        state.items = in.iterationItems(source, s, u"ЗА ВСЕКИ");
    }
    beginLoop(in, *rec, ins->loop);
    ++pc;
    VELMORA_NEXT();
}
opEachNext : {
    LoopState& state = rec->loops[size_t(ins->loop)];
    if (state.kind == LoopState::Walk) {
        TreeWalker::ListWalk& walk = state.walk;
        if (state.started)
            ++walk.position;
        state.started = true;
        if (walk.position >= walk.items->size()) {
            pc = code + ins->target;
            VELMORA_NEXT();
        }
        pending += 1;
        flush(in, &pending);
        Slot& slot = walk.slot(in);
        slot.value.reset();
        slot.borrowed = &(*walk.items)[walk.position];
        slot.defined = true;
    } else {
        if (state.position >= state.items.size()) {
            pc = code + ins->target;
            VELMORA_NEXT();
        }
        pending += 1;
        flush(in, &pending);
        const auto& s = static_cast<const ForEachStmt&>(*ins->stmt);
        in.writeSite(s.site, s.variable, std::move(state.items[state.position]), s);
        ++state.position;
    }
    ++pc;
    VELMORA_NEXT();
}
opWhileStart:
    rec->loops[size_t(ins->loop)].kind = LoopState::While;
    beginLoop(in, *rec, ins->loop);
    ++pc;
    VELMORA_NEXT();
opLoopHead:
    pending += 1;
    flush(in, &pending);
    ++pc;
    VELMORA_NEXT();
opLoopEnd:
    endLoop(in, *rec, ins->loop);
    ++pc;
    VELMORA_NEXT();
opSetField:
opSetElement : {
    // Everything is checked before anything is counted or changed:
    // the tree walker may still execute the whole statement.
    const Slot* slot = variable(in, ins->dest.place, ins->dest.index);
    Value* into = nullptr;
    const Value* held = slot->defined ? &slot->current() : nullptr;
    if (held && mayStore(in, *held)) {
        if (ins->op == Op::SetField) {
            if (held->isRecord()) {
                RecordData& record = *held->record();
                const qsizetype at = record.indexOf(*ins->name);
                into = at < 0 ? nullptr : &record.values[size_t(at)];
            }
        } else {
            into = keyed(in, *held, ins->key);
        }
    }
    double x = 0;
    if (!into || !program(ins->program, &x)) {
        if (const Flow flow = handOver(in, *ins, std::exchange(pending, 0)); !follow(flow, *ins))
            VELMORA_LEAVE(flow);
        VELMORA_NEXT();
    }
    pending += ins->a + ticks(ins->program) + ins->b;
    flush(in, &pending);
    if (held->isList())
        in.beforeListChange(*held->list());
    into->setNumber(x);
    ++pc;
    VELMORA_NEXT();
}
opTally : {
    const Slot* slot = variable(in, ins->dest.place, ins->dest.index);
    const Value* held = slot->defined ? &slot->current() : nullptr;
    const QString* name = held && held->isRecord() && mayStore(in, *held) ? keyText(in, ins->key) : nullptr;
    RecordData* record = name ? held->record().get() : nullptr;
    const qsizetype at = record ? record->indexOf(*name) : -1;
    Value* into = at >= 0 ? &record->values[size_t(at)] : nullptr;
    double x = 0;
    if (!into || !into->isNumber() || !FoldedText::isTrimmed(*name)
        || !general(in, *body, programs[size_t(ins->program)], &x, ins->late, into->number())) {
        if (const Flow flow = handOver(in, *ins, std::exchange(pending, 0)); !follow(flow, *ins))
            VELMORA_LEAVE(flow);
        VELMORA_NEXT();
    }
    pending += ins->a + ticks(ins->program) + ins->b;
    flush(in, &pending);
    into->setNumber(x);
    ++pc;
    VELMORA_NEXT();
}
opAppendText:
    if (!appendText(in, *body, *ins, pending)) {
        if (const Flow flow = handOver(in, *ins, std::exchange(pending, 0)); !follow(flow, *ins))
            VELMORA_LEAVE(flow);
        VELMORA_NEXT();
    }
    pending = 0;
    ++pc;
    VELMORA_NEXT();
opText:
opConcat : {
    Value text;
    int counted = pending;
    if (ins->op == Op::Text ? makeText(in, *body, *ins, &counted, &text)
                            : concat(in, *body, *ins, &counted, &text)) {
        pending = counted;
        put(ins->dest, std::move(text));
    } else {
        flush(in, &pending);
        put(ins->dest, fallbackValue(in, *ins->expr));
    }
    ++pc;
    VELMORA_NEXT();
}
opBuiltin : {
    flush(in, &pending);
    // МАКС and МИН of two numbers, the commonest, without an argument list:
    // the tree walker's order, which keeps the first of two equal ones.
    if (ins->compare != 0 && temps[ins->a].isNumber() && temps[ins->a + 1].isNumber()) {
        const double first = temps[ins->a].number();
        const double second = temps[ins->a + 1].number();
        const int order = NumberRules::order(second, first);
        putNumber(ins->dest, (ins->compare == 1 ? order > 0 : order < 0) ? second : first);
        ++pc;
        VELMORA_NEXT();
    }
    Value result = builtin(in, temps, *ins);
    put(ins->dest, std::move(result));
    ++pc;
    VELMORA_NEXT();
}
opCharge:
    if (in.m_shared->limits.memory > 0) {
        flush(in, &pending);
        if (ins->compare == 1)
            in.chargeRecord(static_cast<const RecordExpr&>(*ins->expr));
        else
            in.chargeList(static_cast<const ListExpr&>(*ins->expr));
    }
    ++pc;
    VELMORA_NEXT();
opMakeList:
    put(ins->dest, in.listOf(static_cast<const ListExpr&>(*ins->expr), temps + ins->a));
    ++pc;
    VELMORA_NEXT();
opMakeRecord:
    put(ins->dest, in.recordOf(static_cast<const RecordExpr&>(*ins->expr), temps + ins->a));
    ++pc;
    VELMORA_NEXT();
opAppendStart : {
    const Value* container = nullptr;
    ListData* list = growingList(in, locals, *ins, ins->b == 1, &container);
    if (!list) {
        handOver(in, *ins, std::exchange(pending, 0));
        pc = code + ins->target;
        VELMORA_NEXT();
    }
    pending += ins->a;
    if (in.m_shared->limits.memory > 0 && ins->list) {
        flush(in, &pending);
        in.chargeList(*ins->list);
    }
    growing = list;
    growingIn = container;
    ++pc;
    VELMORA_NEXT();
}
opAppendPush:
    grow(in, *ins, *growing, growingIn, temps[ins->a], &pending);
    ++pc;
    VELMORA_NEXT();
opAppendHold : {
    const auto& s = static_cast<const AssignStmt&>(*ins->stmt);
    Slot* slot = in.ownSlot(static_cast<const NameExpr&>(*s.target));
    if (!slot || !slot->value.isList() || slot->value.list()->owner != in.m_branchId) {
        handOver(in, *ins, std::exchange(pending, 0));
        pc = code + ins->target;
        VELMORA_NEXT();
    }
    pending += ins->b;
    temps[ins->a] = slot->value;
    ++pc;
    VELMORA_NEXT();
}
opAppendHeld:
    flush(in, &pending);
    in.appendHeld(static_cast<const AssignStmt&>(*ins->stmt), static_cast<const CallExpr&>(*ins->expr),
                  std::move(temps[ins->a]), std::move(temps[ins->b]));
    ++pc;
    VELMORA_NEXT();
opAppend:
opAppendElement : {
    // Everything is checked before anything is counted or made: the
    // tree walker may still execute the whole statement.
    const Value* container = nullptr;
    ListData* list = growingList(in, locals, *ins, ins->op == Op::AppendElement, &container);
    if (!list) {
        if (const Flow flow = handOver(in, *ins, std::exchange(pending, 0)); !follow(flow, *ins))
            VELMORA_LEAVE(flow);
        VELMORA_NEXT();
    }
    pending += ins->a;
    const bool bounded = in.m_shared->limits.memory > 0;
    if (bounded && ins->list) {
        // The list written out to hold the item, as the tree walker makes it.
        flush(in, &pending);
        in.chargeList(*ins->list);
    }
    Value item;
    double x = 0;
    if (ins->program >= 0 && program(ins->program, &x)) {
        pending += ticks(ins->program);
        item.setNumber(x);
    } else {
        flush(in, &pending);
        item = in.eval(*ins->expr);
    }
    grow(in, *ins, *list, container, item, &pending);
    ++pc;
    VELMORA_NEXT();
#undef VELMORA_NEXT
#pragma GCC diagnostic pop
}
#undef program
#undef ticks
#undef VELMORA_RETURN
#undef VELMORA_LEAVE
#undef VELMORA_END
}

} // namespace Script::Compact
