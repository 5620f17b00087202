// From a function body's syntax tree to its compact code. The code counts
// the tree walker's steps: every instruction carries the ticks the tree
// walker counts between the previous instruction and itself, in the order
// the tree walker counts them (a node before its children), so the counts
// are the same at every effect, checkpoint and error.
#include "script/interpreter/compact/CompactCompiler.h"

#include "script/frontend/FunctionTable.h"
#include "script/interpreter/ValueOps.h"
#include "script/interpreter/compact/CompactRunner.h"

#include <algorithm>

namespace Script::Compact {

namespace {

using SiteRef = TreeWalker::SiteRef;

class Compiler
{
public:
    Compiler(const SiteRef* sites, int siteCount, bool function) : m_sites(sites), m_siteCount(siteCount)
    {
        m_body = std::make_unique<CompactBody>();
        m_body->function = function;
    }

    std::unique_ptr<CompactBody> take(const Block& block)
    {
        statements(block);
        Ins end;
        end.op = Op::Return;
        end.a = -2; // the end of the body: no ВЪРНИ
        add(end);
        return std::move(m_body);
    }

private:
    // The innermost loop compiled around the statement being compiled.
    struct Loop {
        int continueTo = -1;
        std::vector<int> breaks; // instructions whose exit is the loop's end
    };

    int add(Ins ins)
    {
        ins.pre = m_carry;
        m_carry = 0;
        if (!m_loops.empty()) {
            ins.continueTo = m_loops.back().continueTo;
            if (ins.op == Op::Fallback)
                m_loops.back().breaks.push_back(int(m_body->code.size()));
        }
        m_body->code.push_back(ins);
        return int(m_body->code.size()) - 1;
    }
    // A place jumps may land: the ticks counted so far belong before it.
    int here()
    {
        if (m_carry > 0) {
            Ins nop;
            nop.op = Op::Nop;
            add(nop);
        }
        return int(m_body->code.size());
    }
    int temp()
    {
        const int t = m_nextTemp++;
        m_body->temps = std::max(m_body->temps, m_nextTemp);
        return t;
    }
    void release(int mark) { m_nextTemp = mark; }

    // The variable a name site names, when it is one of this frame's or a global.
    bool variable(int site, Operand* out) const
    {
        if (site < 0 || site >= m_siteCount)
            return false;
        const SiteRef& ref = m_sites[site];
        if (ref.kind == SiteRef::Local) {
            *out = {Place::Local, ref.index};
            return true;
        }
        if (ref.kind == SiteRef::Global) {
            *out = {Place::Global, ref.index};
            return true;
        }
        return false;
    }
    // Whether e names a variable of this body or of the program.
    bool namedVariable(const Expr& e, Operand* out) const
    {
        return e.kind == ExprKind::Name && variable(static_cast<const NameExpr&>(e).site, out);
    }
    bool sameVariable(const NameExpr& a, const NameExpr& b) const
    {
        Operand x;
        Operand y;
        return variable(a.site, &x) && variable(b.site, &y) && x.place == y.place && x.index == y.index;
    }
    int userFunction(const CallExpr& call) const
    {
        if (call.builtin || call.site < 0 || call.site >= m_siteCount)
            return -1;
        const SiteRef& ref = m_sites[call.site];
        return ref.kind == SiteRef::UserFunction ? ref.index : -1;
    }
    // Whether evaluating e calls a user function of this program at its
    // top (outside other calls' arguments, which the call evaluates).
    bool hasUserCall(const Expr* e, int depth = 0) const
    {
        if (!e || depth > 32)
            return false;
        if (e->kind == ExprKind::Call)
            return userFunction(static_cast<const CallExpr&>(*e)) >= 0;
        if (e->kind != ExprKind::Binary)
            return false;
        const auto& b = static_cast<const BinaryExpr&>(*e);
        return hasUserCall(b.left.get(), depth + 1) || hasUserCall(b.right.get(), depth + 1);
    }

