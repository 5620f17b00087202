/*
 * Rebuilds the session rows from the store and the title values from the context's session, and
 * reports a change in either.
 */
#include "app/areas/SessionListArea.h"

#include "app/sessions/SessionStore.h"
#include "app/views/MethodViews.h"
#include "app/views/SessionList.h"

SessionListArea::SessionListArea(const SessionStore& store, QObject* parent)
    : ViewArea(parent), m_store(store), m_sessions(new SessionRowsModel(this))
{}

bool SessionListArea::refresh(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    // The rows are brought up to date whatever the values did.
    const bool rows = m_sessions->sync(
        SessionList::rows(m_store.sessions(), ctx.scenario, m_store.currentIndex(), ctx.clock()));
    // The braces fill Values by position, so their order must follow its fields; two swapped
    // strings would still compile.
    return keep(m_values,
                {s.id, s.title, s.demo, s.scripted, MethodViews::methodName(ctx),
                 MethodViews::sessionModel(ctx), s.script.value(QStringLiteral("text")).toString(),
                 s.scriptId})
        || rows;
}
