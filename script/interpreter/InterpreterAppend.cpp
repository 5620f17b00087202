// Growing a text or a list in place. `т = т & x`, `т += x` and `л += [x]`
// build a new value by the language's rules; when the variable holds the
// only reference to its text or list, nobody can tell a new value from the
// old one grown at its end, and growing is amortised O(1) instead of a copy
// of the whole text or list on every step of a loop.
#include "script/interpreter/Interpreter.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ValueOps.h"

namespace Script {

using namespace InterpreterMessages;

namespace {

bool isJoin(const Expr& e)
{
    return e.kind == ExprKind::Binary
        && (static_cast<const BinaryExpr&>(e).op == BinaryOp::Concat
            || static_cast<const BinaryExpr&>(e).op == BinaryOp::Add);
}

} // namespace

bool Interpreter::isPlain(const Expr* e)
{
    if (!e)
        return true;
    switch (e->kind) {
    case ExprKind::Literal:
    case ExprKind::Name:
    case ExprKind::Keyword:
        return true;
    case ExprKind::Text:
        for (const TextExpr::Part& part : static_cast<const TextExpr*>(e)->parts) {
            if (!isPlain(part.expr.get()))
                return false;
        }
        return true;
    case ExprKind::List:
        for (const ExprPtr& item : static_cast<const ListExpr*>(e)->items) {
            if (!isPlain(item.get()))
                return false;
        }
        return true;
    case ExprKind::Record:
        for (const ExprPtr& value : static_cast<const RecordExpr*>(e)->values) {
            if (!isPlain(value.get()))
                return false;
        }
        return true;
    case ExprKind::Unary:
        return isPlain(static_cast<const UnaryExpr*>(e)->operand.get());
    case ExprKind::Binary: {
        const auto* b = static_cast<const BinaryExpr*>(e);
        return isPlain(b->left.get()) && isPlain(b->right.get());
    }
    case ExprKind::Between: {
        const auto* b = static_cast<const BetweenExpr*>(e);
        return isPlain(b->value.get()) && isPlain(b->low.get()) && isPlain(b->high.get());
    }
    case ExprKind::Member:
        return isPlain(static_cast<const MemberExpr*>(e)->object.get());
    case ExprKind::Index: {
        const auto* i = static_cast<const IndexExpr*>(e);
        return isPlain(i->object.get()) && isPlain(i->index.get());
    }
    default:
        return false;
    }
}

Slot* Interpreter::ownSlot(const NameExpr& name)
{
    const SiteRef* ref = siteOf(name.site);
    Slot* slot = nullptr;
    if (ref && ref->kind == SiteRef::Local)
        slot = &m_frame->variables[ref->index];
    else if (ref && ref->kind == SiteRef::Global && m_branchId == 0)
        slot = &globalSlot(ref->index);
    return slot && slot->defined ? slot : nullptr;
}

bool Interpreter::growsInPlace(const Value& current) const
{
    if (current.isText())
        return current.text().isDetached();
    return current.isList() && current.list().use_count() == 1 && current.list()->owner == m_branchId;
}

bool Interpreter::appendAssign(const AssignStmt& s, const Value& value)
{
    const auto& name = static_cast<const NameExpr&>(*s.target);
    Slot* slot = ownSlot(name);
    if (!slot || !growsInPlace(slot->value) || (slot->value.isList() && !value.isList()))
        return false;
    tick(); // the read of the target
    if (slot->value.isText()) {
        const QString tail = limitedText(value, s);
        if (slot->value.text().size() + tail.size() > m_shared->limits.textLength)
            throw limitError(s, textTooLong.arg(m_shared->limits.textLength));
        chargeMemory(s, qint64(tail.size()) * 2);
        slot->value.mutableText().append(tail);
        return true;
    }
    ListData& list = *slot->value.list();
    const ListData& tail = *value.list();
    checkList(s, qint64(list.items.size()) + qint64(tail.items.size()), qint64(tail.items.size()));
    list.items.insert(list.items.end(), tail.items.begin(), tail.items.end());
    return true;
}

bool Interpreter::appendChain(const AssignStmt& s)
{
    // The value must be a left-leaning chain of & or + whose first operand
    // is the variable itself and whose other operands are plain.
    const auto& name = static_cast<const NameExpr&>(*s.target);
    std::vector<const BinaryExpr*> spine;
    const Expr* first = s.value.get();
    while (isJoin(*first)) {
        spine.push_back(static_cast<const BinaryExpr*>(first));
        first = static_cast<const BinaryExpr*>(first)->left.get();
    }
    if (spine.empty() || first->kind != ExprKind::Name
        || static_cast<const NameExpr&>(*first).name != name.name)
        return false;
    Slot* slot = ownSlot(name);
    if (!slot || !slot->value.isText() || !slot->value.text().isDetached())
        return false;
    for (const BinaryExpr* join : spine) {
        if (!isPlain(join->right.get()))
            return false;
    }
    // Every join and the first operand count their steps, as eval would.
    for (size_t i = 0; i <= spine.size(); ++i)
        tick();
    // Each join's right operand, innermost first; the text grows only
    // after all of them were evaluated, so an error changes nothing.
    const int most = m_shared->limits.textLength;
    qsizetype length = slot->value.text().size();
    std::vector<QString> tails;
    tails.reserve(spine.size());
    for (auto join = spine.rbegin(); join != spine.rend(); ++join) {
        tails.push_back(limitedText(eval(*(*join)->right), **join));
        length += tails.back().size();
        if (length > most)
            throw limitError(**join, textTooLong.arg(most));
    }
    chargeMemory(s, (length - slot->value.text().size()) * 2);
    QString& text = slot->value.mutableText();
    for (const QString& tail : tails)
        text.append(tail);
    return true;
}

} // namespace Script