    // Number programs.
    int numberProgram(const Expr& e)
    {
        NumProgram program;
        program.first = int(m_body->steps.size());
        int depth = 0;
        int most = 0;
        if (!numberSteps(e, 0, &depth, &most, &program.ticks) || most > numberStack) {
            m_body->steps.resize(size_t(program.first));
            return -1;
        }
        fold(program.first);
        program.count = int(m_body->steps.size()) - program.first;
        describeShape(program);
        m_body->programs.push_back(program);
        return int(m_body->programs.size()) - 1;
    }
    // An operator whose right operand is a constant or a variable takes it
    // directly instead of from the stack.
    void fold(int first)
    {
        std::vector<NumStep>& steps = m_body->steps;
        std::vector<NumStep> folded(steps.begin(), steps.begin() + first);
        for (size_t i = size_t(first); i < steps.size(); ++i) {
            const NumStep& step = steps[i];
            if (step.op == NumOp::Arithmetic && folded.size() > size_t(first) + 1) {
                NumStep& right = folded.back();
                if (right.op == NumOp::Constant || right.op == NumOp::Variable) {
                    right.op =
                        right.op == NumOp::Constant ? NumOp::ArithmeticConstant : NumOp::ArithmeticVariable;
                    right.arithmetic = step.arithmetic;
                    continue;
                }
            }
            folded.push_back(step);
        }
        steps = std::move(folded);
    }
    void describeShape(NumProgram& p) const
    {
        const NumStep* steps = m_body->steps.data() + p.first;
        const auto isVariable = [](const NumStep& step) { return step.op == NumOp::Variable; };
        if (p.count == 1 && isVariable(steps[0])) {
            p.shape = NumProgram::Variable;
            p.place = steps[0].place;
            p.index = steps[0].index;
        } else if (p.count == 1 && steps[0].op == NumOp::Constant) {
            p.shape = NumProgram::Constant;
            p.constant = steps[0].constant;
        } else if (p.count == 2 && isVariable(steps[0])) {
            p.place = steps[0].place;
            p.index = steps[0].index;
            p.arithmetic = steps[1].arithmetic;
            if (steps[1].op == NumOp::ArithmeticConstant) {
                p.shape = NumProgram::VariableConstant;
                p.constant = steps[1].constant;
            } else if (steps[1].op == NumOp::ArithmeticVariable) {
                p.shape = NumProgram::VariableVariable;
                p.place2 = steps[1].place;
                p.index2 = steps[1].index;
            }
        } else if (p.count > 2 && isVariable(steps[0])) {
            const bool chain = std::all_of(steps + 1, steps + p.count, [](const NumStep& step) {
                return step.op == NumOp::ArithmeticConstant || step.op == NumOp::ArithmeticVariable;
            });
            if (chain)
                p.shape = NumProgram::Chain;
        }
    }
    bool push(NumStep step, int* depth, int* most)
    {
        m_body->steps.push_back(step);
        *depth += 1;
        *most = std::max(*most, *depth);
        return true;
    }
    bool numberSteps(const Expr& e, int level, int* depth, int* most, int* ticks)
    {
        if (level > 24)
            return false;
        *ticks += 1;
        switch (e.kind) {
        case ExprKind::Literal: {
            const auto& literal = static_cast<const LiteralExpr&>(e);
            if (literal.literal != LiteralKind::Number)
                return false;
            NumStep step;
            step.op = NumOp::Constant;
            step.constant = literal.number;
            return push(step, depth, most);
        }
        case ExprKind::Name: {
            NumStep step;
            Operand v;
            if (!variable(static_cast<const NameExpr&>(e).site, &v))
                return false;
            step.op = NumOp::Variable;
            step.place = v.place;
            step.index = v.index;
            return push(step, depth, most);
        }
        case ExprKind::Member: {
            const auto& m = static_cast<const MemberExpr&>(e);
            Operand v;
            if (!namedVariable(*m.object, &v))
                return false;
            *ticks += 1;
            NumStep step;
            step.op = NumOp::Field;
            step.place = v.place;
            step.index = v.index;
            step.name = &m.name;
            return push(step, depth, most);
        }
        case ExprKind::Index: {
            const auto& i = static_cast<const IndexExpr&>(e);
            Operand v;
            if (!namedVariable(*i.object, &v))
                return false;
            *ticks += 1;
            if (i.index->kind == ExprKind::Text || i.index->kind == ExprKind::Member) {
                // A field named by a text or by a field of another record.
                NumStep step;
                int keyTicks = 0;
                if (!key(*i.index, &step.key, &keyTicks))
                    return false;
                *ticks += keyTicks;
                step.op = NumOp::Element;
                step.place = v.place;
                step.index = v.index;
                return push(step, depth, most);
            }
            if (!numberSteps(*i.index, level + 1, depth, most, ticks))
                return false;
            NumStep step;
            step.op = NumOp::Item;
            step.place = v.place;
            step.index = v.index;
            m_body->steps.push_back(step);
            return true; // pops the index, pushes the item
        }
        case ExprKind::Call: {
            const auto& call = static_cast<const CallExpr&>(e);
            return fieldOfSteps(call, level, depth, most, ticks)
                || mathSteps(call, level, depth, most, ticks);
        }
        case ExprKind::Unary: {
            const auto& u = static_cast<const UnaryExpr&>(e);
            if (u.logicalNot || !numberSteps(*u.operand, level + 1, depth, most, ticks))
                return false;
            NumStep step;
            step.op = NumOp::Negate;
            m_body->steps.push_back(step);
            return true;
        }
        case ExprKind::Binary: {
            const auto& b = static_cast<const BinaryExpr&>(e);
            if (b.op > BinaryOp::Power || !numberSteps(*b.left, level + 1, depth, most, ticks)
                || !numberSteps(*b.right, level + 1, depth, most, ticks))
                return false;
            NumStep step;
            step.op = NumOp::Arithmetic;
            step.arithmetic = quint8(b.op);
            m_body->steps.push_back(step);
            *depth -= 1;
            return true;
        }
        default:
            return false;
        }
    }

    // ПОЛЕ_НА(р; ключ) and ПОЛЕ_НА(р; ключ; число) over a record in a
    // variable: its arguments are read in order, as the call evaluates them.
    bool fieldOfSteps(const CallExpr& call, int level, int* depth, int* most, int* ticks)
    {
        if (!call.builtin || call.site < 0 || call.site >= m_siteCount || call.args.size() < 2
            || call.args.size() > 3)
            return false;
        const SiteRef& ref = m_sites[call.site];
        if (ref.kind != SiteRef::LanguageFunction || !Runner::isFieldOf(ref.index))
            return false;
        NumStep step;
        Operand record;
        int keyTicks = 0;
        if (!namedVariable(*call.args[0], &record) || !key(*call.args[1], &step.key, &keyTicks))
            return false;
        *ticks += 1 + keyTicks;
        step.op = NumOp::FieldOf;
        step.place = record.place;
        step.index = record.index;
        if (call.args.size() == 2)
            return push(step, depth, most);
        if (!numberSteps(*call.args[2], level + 1, depth, most, ticks))
            return false;
        step.arithmetic = 1;
        m_body->steps.push_back(step);
        return true;
    }

    // КОРЕН, LN, EXP and АБС of a number program.
    bool mathSteps(const CallExpr& call, int level, int* depth, int* most, int* ticks)
    {
        const int row = builtinRow(call);
        const int which = row >= 0 && call.args.size() == 1 ? Runner::mathOf(row) : -1;
        if (which < 0 || !numberSteps(*call.args[0], level + 1, depth, most, ticks))
            return false;
        NumStep step;
        step.op = NumOp::Math;
        step.arithmetic = quint8(which);
        m_body->steps.push_back(step);
        return true;
    }

