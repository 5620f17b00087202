// Growing a text or a list in place. `т = т & x`, `т = т + x`, `т += x`,
// `л += [x]`, `л = л + [x]`, `л = ДОБАВИ(л; x)` and `з[к] = ДОБАВИ(з[к]; x)`
// (or `з.к = ДОБАВИ(з.к; x)`) build a new value by the language's rules;
// when the variable, element or field holds the only reference to its text
// or list (and, for a list, this interpreter made it), nobody can tell a new
// value from the old one grown at its end, and growing is amortised O(1)
// instead of a copy of the whole text or list on every step of a loop.
// Otherwise, and whenever the operands bring what the plain operator would
// refuse or treat otherwise, the value is made as eval makes it, with the
// same steps and errors. A chain of & that does not grow a variable is made
// once at its length here too (evalConcat).
#include "script/interpreter/TreeWalker.h"

#include "script/interpreter/InterpreterMessages.h"
#include "script/interpreter/ValueOps.h"

#include <QVarLengthArray>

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

Slot* TreeWalker::ownSlot(const NameExpr& name)
{
    const SiteRef* ref = siteOf(name.site);
    Slot* slot = nullptr;
    if (ref && ref->kind == SiteRef::Local)
        slot = &m_frame->variables[ref->index];
    else if (ref && ref->kind == SiteRef::Global && m_branchId == 0)
        slot = &globalSlot(ref->index);
    if (!slot || !slot->defined)
        return nullptr;
    // Changed in place, so it must hold its own value, and a list no loop
    // walks any more.
    const Value& value = slot->own();
    if (value.isList())
        beforeListChange(*value.list());
    return slot;
}

bool TreeWalker::growsInPlace(const Value& current) const
{
    if (current.isText())
        return current.text().isDetached();
    return current.isList() && current.list().use_count() == 1 && current.list()->owner == m_branchId;
}

