#pragma once

// Reading in place: a variable's value, or a field or an element reached
// from a variable (р.етикети[1]), is read where it lies instead of as a
// copy, with the steps eval would count for each node it passes. It
// applies while nothing can change the value before the reader is done
// with it (the caller makes sure of that, see isPlain); a copy of a value
// that other threads share would count a reference on a cache line all of
// them write. Whenever the value is not there as it stands (a name without
// a value yet, a field that is missing, a position that is not a whole
// number inside the list, any other kind of expression), these give null
// having counted nothing, and the caller evaluates the expression with
// eval, which makes the value or gives the error.
#include "script/interpreter/TreeWalker.h"

#include <cmath>

namespace Script {

inline const Value* TreeWalker::borrowSite(const NameExpr& e) const
{
    const SiteRef* ref = siteOf(e.site);
    if (!ref)
        return nullptr;
    const Slot* slot = nullptr;
    switch (ref->kind) {
    case SiteRef::Local:
        slot = &m_frame->variables[ref->index];
        break;
    case SiteRef::Global:
        slot = &(*m_globalSlots)[size_t(ref->index)];
        break;
    case SiteRef::Outer:
        if (m_parent && m_parent->m_frame->variables)
            slot = &m_parent->m_frame->variables[ref->index];
        break;
    default:
        break;
    }
    return slot && slot->defined ? &slot->current() : nullptr;
}

inline Value TreeWalker::readSite(const NameExpr& e) const
{
    if (const Value* value = borrowSite(e))
        return *value;
    return readName(e);
}

inline const Value& TreeWalker::evalInPlace(const Expr& e, Value& copy)
{
    if (e.kind == ExprKind::Name || e.kind == ExprKind::Member || e.kind == ExprKind::Index) {
        if (const Value* value = borrowValue(e))
            return *value;
    }
    copy = eval(e);
    return copy;
}

inline const Value* TreeWalker::borrowValue(const Expr& e)
{
    int steps = 0;
    const Value* value = reachValue(e, &steps);
    if (value)
        addSteps(steps);
    return value;
}

// The step each node a read in place passes counts, as eval counts it:
// reachValue and the quiet arithmetic both read through these, so that the
// two count alike.

inline const Value* TreeWalker::nameInPlace(const NameExpr& e, int* steps) const
{
    *steps += 1;
    return borrowSite(e);
}

// A member (р.име) or an index naming a field (р[„име“]).
inline const Value* TreeWalker::fieldInPlace(const RecordData& record, const QString& name, int* steps)
{
    *steps += 1;
    return record.find(name);
}

// listIndex's whole-number case; the rest takes the general path, which
// also gives the errors.
inline const Value* TreeWalker::itemInPlace(const ListData& list, double position, int* steps)
{
    *steps += 1;
    const qint64 at = wholePosition(position, qint64(list.items.size()));
    return at < 0 ? nullptr : &list.items[size_t(at)];
}

inline qint64 TreeWalker::wholePosition(double d, qint64 size)
{
    if (!(std::fabs(d) < 2147483647.0 && d == double(qint64(d))))
        return -2;
    qint64 position = qint64(d);
    if (position < 0)
        position += size + 1;
    return position >= 1 && position <= size ? position - 1 : -1;
}

} // namespace Script