    // Expressions, their value into `dest`.
    void expression(const Expr& e, Operand dest)
    {
        Ins ins;
        ins.expr = &e;
        ins.dest = dest;
        Operand v;
        if (namedVariable(e, &v)) {
            ins.op = Op::Load;
            ins.a = v.index;
            ins.b = int(v.place);
            add(ins);
            return;
        }
        if (const int program = numberProgram(e); program >= 0) {
            ins.op = Op::Number;
            ins.program = program;
            add(ins);
            return;
        }
        if (e.kind == ExprKind::Call) {
            const auto& call = static_cast<const CallExpr&>(e);
            if (const int callee = userFunction(call); callee >= 0) {
                this->call(call, callee, dest);
                return;
            }
            if (const int row = builtinRow(call); row >= 0) {
                builtin(call, row, dest);
                return;
            }
        }
        if (e.kind == ExprKind::Record) {
            const auto& r = static_cast<const RecordExpr&>(e);
            if (r.values.size() <= maxLiteral && r.values.size() == size_t(r.keys.size()))
                return literal(e, r.values, true, dest);
        }
        if (e.kind == ExprKind::List) {
            const auto& l = static_cast<const ListExpr&>(e);
            if (!l.rowContext && l.items.size() <= maxLiteral)
                return literal(e, l.items, false, dest);
        }
        if (e.kind == ExprKind::Binary && static_cast<const BinaryExpr&>(e).op == BinaryOp::Concat
            && concat(static_cast<const BinaryExpr&>(e), ins))
            return;
        if (e.kind == ExprKind::Text) {
            ins.op = Op::Text;
            ins.firstArg = int(m_body->pieces.size());
            int ticks = 0;
            if (textPieces(e, &ticks)) {
                ins.argCount = int(m_body->pieces.size()) - ins.firstArg;
                ins.a = ticks;
                add(ins);
                return;
            }
            m_body->pieces.resize(size_t(ins.firstArg));
        }
        if (e.kind == ExprKind::Binary) {
            const auto& b = static_cast<const BinaryExpr&>(e);
            if (b.op != BinaryOp::Concat && b.op <= BinaryOp::StartsWith
                && (hasUserCall(b.left.get()) || hasUserCall(b.right.get()))) {
                // The left operand waits in the result's own temporary.
                const int mark = m_nextTemp;
                const int left = dest.index >= 0 ? dest.index : temp();
                const int right = temp();
                m_carry += 1;
                expression(*b.left, {Place::Temp, left});
                expression(*b.right, {Place::Temp, right});
                ins.op = Op::Binary;
                ins.compare = quint8(b.op);
                ins.a = left;
                ins.b = right;
                add(ins);
                release(mark);
                return;
            }
        }
        ins.op = Op::Eval;
        add(ins);
    }

    // The row of a language function the interpreter itself runs, called
    // with a number of arguments it takes; -1 for any other call.
    int builtinRow(const CallExpr& call) const
    {
        if (!call.builtin || call.site < 0 || call.site >= m_siteCount)
            return -1;
        const SiteRef& ref = m_sites[call.site];
        if (ref.kind != SiteRef::LanguageFunction || !Runner::isBuiltin(ref.index))
            return -1;
        const FunctionInfo& info = FunctionTable::all()[size_t(ref.index)];
        const int count = int(call.args.size());
        if (info.server != FunctionServer::Interpreter || count < info.minArgs
            || (info.maxArgs >= 0 && count > info.maxArgs))
            return -1;
        return ref.index;
    }

    // The call's step, its arguments in order into temporaries of their
    // own, then the function over them.
    void builtin(const CallExpr& call, int row, Operand dest)
    {
        const int mark = m_nextTemp;
        Ins ins;
        ins.op = Op::Builtin;
        ins.expr = &call;
        ins.dest = dest;
        ins.callee = row;
        ins.argCount = int(call.args.size());
        if (ins.argCount == 2)
            ins.compare = quint8(Runner::minMaxOf(row));
        ins.a = m_nextTemp;
        for (int i = 0; i < ins.argCount; ++i)
            temp();
        m_carry += 1;
        for (int i = 0; i < ins.argCount; ++i)
            expression(*call.args[size_t(i)], {Place::Temp, ins.a + i});
        add(ins);
        release(mark);
    }

    // A list or record written out: its step, its charge, its items in
    // order into temporaries of their own, then the value made of them.
    // Longer ones stay the tree walker's, so that a body's temporaries
    // stay few.
    static constexpr size_t maxLiteral = 6;
    void literal(const Expr& e, const std::vector<ExprPtr>& items, bool record, Operand dest)
    {
        m_carry += 1;
        Ins charge;
        charge.op = Op::Charge;
        charge.expr = &e;
        charge.compare = record ? 1 : 0;
        add(charge);
        const int mark = m_nextTemp;
        Ins make;
        make.op = record ? Op::MakeRecord : Op::MakeList;
        make.expr = &e;
        make.dest = dest;
        make.argCount = int(items.size());
        make.a = m_nextTemp;
        for (size_t i = 0; i < items.size(); ++i)
            temp();
        for (size_t i = 0; i < items.size(); ++i)
            expression(*items[i], {Place::Temp, make.a + int(i)});
        add(make);
        release(mark);
    }

    // A side of a comparison that compact code reads or makes itself.
    bool valueSide(const Expr& e) const
    {
        Operand v;
        if (namedVariable(e, &v) || e.kind == ExprKind::Text)
            return true;
        if (e.kind == ExprKind::Literal)
            return static_cast<const LiteralExpr&>(e).literal == LiteralKind::Number;
        return e.kind == ExprKind::Call && builtinRow(static_cast<const CallExpr&>(e)) >= 0;
    }

    void call(const CallExpr& call, int callee, Operand dest)
    {
        Ins ins;
        ins.op = Op::Call;
        ins.expr = &call;
        ins.dest = dest;
        ins.callee = callee;
        ins.firstArg = int(m_body->args.size());
        ins.argCount = int(call.args.size());
        for (const ExprPtr& arg : call.args) {
            Argument a;
            a.expr = arg.get();
            Operand v;
            if (namedVariable(*arg, &v)) {
                a.kind = Argument::Variable;
                a.variable = v;
            } else if (const int program = numberProgram(*arg); program >= 0) {
                a.kind = Argument::Number;
                a.program = program;
            }
            m_body->args.push_back(a);
        }
        // The call's own step, before its arguments'.
        m_carry += 1;
        add(ins);
    }