bool TreeWalker::appendAssign(const AssignStmt& s, const Value& value)
{
    const auto& name = static_cast<const NameExpr&>(*s.target);
    Slot* slot = ownSlot(name);
    // НИЩО is no operand of +: the general path gives its error.
    if (!slot || !growsInPlace(slot->value) || (slot->value.isList() && !value.isList()) || value.isNothing())
        return false;
    tick(); // the read of the target
    if (slot->value.isText()) {
        const QString tail = limitedText(value, s);
        checkText(s, slot->value.text().size() + tail.size());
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

bool TreeWalker::sameVariable(const NameExpr& a, const NameExpr& b) const
{
    const SiteRef* x = siteOf(a.site);
    const SiteRef* y = siteOf(b.site);
    return x && y && x->kind == y->kind && x->index == y->index
        && (x->kind == SiteRef::Local || x->kind == SiteRef::Global);
}

bool TreeWalker::appendChain(const AssignStmt& s)
{
    // The value must be a left-leaning chain of & or + whose first operand
    // is the variable itself.
    const auto& name = static_cast<const NameExpr&>(*s.target);
    // Inline buffers: a chain is short, and this runs once per step of a
    // loop that builds a text.
    QVarLengthArray<const BinaryExpr*, 8> spine;
    const Expr* first = s.value.get();
    while (isJoin(*first)) {
        spine.push_back(static_cast<const BinaryExpr*>(first));
        first = static_cast<const BinaryExpr*>(first)->left.get();
    }
    if (spine.empty() || first->kind != ExprKind::Name
        || !sameVariable(static_cast<const NameExpr&>(*first), name))
        return false;
    const Slot* slot = ownSlot(name);
    if (!slot || !slot->value.isText() || !slot->value.text().isDetached())
        return false;
    // Every join and the first operand count their steps, as eval would.
    for (qsizetype i = 0; i <= spine.size(); ++i)
        tick();
    // The text as the first operand read it. The operands may call
    // functions that read, keep or replace the variable; holding the text
    // keeps its identity until they are done.
    QString held = slot->value.text();
    // Each join's right operand, innermost first; the text grows only
    // after all of them were evaluated, so an error changes nothing.
    qsizetype length = held.size();
    QVarLengthArray<QString, 8> tails;
    tails.reserve(spine.size());
    for (auto join = spine.rbegin(); join != spine.rend(); ++join) {
        const Value right = eval(*(*join)->right);
        if ((*join)->op == BinaryOp::Add && right.isNothing())
            throw RuntimeError{nullOperand(*(*join)->right, operatorText(BinaryOp::Add))};
        tails.push_back(limitedText(right, **join));
        length += tails.back().size();
        checkText(**join, length);
    }
    chargeMemory(s, (length - held.size()) * 2);
    // Grown in place only when the variable still holds that text and
    // nothing else came to share it.
    Slot* now = ownSlot(name);
    const bool unchanged = now && now->value.isText() && now->value.text().constData() == held.constData()
        && now->value.text().size() == held.size();
    if (unchanged) {
        held = QString();
        if (now->value.text().isDetached()) {
            // No reserve here: appending grows the capacity geometrically,
            // an exact reserve would copy the whole text on every step.
            QString& text = now->value.mutableText();
            for (const QString& tail : tails)
                text.append(tail);
            return true;
        }
        held = now->value.text();
    }
    held.reserve(length);
    for (const QString& tail : tails)
        held.append(tail);
    writeSite(name.site, name.name, Value(std::move(held)), s);
    return true;
}

Value TreeWalker::evalConcat(const BinaryExpr& e)
{
    // The joins of a left-leaning chain, outermost first; each inner one
    // counts its step on the way down, as eval would count it.
    QVarLengthArray<const BinaryExpr*, 8> spine;
    spine.push_back(&e);
    const Expr* first = e.left.get();
    while (first->kind == ExprKind::Binary && static_cast<const BinaryExpr*>(first)->op == BinaryOp::Concat) {
        const auto* join = static_cast<const BinaryExpr*>(first);
        tick();
        checkStack(*join);
        spine.push_back(join);
        first = join->left.get();
    }
    // Each join takes its left text, its right operand's text, checks the
    // length and charges the memory of the joined text, innermost first,
    // after its right operand was evaluated; the text is made once at the
    // end from the pieces.
    // A text operand gives its text up instead of sharing it; the text form
    // of a number or another scalar is written into `scalars`, a list's or
    // a record's is made with the limit applied.
    struct Piece {
        QString text;
        qsizetype from = -1; // where the piece starts in `scalars`, or -1
        qsizetype size = 0;
    };
    QVarLengthArray<Piece, 8> pieces;
    ValueOps::TextBuffer scalars;
    const auto take = [&](Value& operand, const Node& at) {
        Piece piece;
        if (operand.isText()) {
            piece.text = std::move(operand.mutableText());
            piece.size = piece.text.size();
        } else if (operand.isList() || operand.isRecord()) {
            piece.text = limitedText(operand, at);
            piece.size = piece.text.size();
        } else {
            piece.from = scalars.size();
            ValueOps::appendScalarText(scalars, operand);
            piece.size = scalars.size() - piece.from;
        }
        pieces.push_back(std::move(piece));
        return pieces.back().size;
    };
    Value head = eval(*first);
    qsizetype length = 0;
    for (auto join = spine.rbegin(); join != spine.rend(); ++join) {
        Value right = eval(*(*join)->right);
        if (join == spine.rbegin()) {
            length = take(head, **join);
            head = Value();
        }
        length += take(right, **join);
        checkText(**join, length);
        chargeMemory(**join, qint64(length) * 2);
    }
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    for (const Piece& piece : pieces) {
        const QChar* from = piece.from < 0 ? piece.text.constData()
                                           : reinterpret_cast<const QChar*>(scalars.constData() + piece.from);
        std::copy_n(from, piece.size, out);
        out += piece.size;
    }
    return text;
}

bool TreeWalker::growAssign(const AssignStmt& s)
{
    const auto& name = static_cast<const NameExpr&>(*s.target);
    if (s.value->kind == ExprKind::Call)
        return appendCall(s, static_cast<const CallExpr&>(*s.value));
    if (s.value->kind != ExprKind::Binary)
        return false;
    const auto& join = static_cast<const BinaryExpr&>(*s.value);
    if (join.op != BinaryOp::Add || join.left->kind != ExprKind::Name
        || !sameVariable(static_cast<const NameExpr&>(*join.left), name))
        return false;
    const Slot* slot = ownSlot(name);
    if (!slot || !slot->value.isList() || slot->value.list()->owner != m_branchId)
        return false;
    // The steps of the sum and of its left operand, as eval would count them.
    tick();
    checkStack(join);
    tick();
    Value held = slot->value;
    const Value right = eval(*join.right);
    if (right.isList()) {
        if (ListData* list = ownedAlone(name, held)) {
            const auto& tail = right.list()->items;
            checkList(join, qint64(list->items.size()) + qint64(tail.size()), qint64(tail.size()));
            list->items.insert(list->items.end(), tail.begin(), tail.end());
            return true;
        }
    }
    store(*s.target, operate(join, held, right), s);
    return true;
}

bool TreeWalker::isAppendCall(const Expr& e) const
{
    if (e.kind != ExprKind::Call)
        return false;
    const auto& call = static_cast<const CallExpr&>(e);
    if (!call.builtin || call.args.size() != 2)
        return false;
    const SiteRef* ref = siteOf(call.site);
    return ref && ref->kind == SiteRef::LanguageFunction && builtinAt(ref->index) == &TreeWalker::append;
}

bool TreeWalker::appendCall(const AssignStmt& s, const CallExpr& call)
{
    const auto& name = static_cast<const NameExpr&>(*s.target);
    if (!isAppendCall(call) || call.args[0]->kind != ExprKind::Name
        || !sameVariable(static_cast<const NameExpr&>(*call.args[0]), name))
        return false;
    const Slot* slot = ownSlot(name);
    if (!slot || !slot->value.isList() || slot->value.list()->owner != m_branchId)
        return false;
    // The steps of the call and of its first argument, as eval would count them.
    tick();
    checkStack(call);
    tick();
    Value held = slot->value;
    Value item = eval(*call.args[1]);
    appendHeld(s, call, std::move(held), std::move(item));
    return true;
}

void TreeWalker::appendHeld(const AssignStmt& s, const CallExpr& call, Value held, Value item)
{
    const auto& name = static_cast<const NameExpr&>(*s.target);
    if (ListData* list = ownedAlone(name, held)) {
        checkList(call, qint64(list->items.size()) + 1, 1);
        // A table stays one only while its rows are records.
        if (list->isTable && !item.isRecord()) {
            list->isTable = false;
            list->columns.clear();
        }
        list->items.push_back(std::move(item));
        return;
    }
    std::vector<Value> args;
    args.reserve(2);
    args.push_back(std::move(held));
    args.push_back(std::move(item));
    store(*s.target, callLanguage(call, args), s);
}

bool TreeWalker::appendElement(const AssignStmt& s)
{
    // `з[к] = ДОБАВИ(з[к]; x)` and `з.поле = ДОБАВИ(з.поле; x)`: the call, then
    // the store, as eval and store would do them. The list grows in place
    // only when the store replaces that very list and nothing else holds it.
    // A target that changes nothing while it is evaluated leaves the list as
    // the call saw it.
    if (!isAppendCall(*s.value))
        return false;
    const auto& call = static_cast<const CallExpr&>(*s.value);
    if (call.args[0]->kind != s.target->kind || !isPlain(s.target.get()))
        return false;
    tick();
    checkStack(call);
    std::vector<Value> args;
    args.reserve(2);
    args.push_back(eval(*call.args[0]));
    args.push_back(eval(*call.args[1]));
    const Value& held = args[0];
    // Besides `held`, only the element it was read from may hold the list.
    if (!held.isList() || held.list().use_count() != 2 || held.list()->owner != m_branchId) {
        store(*s.target, callLanguage(call, args), s);
        return true;
    }
    ListData& list = *held.list();
    checkList(call, qint64(list.items.size()) + 1, 1);
    StorePlace place;
    placeStore(*s.target, s, place);
    // A loop walking the container in place keeps the element it saw.
    if (place.container->isList())
        beforeListChange(*place.container->list());
    const Value* element = storedValue(place);
    if (!element || !element->isList() || element->list() != held.list() || held.list().use_count() != 2) {
        writeStore(place, append(call, args));
        return true;
    }
    Value item = std::move(args[1]);
    args.clear();
    beforeListChange(list);
    noteStore(*place.container, *element);
    // A table stays one only while its rows are records.
    if (list.isTable && !item.isRecord()) {
        list.isTable = false;
        list.columns.clear();
    }
    list.items.push_back(std::move(item));
    return true;
}

ListData* TreeWalker::ownedAlone(const NameExpr& name, Value& held)
{
    // The variable must still hold the list read before the other operand
    // was evaluated, and only `held` besides it may share that list.
    Slot* slot = ownSlot(name);
    if (!slot || !slot->value.isList() || slot->value.list() != held.list() || held.list().use_count() != 2
        || held.list()->owner != m_branchId)
        return nullptr;
    held = Value();
    return slot->value.list().get();
}

} // namespace Script
