#include "app/areas/SessionListArea.h"

#include "app/sessions/SessionStore.h"
#include "app/views/MethodViews.h"
#include "app/views/SessionList.h"

SessionListArea::SessionListArea(const SessionStore& store, QObject* parent)
    : ViewArea(parent), m_store(store)
{}

bool SessionListArea::refresh(const Views::Context& ctx)
{
    const Sessions::Session& s = ctx.session;
    return keep(m_values,
                {s.id, s.title, s.demo, s.scripted,
                 SessionList::groups(m_store.sessions(), ctx.scenario, m_store.currentIndex(), ctx.clock()),
                 MethodViews::methodName(ctx), MethodViews::sessionModel(ctx),
                 s.script.value(QStringLiteral("text")).toString(), s.scriptId});
}