    // Conditions: a jump to a place given later when the condition is
    // `jumpWhen`; the jumps to fix go into `jumps`.
    void condition(const Expr& e, bool jumpWhen, std::vector<int>& jumps)
    {
        if (e.kind == ExprKind::Binary) {
            const auto& b = static_cast<const BinaryExpr&>(e);
            if (b.op == BinaryOp::In && b.right->kind == ExprKind::Name) {
                // к В запис: whether the record has the field a text names.
                Ins ins;
                int keyTicks = 0;
                if (key(*b.left, &ins.key, &keyTicks) && ins.key.kind != Key::Number
                    && variable(static_cast<const NameExpr&>(*b.right).site, &ins.dest)) {
                    ins.op = jumpWhen ? Op::JumpIfHas : Op::JumpUnlessHas;
                    ins.expr = &e;
                    // The operator, its key and its container.
                    ins.a = 1 + keyTicks + 1;
                    jumps.push_back(add(ins));
                    return;
                }
            }
            if (b.op == BinaryOp::And || b.op == BinaryOp::Or) {
                // The operator's step, then its operands as conditions.
                m_carry += 1;
                const bool shortCut =
                    b.op == BinaryOp::Or; // the left side decides when it holds (ИЛИ) or fails (И)
                if (shortCut == jumpWhen) {
                    condition(*b.left, jumpWhen, jumps);
                    condition(*b.right, jumpWhen, jumps);
                } else {
                    std::vector<int> skip;
                    condition(*b.left, !jumpWhen, skip);
                    condition(*b.right, jumpWhen, jumps);
                    fix(skip, here());
                }
                return;
            }
            if (b.op >= BinaryOp::Equal && b.op <= BinaryOp::GreaterEqual) {
                const int left = numberProgram(*b.left);
                const int right = left >= 0 ? numberProgram(*b.right) : -1;
                if (left >= 0 && right >= 0) {
                    Ins ins;
                    ins.op = jumpWhen ? Op::JumpIf : Op::JumpUnless;
                    ins.expr = &e;
                    ins.compare = quint8(b.op);
                    ins.program = left;
                    ins.program2 = right;
                    // A variable of the frame against a number written out.
                    const NumProgram& l = m_body->programs[size_t(left)];
                    const NumProgram& r = m_body->programs[size_t(right)];
                    if (l.shape == NumProgram::Variable && l.place == Place::Local
                        && r.shape == NumProgram::Constant) {
                        ins.late = 1;
                        ins.b = l.index;
                        ins.key.number = r.constant;
                    }
                    // The comparison's step and its sides'.
                    ins.a = 1 + m_body->programs[size_t(left)].ticks + m_body->programs[size_t(right)].ticks;
                    jumps.push_back(add(ins));
                    return;
                }
                // Both sides read where they lie: the comparison's step and theirs.
                TextPiece l;
                TextPiece r;
                int ticks = 1;
                if (side(*b.left, &l, &ticks) && side(*b.right, &r, &ticks)) {
                    Ins ins;
                    ins.op = Op::CompareInPlace;
                    ins.expr = &e;
                    ins.compare = quint8(b.op);
                    ins.firstArg = int(m_body->pieces.size());
                    m_body->pieces.push_back(l);
                    m_body->pieces.push_back(r);
                    ins.a = ticks;
                    ins.program = jumpWhen ? 1 : 0;
                    // A right side written out that is no pattern compares as it is.
                    const Value* written =
                        r.kind == TextPiece::Constant ? &m_body->constants[size_t(r.program)] : nullptr;
                    ins.late =
                        written && !(written->isText() && ValueOps::hasWildcardOrEscape(written->text()));
                    jumps.push_back(add(ins));
                    return;
                }
                if (hasUserCall(b.left.get()) || hasUserCall(b.right.get())
                    || (valueSide(*b.left) && valueSide(*b.right))) {
                    const int mark = m_nextTemp;
                    const int l = temp();
                    const int r = temp();
                    m_carry += 1;
                    expression(*b.left, {Place::Temp, l});
                    expression(*b.right, {Place::Temp, r});
                    Ins ins;
                    ins.op = Op::CompareValues;
                    ins.expr = &e;
                    ins.compare = quint8(b.op);
                    ins.a = l;
                    ins.b = r;
                    ins.program = jumpWhen ? 1 : 0;
                    jumps.push_back(add(ins));
                    release(mark);
                    return;
                }
            }
        }
        if (e.kind == ExprKind::Unary && static_cast<const UnaryExpr&>(e).logicalNot) {
            // НЕ: its step, then the truth of its operand's value, turned round.
            m_carry += 1;
            condition(*static_cast<const UnaryExpr&>(e).operand, !jumpWhen, jumps);
            return;
        }
        if (hasUserCall(&e)) {
            const int mark = m_nextTemp;
            const int t = temp();
            expression(e, {Place::Temp, t});
            Ins ins;
            ins.op = jumpWhen ? Op::JumpIfValue : Op::JumpUnlessValue;
            ins.a = t;
            jumps.push_back(add(ins));
            release(mark);
            return;
        }
        Ins ins;
        ins.op = jumpWhen ? Op::JumpIf : Op::JumpUnless;
        ins.expr = &e;
        jumps.push_back(add(ins));
    }
    void fix(const std::vector<int>& jumps, int target)
    {
        for (int j : jumps)
            m_body->code[size_t(j)].target = target;
    }

    // Statements.
    void statements(const Block& block)
    {
        for (const StmtPtr& s : block.statements)
            statement(*s);
    }

    void fallback(const Stmt& s)
    {
        Ins ins;
        ins.op = Op::Fallback;
        ins.stmt = &s;
        add(ins);
    }

    void statement(const Stmt& s)
    {
        switch (s.kind) {
        case StmtKind::Assign:
            return assign(static_cast<const AssignStmt&>(s));
        case StmtKind::Expr: {
            const Expr& e = *static_cast<const ExprStmt&>(s).expr;
            if (e.kind == ExprKind::Call) {
                const auto& c = static_cast<const CallExpr&>(e);
                if (const int callee = userFunction(c); callee >= 0) {
                    m_carry += 1;
                    call(c, callee, {Place::Temp, -1});
                    return;
                }
            }
            return fallback(s);
        }
        case StmtKind::If:
            return ifStatement(static_cast<const IfStmt&>(s));
        case StmtKind::ForRange:
            return forRange(static_cast<const ForRangeStmt&>(s));
        case StmtKind::ForEach:
            return forEach(static_cast<const ForEachStmt&>(s));
        case StmtKind::While:
            return whileLoop(static_cast<const WhileStmt&>(s));
        case StmtKind::Break:
        case StmtKind::Continue: {
            if (m_loops.empty())
                return fallback(s);
            m_carry += 1;
            Ins ins;
            ins.op = Op::Jump;
            if (s.kind == StmtKind::Continue) {
                ins.target = m_loops.back().continueTo;
                add(ins);
            } else {
                m_loops.back().breaks.push_back(add(ins));
            }
            return;
        }
        case StmtKind::Return: {
            if (!m_body->function)
                return fallback(s);
            const auto& r = static_cast<const ReturnStmt&>(s);
            m_carry += 1;
            Ins ins;
            ins.op = Op::Return;
            Operand v;
            if (r.value && namedVariable(*r.value, &v)) {
                ins.op = Op::ReturnVariable;
                ins.dest = v;
                ins.expr = r.value.get();
            } else if (const int program = r.value ? numberProgram(*r.value) : -1; program >= 0) {
                ins.op = Op::ReturnNumber;
                ins.program = program;
                ins.expr = r.value.get();
            } else if (r.value) {
                const int mark = m_nextTemp;
                ins.a = temp();
                expression(*r.value, {Place::Temp, ins.a});
                release(mark);
            }
            add(ins);
            return;
        }
        case StmtKind::Global:
            // Nothing at run time but its step.
            m_carry += 1;
            return;
        default:
            return fallback(s);
        }
    }

    // Whether `x = value` is a form the tree walker grows in place.
    bool growsInPlace(const NameExpr& target, const Expr& value) const
    {
        const Expr* first = &value;
        bool join = false;
        while (first->kind == ExprKind::Binary
               && (static_cast<const BinaryExpr*>(first)->op == BinaryOp::Concat
                   || static_cast<const BinaryExpr*>(first)->op == BinaryOp::Add)) {
            first = static_cast<const BinaryExpr*>(first)->left.get();
            join = true;
        }
        if (join && first->kind == ExprKind::Name
            && sameVariable(static_cast<const NameExpr&>(*first), target))
            return true;
        if (isAppendCall(value)) {
            const auto& call = static_cast<const CallExpr&>(value);
            return call.args[0]->kind == ExprKind::Name
                && sameVariable(static_cast<const NameExpr&>(*call.args[0]), target);
        }
        return false;
    }

    // The pieces of one right operand of a & chain, and their ticks: a text
    // (its node and its embedded parts), a number program, a variable or a
    // field of one.
    bool textPieces(const Expr& e, int* ticks)
    {
        TextPiece piece;
        if (reachable(e, &piece, ticks)) {
            m_body->pieces.push_back(piece);
            return true;
        }
        if (e.kind == ExprKind::Text) {
            *ticks += 1;
            for (const TextExpr::Part& part : static_cast<const TextExpr&>(e).parts) {
                if (!part.expr) {
                    piece.kind = TextPiece::Literal;
                    piece.text = &part.text;
                    m_body->pieces.push_back(piece);
                } else if (!textPieces(*part.expr, ticks) || part.expr->kind == ExprKind::Text) {
                    return false;
                }
            }
            return true;
        }
        const int program = numberProgram(e);
        if (program < 0)
            return false;
        piece.kind = TextPiece::Number;
        piece.program = program;
        m_body->pieces.push_back(piece);
        *ticks += m_body->programs[size_t(program)].ticks;
        return true;
    }

    // A value read where it lies, and its ticks: a variable, a field or an
    // element of one, a field of such an element, or an item of a list
    // whose position a number program gives.
    bool reachable(const Expr& e, TextPiece* piece, int* ticks)
    {
        Operand v;
        if (namedVariable(e, &v)) {
            piece->kind = TextPiece::Variable;
            piece->variable = v;
            *ticks += 1;
            return true;
        }
        if (e.kind == ExprKind::Member) {
            const auto& m = static_cast<const MemberExpr&>(e);
            int elementTicks = 0;
            if (namedVariable(*m.object, &v)) {
                piece->kind = TextPiece::Field;
                piece->variable = v;
                // The member and its record's name.
                elementTicks = 1;
            } else if (elementOf(*m.object, piece, &elementTicks)) {
                piece->kind = TextPiece::ElementField;
            } else {
                return false;
            }
            piece->text = &m.name;
            *ticks += 1 + elementTicks;
            return true;
        }
        if (int elementTicks = 0; elementOf(e, piece, &elementTicks)) {
            piece->kind = TextPiece::Element;
            *ticks += elementTicks;
            return true;
        }
        if (e.kind == ExprKind::Index) {
            const auto& i = static_cast<const IndexExpr&>(e);
            piece->program = namedVariable(*i.object, &piece->variable) ? numberProgram(*i.index) : -1;
            if (piece->program < 0)
                return false;
            piece->kind = TextPiece::Item;
            *ticks += 2 + m_body->programs[size_t(piece->program)].ticks;
            return true;
        }
        return false;
    }

    // A side of a comparison read where it lies, or a value written out
    // (a number, a text without parts, yes/no, НИЩО), and its ticks.
    bool side(const Expr& e, TextPiece* piece, int* ticks)
    {
        if (reachable(e, piece, ticks))
            return true;
        Value constant;
        if (e.kind == ExprKind::Literal) {
            constant = TreeWalker::literalValue(static_cast<const LiteralExpr&>(e));
        } else if (e.kind == ExprKind::Text) {
            const auto& text = static_cast<const TextExpr&>(e);
            if (text.parts.size() != 1 || text.parts.front().expr)
                return false;
            constant = text.parts.front().text;
        } else {
            return false;
        }
        piece->kind = TextPiece::Constant;
        piece->program = int(m_body->constants.size());
        m_body->constants.push_back(std::move(constant));
        *ticks += 1;
        return true;
    }

    // `а & б & в …`: each operand's pieces, closed by an End with its ticks.
    bool concat(const BinaryExpr& e, Ins ins)
    {
        std::vector<const Expr*> operands; // the right operands, outermost first, then the first operand
        const Expr* first = &e;
        int joins = 0;
        while (first->kind == ExprKind::Binary
               && static_cast<const BinaryExpr*>(first)->op == BinaryOp::Concat) {
            operands.push_back(static_cast<const BinaryExpr*>(first)->right.get());
            first = static_cast<const BinaryExpr*>(first)->left.get();
            ++joins;
        }
        operands.push_back(first);
        std::reverse(operands.begin(), operands.end());
        ins.op = Op::Concat;
        ins.firstArg = int(m_body->pieces.size());
        for (const Expr* operand : operands) {
            int ticks = 0;
            if (!textPieces(*operand, &ticks)) {
                m_body->pieces.resize(size_t(ins.firstArg));
                return false;
            }
            TextPiece end;
            end.kind = TextPiece::End;
            end.program = ticks;
            m_body->pieces.push_back(end);
        }
        ins.argCount = int(m_body->pieces.size()) - ins.firstArg;
        ins.a = joins;
        add(ins);
        return true;
    }

    // `в[к]` with `в` a variable and a key written the same way each time:
    // the index, the variable and the key, as the tree walker reads them.
    bool elementOf(const Expr& e, TextPiece* piece, int* ticks) const
    {
        if (e.kind != ExprKind::Index)
            return false;
        const auto& i = static_cast<const IndexExpr&>(e);
        int keyTicks = 0;
        if (!namedVariable(*i.object, &piece->variable) || !key(*i.index, &piece->key, &keyTicks))
            return false;
        *ticks = 2 + keyTicks;
        return true;
    }

    // `т = т & x & y …` with parts that change nothing.
    bool appendText(const AssignStmt& s, Operand target)
    {
        const auto& name = static_cast<const NameExpr&>(*s.target);
        std::vector<const BinaryExpr*> spine;
        const Expr* first = s.value.get();
        while (first->kind == ExprKind::Binary
               && static_cast<const BinaryExpr*>(first)->op == BinaryOp::Concat) {
            spine.push_back(static_cast<const BinaryExpr*>(first));
            first = static_cast<const BinaryExpr*>(first)->left.get();
        }
        if (spine.empty() || first->kind != ExprKind::Name
            || !sameVariable(static_cast<const NameExpr&>(*first), name))
            return false;
        Ins ins;
        ins.op = Op::AppendText;
        ins.stmt = &s;
        ins.dest = target;
        ins.firstArg = int(m_body->pieces.size());
        int ticks = 0;
        for (auto join = spine.rbegin(); join != spine.rend(); ++join) {
            if (!textPieces(*(*join)->right, &ticks)) {
                m_body->pieces.resize(size_t(ins.firstArg));
                return false;
            }
        }
        ins.argCount = int(m_body->pieces.size()) - ins.firstArg;
        // The statement, each join and the first operand; then the pieces.
        ins.a = 1 + int(spine.size()) + 1;
        ins.b = ticks;
        add(ins);
        return true;
    }

    // `р.поле = x` and `р[к] = x` with x a number program.
    bool setInPlace(const AssignStmt& s)
    {
        if (s.op != AssignOp::Set)
            return false;
        const Expr* object = nullptr;
        Ins ins;
        ins.stmt = &s;
        int keyTicks = 0;
        if (s.target->kind == ExprKind::Member) {
            const auto& m = static_cast<const MemberExpr&>(*s.target);
            object = m.object.get();
            ins.op = Op::SetField;
            ins.name = &m.name;
        } else if (s.target->kind == ExprKind::Index) {
            const auto& i = static_cast<const IndexExpr&>(*s.target);
            object = i.object.get();
            ins.op = Op::SetElement;
            if (!key(*i.index, &ins.key, &keyTicks))
                return false;
        } else {
            return false;
        }
        if (!namedVariable(*object, &ins.dest))
            return false;
        ins.program = numberProgram(*s.value);
        if (ins.program < 0)
            return false;
        // The statement; after the value, the store's container and key.
        ins.a = 1;
        ins.b = 1 + keyTicks;
        if (const int skip = ins.op == Op::SetElement ? talliedSteps(ins) : 0; skip > 0) {
            ins.op = Op::Tally;
            ins.late = quint8(skip);
        }
        add(ins);
        return true;
    }

    // The steps up to and with a first ПОЛЕ_НА of the element a SetElement
    // stores, with no default or a number written out; 0 for any other program.
    int talliedSteps(const Ins& ins) const
    {
        const NumProgram& p = m_body->programs[size_t(ins.program)];
        const NumStep* steps = m_body->steps.data() + p.first;
        const int at = p.count > 0 && steps[0].op == NumOp::Constant ? 1 : 0;
        if (at >= p.count)
            return 0;
        const NumStep& field = steps[at];
        if (field.op != NumOp::FieldOf || field.arithmetic != quint8(at) || field.place != ins.dest.place
            || field.index != ins.dest.index || !sameKey(field.key, ins.key) || field.key.kind == Key::Number)
            return 0;
        return at + 1;
    }

    // The value into a temporary, then the rest of the assignment: += and
    // -= on a variable (`onName`) in place, any other by the tree walker's rules.
    void assignValue(const AssignStmt& s, const Operand* onName)
    {
        m_carry += 1;
        const int mark = m_nextTemp;
        Ins ins;
        ins.op = Op::Assign;
        ins.stmt = &s;
        ins.a = temp();
        expression(*s.value, {Place::Temp, ins.a});
        if (onName) {
            ins.dest = *onName;
            ins.b = 1;
            ins.compare = quint8(s.op == AssignOp::Add ? BinaryOp::Add : BinaryOp::Subtract);
        }
        add(ins);
        release(mark);
    }

    void assign(const AssignStmt& s)
    {
        if (appendElement(s) || setInPlace(s))
            return;
        Operand target;
        if (!namedVariable(*s.target, &target)) {
            // A field or an element: a list made by ДОБАВИ may grow in
            // place there, which only the tree walker's statement sees.
            if (s.op == AssignOp::Set && isAppendCall(*s.value))
                return fallback(s);
            return assignValue(s, nullptr);
        }
        const auto& name = static_cast<const NameExpr&>(*s.target);
        if (s.op != AssignOp::Set) {
            if (s.op == AssignOp::Add && append(s, target))
                return;
            const int program = numberProgram(*s.value);
            if (program < 0)
                return assignValue(s, &target);
            Ins ins;
            ins.op = Op::AddNumber;
            ins.stmt = &s;
            ins.dest = target;
            ins.program = program;
            ins.compare = quint8(s.op == AssignOp::Add ? BinaryOp::Add : BinaryOp::Subtract);
            add(ins);
            return;
        }
        if (append(s, target) || appendText(s, target))
            return;
        // A form the tree walker grows in place is a number program too when
        // both sides are numbers: the tree walker only sees the others.
        const int program = s.value->kind == ExprKind::Name ? -1 : numberProgram(*s.value);
        if (program < 0 && growsInPlace(name, *s.value)) {
            if (!appendHold(s))
                fallback(s);
            return;
        }
        if (program >= 0) {
            Ins ins;
            ins.op = Op::SetNumber;
            ins.stmt = &s;
            ins.dest = target;
            ins.program = program;
            add(ins);
            return;
        }
        m_carry += 1;
        const int mark = m_nextTemp;
        const int t = temp();
        expression(*s.value, {Place::Temp, t});
        Ins ins;
        ins.op = Op::Store;
        ins.stmt = &s;
        ins.dest = target;
        ins.a = t;
        ins.site = name.site;
        ins.expr = &name;
        add(ins);
        release(mark);
    }

    bool isAppendCall(const Expr& e) const
    {
        if (e.kind != ExprKind::Call)
            return false;
        const auto& call = static_cast<const CallExpr&>(e);
        if (!call.builtin || call.args.size() != 2 || call.site < 0 || call.site >= m_siteCount)
            return false;
        const SiteRef& ref = m_sites[call.site];
        return ref.kind == SiteRef::LanguageFunction && Runner::isAppend(ref.index);
    }
    // The one item of a list literal [x] outside a query.
    static const Expr* single(const Expr& e)
    {
        if (e.kind != ExprKind::List)
            return nullptr;
        const auto& list = static_cast<const ListExpr&>(e);
        return list.items.size() == 1 && !list.rowContext ? list.items.front().get() : nullptr;
    }

    // Whether e reads the variable v anywhere: an item made from the list
    // itself would share it, and the list could not grow in place.
    bool mentions(const Expr* e, Operand v, int depth = 0) const
    {
        if (!e || depth > 64)
            return true;
        Operand w;
        if (e->kind == ExprKind::Name)
            return !variable(static_cast<const NameExpr&>(*e).site, &w)
                || (w.place == v.place && w.index == v.index);
        std::vector<const Expr*> children;
        e->collectChildren(children);
        for (const Expr* child : children) {
            if (mentions(child, v, depth + 1))
                return true;
        }
        return false;
    }

    // `л = ДОБАВИ(л; x)`, `л += [x]` and `л = л + [x]` with an x that
    // changes nothing and does not read л, and `з[к] = ДОБАВИ(з[к]; x)`.
    bool append(const AssignStmt& s, Operand target)
    {
        const auto& name = static_cast<const NameExpr&>(*s.target);
        const Expr* item = nullptr;
        Ins ins;
        ins.op = Op::Append;
        ins.stmt = &s;
        ins.dest = target;
        if (s.op == AssignOp::Add) {
            item = single(*s.value);
            ins.list = item ? static_cast<const ListExpr*>(s.value.get()) : nullptr;
            ins.a = 2; // the statement and the list
            ins.b = 1; // the read of the variable
            ins.node = &s;
        } else if (isAppendCall(*s.value)) {
            const auto& call = static_cast<const CallExpr&>(*s.value);
            if (call.args[0]->kind != ExprKind::Name
                || !sameVariable(static_cast<const NameExpr&>(*call.args[0]), name))
                return false;
            item = call.args[1].get();
            ins.a = 3; // the statement, the call and its first argument
            ins.b = 0;
            ins.node = &call;
            ins.compare = 1; // ДОБАВИ
        } else if (s.value->kind == ExprKind::Binary) {
            const auto& join = static_cast<const BinaryExpr&>(*s.value);
            if (join.op != BinaryOp::Add || join.left->kind != ExprKind::Name
                || !sameVariable(static_cast<const NameExpr&>(*join.left), name))
                return false;
            item = single(*join.right);
            ins.list = item ? static_cast<const ListExpr*>(join.right.get()) : nullptr;
            ins.a = 4; // the statement, the sum, its left operand and the list
            ins.b = 0;
            ins.node = &join;
        }
        if (!item || !Runner::isPlain(item) || mentions(item, target))
            return false;
        ins.expr = item;
        ins.program = numberProgram(*item);
        addAppend(ins, *item);
        return true;
    }

    // An Append or AppendElement; an item written out as a list, a record,
    // a text with parts or an & chain is made by compact code between the checks and
    // the growth. It changes nothing, so the list is still the one checked.
    void addAppend(Ins ins, const Expr& item)
    {
        const bool made = item.kind == ExprKind::Record || item.kind == ExprKind::List
            || item.kind == ExprKind::Text
            || (item.kind == ExprKind::Binary && static_cast<const BinaryExpr&>(item).op == BinaryOp::Concat);
        if (ins.program >= 0 || !made) {
            add(ins);
            return;
        }
        Ins start = ins;
        start.op = Op::AppendStart;
        start.b = ins.op == Op::AppendElement ? 1 : 0;
        const int at = add(start);
        const int mark = m_nextTemp;
        Ins push;
        push.op = Op::AppendPush;
        push.stmt = ins.stmt;
        push.a = temp();
        push.b = ins.b;
        push.late = ins.late;
        push.node = ins.node;
        push.compare = ins.compare;
        expression(item, {Place::Temp, push.a});
        add(push);
        release(mark);
        m_body->code[size_t(at)].target = here();
    }

    // `л = ДОБАВИ(л; x)` whatever x does: the list is read, x is made by
    // compact code, then the list grows if nothing else took it meanwhile.
    bool appendHold(const AssignStmt& s)
    {
        const auto& name = static_cast<const NameExpr&>(*s.target);
        if (!isAppendCall(*s.value))
            return false;
        const auto& call = static_cast<const CallExpr&>(*s.value);
        if (call.args[0]->kind != ExprKind::Name
            || !sameVariable(static_cast<const NameExpr&>(*call.args[0]), name))
            return false;
        const int mark = m_nextTemp;
        Ins hold;
        hold.op = Op::AppendHold;
        hold.stmt = &s;
        hold.a = temp();
        hold.b = 3; // the statement, the call and its first argument
        const int at = add(hold);
        Ins held;
        held.op = Op::AppendHeld;
        held.stmt = &s;
        held.expr = &call;
        held.a = hold.a;
        held.b = temp();
        expression(*call.args[1], {Place::Temp, held.b});
        add(held);
        release(mark);
        m_body->code[size_t(at)].target = here();
        return true;
    }

    // A key written the same way twice reaches the same element.
    bool key(const Expr& e, Key* out, int* ticks) const
    {
        Operand v;
        switch (e.kind) {
        case ExprKind::Text: {
            const auto& text = static_cast<const TextExpr&>(e);
            if (text.parts.size() != 1 || text.parts.front().expr)
                return false;
            out->kind = Key::Text;
            out->text = &text.parts.front().text;
            *ticks = 1;
            return true;
        }
        case ExprKind::Literal: {
            const auto& literal = static_cast<const LiteralExpr&>(e);
            if (literal.literal != LiteralKind::Number)
                return false;
            out->kind = Key::Number;
            out->number = literal.number;
            *ticks = 1;
            return true;
        }
        case ExprKind::Unary: {
            // A position counted from the end, as л[-1]: the minus and its number.
            const auto& u = static_cast<const UnaryExpr&>(e);
            if (u.logicalNot || u.operand->kind != ExprKind::Literal
                || static_cast<const LiteralExpr&>(*u.operand).literal != LiteralKind::Number)
                return false;
            out->kind = Key::Number;
            out->number = -static_cast<const LiteralExpr&>(*u.operand).number;
            *ticks = 2;
            return true;
        }
        case ExprKind::Name:
            if (!variable(static_cast<const NameExpr&>(e).site, &v))
                return false;
            out->kind = Key::Variable;
            out->variable = v;
            *ticks = 1;
            return true;
        case ExprKind::Member: {
            const auto& m = static_cast<const MemberExpr&>(e);
            if (!namedVariable(*m.object, &v))
                return false;
            out->kind = Key::Field;
            out->variable = v;
            out->text = &m.name;
            *ticks = 2;
            return true;
        }
        default:
            return false;
        }
    }
    static bool sameKey(const Key& a, const Key& b)
    {
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case Key::Text:
            return *a.text == *b.text;
        case Key::Number:
            return a.number == b.number;
        case Key::Variable:
            return a.variable.place == b.variable.place && a.variable.index == b.variable.index;
        case Key::Field:
            return a.variable.place == b.variable.place && a.variable.index == b.variable.index
                && *a.text == *b.text;
        }
        return false;
    }

    bool appendElement(const AssignStmt& s)
    {
        if (s.op != AssignOp::Set || s.target->kind != ExprKind::Index || !isAppendCall(*s.value))
            return false;
        const auto& target = static_cast<const IndexExpr&>(*s.target);
        const auto& call = static_cast<const CallExpr&>(*s.value);
        if (target.object->kind != ExprKind::Name || call.args[0]->kind != ExprKind::Index)
            return false;
        const auto& source = static_cast<const IndexExpr&>(*call.args[0]);
        Operand container;
        if (source.object->kind != ExprKind::Name
            || !sameVariable(static_cast<const NameExpr&>(*source.object),
                             static_cast<const NameExpr&>(*target.object))
            || !variable(static_cast<const NameExpr&>(*target.object).site, &container))
            return false;
        Key written;
        Key read;
        int keyTicks = 0;
        int readTicks = 0;
        if (!key(*target.index, &written, &keyTicks) || !key(*source.index, &read, &readTicks)
            || !sameKey(written, read))
            return false;
        const Expr* item = call.args[1].get();
        if (!Runner::isPlain(item) || mentions(item, container))
            return false;
        Ins ins;
        ins.op = Op::AppendElement;
        ins.stmt = &s;
        ins.dest = container;
        ins.key = written;
        ins.expr = item;
        ins.program = numberProgram(*item);
        // The statement, the call, the element read (the index, its
        // container, its key); once ДОБАВИ has checked the length, the
        // store's container and key.
        ins.a = 4 + keyTicks;
        ins.b = 0;
        ins.late = quint8(1 + keyTicks);
        ins.node = &call;
        ins.compare = 1; // ДОБАВИ
        addAppend(ins, *item);
        return true;
    }

    void ifStatement(const IfStmt& s)
    {
        m_carry += 1;
        std::vector<int> ends;
        for (size_t i = 0; i < s.conditions.size(); ++i) {
            std::vector<int> next;
            condition(*s.conditions[i], false, next);
            if (i < s.branches.size())
                statements(s.branches[i]);
            Ins jump;
            jump.op = Op::Jump;
            ends.push_back(add(jump));
            fix(next, here());
        }
        if (s.hasElse)
            statements(s.elseBody);
        fix(ends, here());
    }

    int newLoop() { return m_body->loops++; }

    // The body of a loop whose next pass starts at `head`; the loop's end
    // is the LoopEnd placed after it, where its ПРЕКЪСНИ and `exits` go.
    void loopBody(const Block& body, int head, int loop, std::vector<int> exits = {})
    {
        m_loops.push_back({head, std::move(exits)});
        statements(body);
        Ins back;
        back.op = Op::Jump;
        back.target = head;
        add(back);
        Loop done = std::move(m_loops.back());
        m_loops.pop_back();
        Ins end;
        end.op = Op::LoopEnd;
        end.loop = loop;
        const int at = add(end);
        for (int j : done.breaks) {
            Ins& ins = m_body->code[size_t(j)];
            if (ins.op == Op::Fallback)
                ins.breakTo = at;
            else
                ins.target = at;
        }
        m_body->code[size_t(head)].target = at;
    }

    // The passes of a counted or a walking loop: the instruction that gives
    // the variable its next value, then the body.
    void passes(Op next, int loop, Operand variable, const Stmt& s, int site, const Block& body)
    {
        Ins ins;
        ins.op = next;
        ins.loop = loop;
        ins.dest = variable;
        ins.stmt = &s;
        ins.site = site;
        const int head = add(ins);
        loopBody(body, head, loop);
    }

    void forRange(const ForRangeStmt& s)
    {
        Operand v;
        if (!variable(s.site, &v))
            return fallback(s);
        m_carry += 1;
        const int loop = newLoop();
        Ins start;
        start.op = Op::RangeStart;
        start.stmt = &s;
        start.loop = loop;
        start.program = numberProgram(*s.from);
        start.program2 = numberProgram(*s.to);
        start.program3 = s.step ? numberProgram(*s.step) : -2;
        add(start);
        passes(Op::RangeNext, loop, v, s, s.site, s.body);
    }

    void forEach(const ForEachStmt& s)
    {
        Operand v;
        if (!variable(s.site, &v))
            return fallback(s);
        // In a ПАРАЛЕЛНО branch the tree walker walks the caller's lists
        // where they lie; the guard hands it the whole loop there.
        Ins guard;
        guard.op = Op::Guard;
        guard.stmt = &s;
        const int guardAt = add(guard);
        m_carry += 1;
        const int loop = newLoop();
        const int mark = m_nextTemp;
        const int t = temp();
        expression(*s.items, {Place::Temp, t});
        Ins start;
        start.op = Op::EachStart;
        start.stmt = &s;
        start.loop = loop;
        start.a = t;
        start.dest = v;
        add(start);
        release(mark);
        passes(Op::EachNext, loop, v, s, s.site, s.body);
        m_body->code[size_t(guardAt)].target = here();
    }

    void whileLoop(const WhileStmt& s)
    {
        m_carry += 1;
        const int loop = newLoop();
        Ins start;
        start.op = Op::WhileStart;
        start.loop = loop;
        add(start);
        Ins head;
        head.op = Op::LoopHead;
        head.loop = loop;
        const int at = add(head);
        // The condition jumps to the loop's end when it fails, as a break does.
        std::vector<int> exits;
        condition(*s.condition, false, exits);
        loopBody(s.body, at, loop, std::move(exits));
    }

    const SiteRef* m_sites;
    int m_siteCount;
    std::unique_ptr<CompactBody> m_body;
    int m_carry = 0;
    int m_nextTemp = 0;
    std::vector<Loop> m_loops;
};

} // namespace

std::unique_ptr<CompactBody> compileBody(const Block& body, const TreeWalker::SiteRef* sites, int siteCount,
                                         bool function)
{
    return Compiler(sites, siteCount, function).take(body);
}

} // namespace Script::Compact
